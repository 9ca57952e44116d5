#!/usr/bin/env bash
# Wall time of whole renders through miravel-render: generated folders of 5, 10 and 20 sources
# (4 s each, 640x360 with audio), joined by concatenation and by crossfades, at 1920x1080 with
# libx264. Usage: bench/render_bench.sh [BUILD_FOLDER]
set -euo pipefail
build=${1:-build}
render="$build/src/cli/miravel-render"
[ -x "$render" ] || { echo "miravel-render fehlt in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_sources() {
  local folder=$1 count=$2
  mkdir -p "$folder"
  for i in $(seq -w 1 "$count"); do
    ffmpeg -hide_banner -loglevel error -y \
      -f lavfi -i "testsrc2=size=640x360:rate=30:duration=4" \
      -f lavfi -i "sine=frequency=$((300 + 10#$i * 20)):duration=4" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest \
      "$folder/$i Wochen alt.mp4"
  done
}

printf '%-8s %-14s %10s\n' Quellen Verbindung Sekunden
for count in 5 10 20; do
  make_sources "$work/in$count" "$count"
  for transition in 0 0.5; do
    label=$([ "$transition" = 0 ] && echo Verkettung || echo Überblendung)
    out="$work/out$count-$transition/film.mp4"
    mkdir -p "$(dirname "$out")"
    start=$(date +%s.%N)
    XDG_CONFIG_HOME="$work/config" "$render" --input "$work/in$count" --output "$out" \
      --set "videoEncoder=CPU: libx264" --set segmentLength=3 --set targetClipLength=2 \
      --set "transitionLength=$transition" --set keepRenderCacheForReview=false >/dev/null
    end=$(date +%s.%N)
    printf '%-8s %-14s %10.1f\n' "$count" "$label" "$(awk "BEGIN { print $end - $start }")"
  done
done
