#!/usr/bin/env bash
# How to share the cores between clips made side by side: makes COUNT clips with Miravel's
# normalisation command (6 s 1280x720 sources, 4 s segments to 3 s clips at 1920x1080, libx264
# medium, crf 20), PARALLEL at a time with -threads THREADS each (0: x264's own choice), on the
# cores of CPUS. The splits are interleaved round by round; the median of ROUNDS is printed.
# Usage: bench/clip_split_bench.sh CPUS COUNT ROUNDS SPLIT...   (SPLIT = PARALLELxTHREADS, e.g. 4x2)
set -euo pipefail
cpus=$1 count=$2 rounds=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 "$count"); do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=6" \
    -f lavfi -i "sine=frequency=$((300 + i * 20)):duration=6" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -c:a aac -shortest "$work/src$i.mp4"
done
filter="setpts=PTS/1.333333,fps=30,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p"
clip() { # index threads
  local threads=()
  [ "$2" != 0 ] && threads=(-threads "$2")
  ffmpeg -hide_banner -loglevel error -y -nostdin -ss 1 -t 4 -i "$work/src$1.mp4" -vf "$filter" \
    -t 3 -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p "${threads[@]}" -movflags +faststart \
    -af atempo=1.333333 -c:a aac -b:a 192k "$work/clip$1.mp4"
}
export -f clip; export work filter
run_split() { # parallel threads
  local start end
  start=$(date +%s.%N)
  seq 1 "$count" | taskset -c "$cpus" xargs -P "$1" -I{} bash -c "clip {} $2"
  end=$(date +%s.%N)
  awk "BEGIN { print $end - $start }"
}
declare -A times
for round in $(seq 1 "$rounds"); do
  for split in "$@"; do
    times[$split]+="$(run_split "${split%x*}" "${split#*x}") "
  done
done
printf 'cpus=%s clips=%s load=%s\n' "$cpus" "$count" "$(cut -d' ' -f1-3 /proc/loadavg)"
for split in "$@"; do
  median=$(printf '%s\n' ${times[$split]} | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  printf '%-6s median %6.2f s   (%s)\n' "$split" "$median" "${times[$split]}"
done
