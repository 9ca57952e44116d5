#!/usr/bin/env bash
# How busy the machine is while the clips are normalised: a plain render (concat, no face work) of
# COUNT sources like those of render_speed_bench.sh through miravel-render, whose ffmpeg is a
# wrapper that logs each child's start, end and CPU time. Over the clip-making children (those
# writing a clip_NNNN.mp4) it prints the stage's wall time (first start to last end), their CPU
# time and the cores kept busy on average (CPU time over wall time), per round, with the median.
#
# Usage: bench/clip_load_bench.sh CPUS COUNT ROUNDS RENDER
#   e.g. flock /tmp/bench.lock bench/clip_load_bench.sh 7-14 32 3 build/src/cli/miravel-render
set -euo pipefail
cpus=$1 count=$2 rounds=$3 binary=$4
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

cat >"$work/ffmpeg" <<WRAPPER
#!/usr/bin/env bash
start=\$(date +%s.%N)
/usr/bin/time -f '%U %S' -o "$work/times.\$\$" "$(command -v ffmpeg)" "\$@"
status=\$?
end=\$(date +%s.%N)
last=\${!#}
echo "\$start \$end \$(tail -1 "$work/times.\$\$") \${last##*/}" >>"$work/children.log"
rm -f "$work/times.\$\$"
exit \$status
WRAPPER
chmod +x "$work/ffmpeg"

echo "cpus=$cpus sources=$count load before: $(cut -d' ' -f1-3 /proc/loadavg)"
busy=()
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/out" "$work/config" "$work/children.log"
  mkdir -p "$work/out"
  TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" taskset -c "$cpus" "$binary" --input "$work/in" \
    --output "$work/out/film.mp4" --set "ffmpegExecutablePath=$work/ffmpeg" \
    --set "videoEncoder=CPU: libx264" --set segmentLength=4 --set targetClipLength=3 --set crf=20 \
    --set keepRenderCacheForReview=false --set removeAudio=true --set transitionLength=0 \
    --set faceNormalizationEnabled=false --set bestSegmentDetectionEnabled=false >/dev/null
  line=$(awk '$5 ~ /clip_[0-9]+\.mp4/ {
      if (first == "" || $1 < first) first = $1
      if ($2 > last) last = $2
      cpu += $3 + $4; n++
    } END { printf "%d %.2f %.2f %.2f", n, last - first, cpu, cpu / (last - first) }' "$work/children.log")
  read -r clips wall cpu cores <<<"$line"
  printf 'round %d: %d clip children, stage %.2f s, CPU %.2f s, %.2f cores busy\n' \
    "$round" "$clips" "$wall" "$cpu" "$cores"
  busy+=("$cores")
done
printf 'median cores busy: %s\n' "$(printf '%s\n' "${busy[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
