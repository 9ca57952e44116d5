#!/usr/bin/env bash
# CPU seconds of face analysis (best segment over the source, then the face crop of the chosen
# window) per phone-like clip, for two builds of face_analysis_cpu_bench side by side. The clips:
# 1920x1080, 30 fps, 3 to 8 s, H.264 with a keyframe every 30 frames and AAC sound, a busy
# background with temporal noise and the astronaut's head drifting over it; in every second clip the face
# is on screen for only part of the clip, so that the best-segment search really chooses. Every
# round runs each build once, in turn; the medians of the per-clip medians are printed.
#
# Usage: bench/face_analysis_bench.sh CPUS ROUNDS SEGMENT_SECONDS BENCH [BENCH...]
#   e.g. bench/face_analysis_bench.sh 0-7 5 3 build/bench/face_analysis_cpu_bench old/face_analysis_cpu_bench
#   A build from before the crop was taken from the search's faces has no cropFromMeasuredFaces:
#   its copy of face_analysis_cpu_bench.cpp calls detectCrop alone; one from before the face track
#   took the search's samples calls measureTrack without them. FACE_BENCH_MEDIA=folder keeps the
#   clips for later runs.
set -euo pipefail
cpus=$1 rounds=$2 segment=$3
shift 3
benches=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
work=${FACE_BENCH_MEDIA:-$(mktemp -d)}
mkdir -p "$work"

durations=(3 4 5 6 7 8 5 6)
# The photo's head and shoulders scaled to these sides: faces of 14 to 34 % of the frame's height.
sides=(640 800 520 900 700 1000 580 420)
for k in "${!durations[@]}"; do
  d=${durations[$k]} side=${sides[$k]} name=$(printf '%s/clip_%02d.mp4' "$work" "$k")
  [ -f "$name" ] && continue
  enable=1
  if [ $((k % 2)) = 1 ]; then enable="between(t,$((d / 2)),$d)"; fi
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$d" -loop 1 -framerate 30 \
    -i "$here/tests/fixtures/astronaut.png" -f lavfi -i "sine=frequency=$((300 + k * 40)):duration=$d" \
    -filter_complex "[1:v]crop=240:240:120:20,scale=$side:$side[f];[0:v][f]overlay=x='400+40*t':y='40+10*t':shortest=1:enable='$enable',noise=alls=6:allf=t" \
    -t "$d" -c:v libx264 -preset veryfast -crf 21 -g 30 -pix_fmt yuv420p -c:a aac -shortest "$name"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "cpus=$cpus rounds=$rounds segment=${segment}s clips=${#durations[@]} load before: $(cut -d' ' -f1-3 /proc/loadavg)"
slots=$(taskset -c "$cpus" nproc)
declare -A medians=()
for round in $(seq 1 "$rounds"); do
  for bench in "${benches[@]}"; do
    out=$(taskset -c "$cpus" "$bench" "$work" "$segment" "$slots")
    [ "$round" = 1 ] && { echo "== $bench"; echo "$out"; }
    medians[$bench]+="$(echo "$out" | awk '/^median/ { print $2 }') "
  done
done
for bench in "${benches[@]}"; do
  printf '%-50s median %.3f CPU-s per clip  (rounds: %s)\n' "$bench" "$(median ${medians[$bench]})" "${medians[$bench]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
