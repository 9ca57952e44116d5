#!/usr/bin/env bash
# Whole renders through miravel-render next to the floor: one ffmpeg command that decodes the same
# segments and encodes the film once with the same filters and x264 settings. Sources: 6 s
# 1280x720 at 30 fps with a face and sound; 4 s segments become 3 s clips at 1920x1080, libx264
# medium, crf 20. Modes: concat (no transitions), xfade (0.5 s crossfades) and face (face crop,
# best segment and crossfades). Every round runs each binary and the floor once, interleaved; the
# medians and their ratios to the floor's median are printed, with the cores used and the load.
#
# Usage: bench/render_speed_bench.sh CPUS SOURCES ROUNDS MODES RENDER [RENDER...]
#   e.g. bench/render_speed_bench.sh 0-7 32 3 concat,xfade build/src/cli/miravel-render old/miravel-render
set -euo pipefail
cpus=$1 count=$2 rounds=$3 modes=$4
shift 4
renders=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/in" "$work/tmp"
for i in $(seq -w 1 "$count"); do
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=6" -loop 1 -framerate 30 \
    -i "$here/tests/fixtures/astronaut.png" -f lavfi -i "sine=frequency=$((300 + 10#$i * 10)):duration=6" \
    -filter_complex "[1:v]scale=420:420[f];[0:v][f]overlay=x='300+20*t':y=150:shortest=1" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$work/in/$i Wochen alt.mp4"
done

shape="fps=30,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p"
floor() { # mode
  local inputs=() graph="" chain="" i=0 offset
  for source in "$work"/in/*.mp4; do
    inputs+=(-ss 1 -t 4 -i "$source")
    graph+="[$i:v]setpts=PTS/1.333333,$shape,trim=end_frame=90[v$i];"
    i=$((i + 1))
  done
  if [ "$1" = concat ]; then
    for j in $(seq 0 $((i - 1))); do chain+="[v$j]"; done
    graph+="${chain}concat=n=$i:v=1:a=0[out]"
  else
    chain="[v0]"
    for j in $(seq 1 $((i - 1))); do
      offset=$(awk "BEGIN { printf \"%.6f\", $j * 2.5 }")
      graph+="$chain[v$j]xfade=transition=fade:duration=0.5:offset=$offset[x$j];"
      chain="[x$j]"
    done
    graph+="${chain}null[out]"
  fi
  taskset -c "$cpus" ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" -filter_complex "$graph" \
    -map "[out]" -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p "$work/floor.mp4"
}

render() { # binary mode
  local options=(--set "videoEncoder=CPU: libx264" --set segmentLength=4 --set targetClipLength=3
    --set crf=20 --set keepRenderCacheForReview=false --set removeAudio=true)
  case $2 in
  concat) options+=(--set transitionLength=0 --set faceNormalizationEnabled=false --set bestSegmentDetectionEnabled=false) ;;
  xfade) options+=(--set transitionLength=0.5 --set faceNormalizationEnabled=false --set bestSegmentDetectionEnabled=false) ;;
  face) options+=(--set transitionLength=0.5 --set faceNormalizationEnabled=true --set bestSegmentDetectionEnabled=true) ;;
  esac
  rm -rf "$work/out" "$work/config"
  mkdir -p "$work/out"
  TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" taskset -c "$cpus" "$1" --input "$work/in" \
    --output "$work/out/film.mp4" "${options[@]}" >/dev/null
}

seconds() { # command...
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.2f\", $end - $start }"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "cpus=$cpus sources=$count rounds=$rounds load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in ${modes//,/ }; do
  declare -A times=()
  for round in $(seq 1 "$rounds"); do
    times[floor]+="$(seconds floor "$mode") "
    for binary in "${renders[@]}"; do
      times[$binary]+="$(seconds render "$binary" "$mode") "
    done
  done
  floorMedian=$(median ${times[floor]})
  printf '%-7s %-40s median %7.2f s            (%s)\n' "$mode" floor "$floorMedian" "${times[floor]}"
  for binary in "${renders[@]}"; do
    m=$(median ${times[$binary]})
    printf '%-7s %-40s median %7.2f s  %5.2fx floor  (%s)\n' "$mode" "$binary" "$m" \
      "$(awk "BEGIN { print $m / $floorMedian }")" "${times[$binary]}"
  done
  unset times
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
