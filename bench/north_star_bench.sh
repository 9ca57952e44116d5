#!/usr/bin/env bash
# The run a parent meets: a phone-like library (bench/phone_library.sh) rendered fresh with
# everything on (crossfades, face crop, best segment, age captions, a 240 s music file, the clips'
# own sound), then one new video taken in by --update. For each binary, in interleaved rounds
# (A B A B ...): wall time and the whole process tree's CPU time, per clip; the peak resident
# memory of miravel-render itself; how many children ran side by side on average; the spans of the
# render's stages from its log. Then the one-command ffmpeg floor (the same segments decoded,
# scaled, crossfaded and encoded once, without faces, captions or sound) and the medians.
#
# Usage: bench/north_star_bench.sh CPUS CLIPS ROUNDS RENDER [RENDER...]
#   e.g. bench/north_star_bench.sh 0-7 60 3 build/src/cli/miravel-render ../base/build/src/cli/miravel-render
# Environment: PHONE_LIBRARY_CACHE (see phone_library.sh), KEEP_WORK=1 keeps the working folder,
# NORTH_STAR_FLOOR=0 leaves out the one-command floor.
set -euo pipefail
cpus=$1 clips=$2 rounds=$3
shift 3
renders=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
[ "${KEEP_WORK:-}" = 1 ] || trap 'rm -rf "$work"' EXIT

# The library has one video more than the fresh film; the new one lies in the middle of it, so
# that the update makes its clip and the two fades beside it.
newIndex=$((clips / 2 + 1))
newName=$(printf 'IMG_%04d.mp4' "$newIndex")
"$here/bench/phone_library.sh" "$((clips + 1))" "$work/library" >/dev/null
source "$here/bench/parent_settings.sh"
parent_settings "$work/music.mp3"

# Runs "$@" pinned to the cores; its CPU time is the whole tree's (the render reaps every child),
# its peak memory the VmHWM of the render itself, and the children side by side are sampled every
# 0.2 s. Prints "wall cpu peak_mb children".
measured() {
  local log=$1
  shift
  local tpid rpid="" hwm=0 samples=0 children=0 now
  /usr/bin/time -f "%e %U %S" -o "$log.time" taskset -c "$cpus" "$@" >"$log" 2>/dev/null &
  tpid=$!
  while kill -0 "$tpid" 2>/dev/null; do
    [ -n "$rpid" ] || rpid=$(pgrep -P "$tpid" | head -1 || true)
    if [ -n "$rpid" ]; then
      now=$(awk '/VmHWM/ { print $2 }' "/proc/$rpid/status" 2>/dev/null || true)
      [ -n "$now" ] && ((now > hwm)) && hwm=$now
      children=$((children + $(pgrep -c -P "$rpid" 2>/dev/null || true)))
      samples=$((samples + 1))
    fi
    sleep 0.2
  done
  wait "$tpid"
  read -r wall user system <"$log.time"
  echo "$wall $(awk "BEGIN { printf \"%.1f\", $user + $system }") $((hwm / 1024)) $(awk "BEGIN { printf \"%.1f\", $children / ($samples ? $samples : 1) }")"
}

