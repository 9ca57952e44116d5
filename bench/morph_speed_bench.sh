#!/usr/bin/env bash
# Whole photo-morph renders through miravel-render: 10 photos (1920x1080 JPEG, the fixture face at
# a different place and size on each) become 9 transitions of 2 s at 30 fps, 541 frames at
# 1920x1080 with libx264. Every round runs each binary once, interleaved; the medians and their
# ratios to the first binary's median are printed, with the cores used and the load.
#
# Usage: bench/morph_speed_bench.sh CPUS ROUNDS RENDER [RENDER...]
#   e.g. flock /tmp/bench.lock bench/morph_speed_bench.sh 7-14 3 old/miravel-render build/src/cli/miravel-render
set -euo pipefail
cpus=$1 rounds=$2
shift 2
renders=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/in" "$work/tmp"
for i in $(seq 0 9); do
  size=$((520 + i * 40))
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=c=0x$((30 + i * 7))5070:size=1920x1080" \
    -i "$here/tests/fixtures/astronaut.png" \
    -filter_complex "[1:v]scale=$size:$size[f];[0:v][f]overlay=x=$((300 + i * 90)):y=$((80 + (i % 3) * 60))" \
    -frames:v 1 -q:v 3 "$work/in/foto_$i.jpg"
done

render() { # binary
  rm -rf "$work/out" "$work/config"
  mkdir -p "$work/out"
  TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" taskset -c "$cpus" "$1" --input "$work/in" \
    --output "$work/out/morph.mp4" --set renderMode=Foto-Morphing --set "videoEncoder=CPU: libx264" \
    --set targetClipLength=2 --set fps=30 --set crf=20 --set keepIntermediateClips=false >/dev/null
  frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
    -of csv=p=0 "$work/out/morph.mp4")
  [ "$frames" = 541 ] || { echo "$1: $frames Frames statt 541" >&2; exit 1; }
}

seconds() { # command...
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.2f\", $end - $start }"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "cpus=$cpus rounds=$rounds load before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A times=()
for round in $(seq 1 "$rounds"); do
  for binary in "${renders[@]}"; do
    times[$binary]+="$(seconds render "$binary") "
  done
done
first=$(median ${times[${renders[0]}]})
for binary in "${renders[@]}"; do
  m=$(median ${times[$binary]})
  printf '%-40s median %7.2f s  %5.2fx first  (%s)\n' "$binary" "$m" \
    "$(awk "BEGIN { print $m / $first }")" "${times[$binary]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
