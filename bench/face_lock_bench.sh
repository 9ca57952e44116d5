#!/usr/bin/env bash
# CPU cost of a face-locked clip against today's static face crop, side by side on the same
# phone-sized source (1920x1080, 30 fps, AAC sound, a face moving across the picture): each round
# renders the one-clip film once with faceTracking=false and once with faceTracking=true (the
# order alternating between rounds), through miravel-render pinned to CPUS. The CPU time is the
# whole process tree's (miravel-render with every ffmpeg child it waited for, from /usr/bin/time).
# Prints each round and the medians with their ratio.
#
# Usage: bench/face_lock_bench.sh CPUS ROUNDS RENDER
#   e.g. bench/face_lock_bench.sh 0-7 5 build/src/cli/miravel-render
set -euo pipefail
cpus=$1 rounds=$2 binary=$(realpath "$3")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/in" "$work/tmp"
# The astronaut's face (about 190 px high) moves across 60 % of the width, grows by 30 % and rolls
# by 15 degrees over the 6 s.
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=0x607080:s=1920x1080:r=30:d=6" -loop 1 -framerate 30 \
  -i "$here/tests/fixtures/astronaut.png" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" \
  -filter_complex "[1:v]format=rgba,scale=w='trunc((1100+330*t/6)/2)*2':h=-2:eval=frame,rotate=a='15*PI/180*t/6':c=none:ow='hypot(iw,ih)':oh=ow[f];[0:v][f]overlay=x='384+192*t-w/2+0.042*w':y='450-h/2+0.17*h':shortest=1,format=yuv420p" \
  -map 2:a -t 6 -c:v libx264 -preset veryfast -crf 20 -c:a aac "$work/in/kind.mp4"

render() { # tracking round
  rm -rf "$work/out" "$work/config"
  mkdir -p "$work/out"
  TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" /usr/bin/time -f '%U %S %e' -o "$work/time" \
    taskset -c "$cpus" "$binary" --input "$work/in" --output "$work/out/film.mp4" \
    --set "videoEncoder=CPU: libx264" --set segmentLength=4 --set targetClipLength=3 --set crf=20 \
    --set keepRenderCacheForReview=false --set removeAudio=false --set transitionLength=0 \
    --set faceNormalizationEnabled=true --set "faceTracking=$1" \
    --set bestSegmentDetectionEnabled=false >"$work/log" 2>&1
  awk '{ printf "%.2f %.2f", $1 + $2, $3 }' "$work/time"
}

echo "cpus=$cpus ($(taskset -c "$cpus" nproc) cores) rounds=$rounds load before: $(cut -d' ' -f1-3 /proc/loadavg)"
static=() locked=()
for round in $(seq 1 "$rounds"); do
  if ((round % 2)); then order="false true"; else order="true false"; fi
  for tracking in $order; do
    read -r cpu wall <<<"$(render "$tracking")"
    if [[ $tracking == true ]]; then locked+=("$cpu"); else static+=("$cpu"); fi
    printf 'round %d faceTracking=%s: CPU %s s, wall %s s\n' "$round" "$tracking" "$cpu" "$wall"
  done
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
s=$(median "${static[@]}") l=$(median "${locked[@]}")
printf 'median CPU: static crop %s s, face lock %s s, ratio %.2f\n' "$s" "$l" "$(echo "$l / $s" | bc -l)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
