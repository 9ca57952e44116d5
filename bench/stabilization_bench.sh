#!/usr/bin/env bash
# One 4K60 clip of 3 s, shaking like a hand-held phone, rendered through miravel-render with
# vidstab stabilisation and without it (same clip, 3 s segment into a 3 s clip at 1920x1080,
# libx264 medium, crf 20, no sound, no crossfade, no face analysis). Every round runs both, in turn;
# the medians and their ratio are printed with the cores used and the load.
#
# Usage: flock /tmp/bench.lock taskset -c 7-14 bench/stabilization_bench.sh CPUS ROUNDS RENDER
#   e.g. flock /tmp/bench.lock bench/stabilization_bench.sh 7-14 5 build/src/cli/miravel-render
set -euo pipefail
cpus=$1 rounds=$2 render=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/in"
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "testsrc2=size=4096x2304:rate=60:duration=3,crop=3840:2160:x='128+100*sin(2*PI*t*3)':y='72+60*sin(2*PI*t*2)'" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$work/in/shaky 4K60.mp4"

run() { # stabilizationEnabled
  rm -rf "$work/out" "$work/config"
  mkdir -p "$work/out"
  XDG_CONFIG_HOME="$work/config" taskset -c "$cpus" "$render" --input "$work/in" \
    --output "$work/out/film.mp4" --set "videoEncoder=CPU: libx264" --set segmentLength=3 \
    --set targetClipLength=3 --set crf=20 --set transitionLength=0 --set removeAudio=true \
    --set faceNormalizationEnabled=false --set bestSegmentDetectionEnabled=false \
    --set keepRenderCacheForReview=false --set stabilizationEnabled="$1" >/dev/null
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
plain=() stabilized=()
for round in $(seq 1 "$rounds"); do
  plain+=("$(seconds run false)")
  stabilized+=("$(seconds run true)")
  echo "round $round: plain ${plain[-1]} s, stabilised ${stabilized[-1]} s"
done
p=$(median "${plain[@]}") s=$(median "${stabilized[@]}")
echo "median plain $p s, stabilised $s s, ratio $(awk "BEGIN { printf \"%.2f\", $s / $p }") on cores $cpus"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
