#!/usr/bin/env bash
# A film that grows by one video: wall time of "miravel-render --project … --update" (take the new
# video in, render it and the fades beside it, join) against a fresh render of the same folder,
# measured side by side in each round, the order of the two alternating. Crossfades on, review
# cache kept, small generated sources with sound, the clips' sound kept under a 240 s music file.
# Prints each round, the medians and their ratio, and whether the grown film has the frames of
# the fresh one.
#
# Usage: bench/project_update_bench.sh [BUILD_FOLDER]
# Environment: SOURCES (200), ROUNDS (3), TRANSITION seconds (0.5), FPS (30), SIZE (160x90),
#   SOUND (1: keep the clips' sound, 0: leave it out), MUSIC (1: lay music under the film, 0: none).
set -euo pipefail
build=${1:-build}
render="$build/src/cli/miravel-render"
[ -x "$render" ] || { echo "miravel-render fehlt in $build" >&2; exit 2; }
sources=${SOURCES:-200}
rounds=${ROUNDS:-3}
transition=${TRANSITION:-0.5}
fps=${FPS:-30}
size=${SIZE:-160x90}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

settings=(--set "videoEncoder=CPU: libx264" --set "outputFormat=Originalformat beibehalten"
  --set segmentLength=1 --set targetClipLength=1 --set "transitionLength=$transition"
  --set "fps=$fps" --set keepRenderCacheForReview=true)
if [ "${SOUND:-1}" = 1 ]; then
  settings+=(--set removeAudio=false)
else
  settings+=(--set removeAudio=true)
fi
if [ "${MUSIC:-1}" = 1 ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=262:duration=240" \
    -c:a libmp3lame "$work/music.mp3"
  settings+=(--set "musicFile=$work/music.mp3")
fi

make_source() {
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$size:rate=$fps:duration=2" \
    -f lavfi -i "sine=frequency=$((200 + RANDOM % 600)):duration=2" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$1"
}

# Even weeks 2 … 2*SOURCES; the new video's odd week puts it in the middle of the film.
mkdir -p "$work/sources"
for i in $(seq 1 "$sources"); do
  make_source "$work/sources/$((2 * i)) Wochen alt.mp4"
done
new_name="$((sources + 1)) Wochen alt.mp4"
make_source "$work/new.mp4"

seconds() { awk "BEGIN { printf \"%.1f\", $2 - $1 }"; }
now() { date +%s.%N; }

fresh_times=()
update_times=()
printf '%-6s %14s %14s %8s %s\n' Runde "Neu (s)" "Update (s)" Anteil "Bilder gleich"
for round in $(seq 1 "$rounds"); do
  grown="$work/grown$round"
  fresh="$work/fresh$round"
  cp -al "$work/sources" "$grown"
  "$render" --input "$grown" --output "$grown-out/film.mp4" "${settings[@]}" >/dev/null
  cp -l "$work/new.mp4" "$grown/$new_name"
  cp -al "$grown" "$fresh"

  run_update() {
    local start end
    start=$(now)
    "$render" --project "$grown-out/film.miravel-project.json" --update "${settings[@]}" \
      >"$work/update$round.log"
    end=$(now)
    update_times+=("$(seconds "$start" "$end")")
  }
  run_fresh() {
    local start end
    start=$(now)
    "$render" --input "$fresh" --output "$fresh-out/film.mp4" "${settings[@]}" >/dev/null
    end=$(now)
    fresh_times+=("$(seconds "$start" "$end")")
  }
  if ((round % 2)); then run_update; run_fresh; else run_fresh; run_update; fi

  same=$(cmp -s <(ffmpeg -v error -i "$grown-out/film.mp4" -map 0:v -f framemd5 - | grep -v '^#') \
    <(ffmpeg -v error -i "$fresh-out/film.mp4" -map 0:v -f framemd5 - | grep -v '^#') &&
    echo ja || echo nein)
  printf '%-6s %14s %14s %7s%% %s\n' "$round" "${fresh_times[-1]}" "${update_times[-1]}" \
    "$(awk "BEGIN { printf \"%.1f\", 100 * ${update_times[-1]} / ${fresh_times[-1]} }")" "$same"
  rm -rf "$grown" "$fresh" "$grown-out" "$fresh-out"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fresh_median=$(median "${fresh_times[@]}")
update_median=$(median "${update_times[@]}")
echo "Quellen: $((sources + 1)), Kerne: $(nproc), Runden: $rounds"
echo "Median neu: $fresh_median s, Median Update: $update_median s," \
  "Anteil: $(awk "BEGIN { printf \"%.1f\", 100 * $update_median / $fresh_median }") %"
echo "Letztes Update-Log (neu gerendert / wiederverwendet):"
grep -cE '\] (Normalisiere|Clipmitte|Xfade) ' "$work/update$rounds.log" | sed 's/^/  neu kodiert: /'
grep -c '\] Cache verwendet: ' "$work/update$rounds.log" | sed 's/^/  wiederverwendet: /'