# Spans of the render's stages from the log's [HH:mm:ss] lines: first to last line of each stage.
stage_spans() {
  awk '
    function secs(t) { split(substr(t, 2, 8), p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    /^\[[0-9:]+\] / {
      t = secs($1)
      if (!started) { started = t; startLine = t }
      stage = ""
      if ($0 ~ /Beste Stelle|Gesicht/) stage = "Analyse"
      else if ($0 ~ /Normalisiere/) stage = "Normalisieren"
      else if ($0 ~ /Xfade |Clipmitte |Übergang/) stage = "Stücke"
      else if ($0 ~ /Concat|Musik unterlegen|Verbinde/) stage = "Verbinden"
      if (stage != "") { if (!(stage in first)) { first[stage] = t; order[++n] = stage } last[stage] = t }
      end = t
    }
    END {
      for (i = 1; i <= n; i++) printf "%s %d-%d s; ", order[i], first[order[i]] - started, last[order[i]] - started
      printf "Ende %d s\n", end - started
    }' "$1"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }

# The floor's one command: every segment decoded, scaled and crossfaded in one graph, encoded once.
floor_arguments() {
  local graph="" chain i=0 offset
  floor_args=(-hide_banner -loglevel error -y)
  for source in "$work/fresh-library"/*.mp4; do
    floor_args+=(-ss 0.5 -t 3 -i "$source")
    graph+="[$i:v]fps=30,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,trim=end_frame=90,setpts=PTS-STARTPTS[v$i];"
    i=$((i + 1))
  done
  chain="[v0]"
  for j in $(seq 1 $((i - 1))); do
    offset=$(awk "BEGIN { printf \"%.6f\", $j * 2.5 }")
    graph+="$chain[v$j]xfade=transition=fade:duration=0.5:offset=$offset[x$j];"
    chain="[x$j]"
  done
  floor_args+=(-filter_complex "${graph}${chain}null[out]" -map "[out]" -c:v libx264 -preset medium
    -crf 20 -pix_fmt yuv420p "$work/floor.mp4")
}

mkdir -p "$work/fresh-library"
for f in "$work/library"/*.mp4; do
  [ "$(basename "$f")" = "$newName" ] || ln "$f" "$work/fresh-library/"
done

echo "Kerne: $cpus ($(taskset -c "$cpus" nproc)), Clips: $clips + 1, Runden: $rounds, Last vorher: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-4s %-2s %-7s %8s %9s %7s %6s %8s %9s %7s %6s\n' Rnd Nr Lauf "Neu s" "CPU s/Clip" "MB" Kinder "Upd s" "CPU s" "MB" Kinder
declare -A fresh_wall fresh_cpu fresh_mb update_wall update_cpu update_mb
for round in $(seq 1 "$rounds"); do
  order=($(seq 0 $((${#renders[@]} - 1))))
  ((round % 2)) || order=($(printf '%s\n' "${order[@]}" | tac))
  for b in "${order[@]}"; do
    render=${renders[$b]}
    run="$work/run$b-$round"
    mkdir -p "$run/out"
    cp -al "$work/fresh-library" "$run/in"
    environment=(env "XDG_CONFIG_HOME=$run/config" "TMPDIR=$run")
    read -r wall cpu mb kids < <(measured "$run/fresh.log" "${environment[@]}" "$render" \
      --input "$run/in" --output "$run/out/film.mp4" "${settings[@]}")
    ln "$work/library/$newName" "$run/in/"
    read -r uwall ucpu umb ukids < <(measured "$run/update.log" "${environment[@]}" "$render" \
      --project "$run/out/film.miravel-project.json" --update)
    fresh_wall[$b]+="$wall " fresh_cpu[$b]+="$(awk "BEGIN { printf \"%.2f\", $cpu / $clips }") " fresh_mb[$b]+="$mb "
    update_wall[$b]+="$uwall " update_cpu[$b]+="$ucpu " update_mb[$b]+="$umb "
    printf '%-4s %-2s %-7s %8s %9.2f %7s %6s %8s %9s %7s %6s\n' "$round" "$b" neu+upd "$wall" \
      "$(awk "BEGIN { print $cpu / $clips }")" "$mb" "$kids" "$uwall" "$ucpu" "$umb" "$ukids"
    echo "     Stufen neu: $(stage_spans "$run/fresh.log")"
    echo "     Stufen Update: $(stage_spans "$run/update.log")"
    [ "$round" = "$rounds" ] || rm -rf "$run"
  done
done
# One command over hundreds of inputs opens them all at once; NORTH_STAR_FLOOR=0 leaves it out
# where only the render's own figures are wanted.
floor_median=""
if [ "${NORTH_STAR_FLOOR:-1}" != 0 ]; then
  floor_arguments
  floor_times=()
  for round in $(seq 1 "$rounds"); do
    read -r fwall fcpu _ _ < <(measured "$work/floor.log" ffmpeg "${floor_args[@]}")
    floor_times+=("$fwall")
  done
  floor_median=$(median "${floor_times[@]}")
  echo "Untergrenze (ein ffmpeg-Befehl, ohne Gesichter, Untertitel, Ton): Median $floor_median s ($(range "${floor_times[@]}"))"
fi
for b in "${!renders[@]}"; do
  fw=$(median ${fresh_wall[$b]})
  uw=$(median ${update_wall[$b]})
  echo "[$b] ${renders[$b]}"
  echo "    neu: Median $fw s ($(range ${fresh_wall[$b]})), $(awk "BEGIN { printf \"%.2f\", $fw / $clips }") s/Clip," \
    "CPU $(median ${fresh_cpu[$b]}) s/Clip ($(range ${fresh_cpu[$b]})), Spitze $(median ${fresh_mb[$b]}) MB ($(range ${fresh_mb[$b]}))${floor_median:+, $(awk "BEGIN { printf \"%.2f\", $fw / $floor_median }")x Untergrenze}"
  echo "    Update: Median $uw s ($(range ${update_wall[$b]})), CPU $(median ${update_cpu[$b]}) s," \
    "Spitze $(median ${update_mb[$b]}) MB, = $(awk "BEGIN { printf \"%.1f\", $uw / ($fw / $clips) }") Clips Anteil am neuen Film"
done
