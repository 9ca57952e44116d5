#!/usr/bin/env bash
# The join at the end of every render and every --update: a phone-like library
# (bench/phone_library.sh) rendered once with the settings a parent uses (crossfades, face crop,
# best segment, age captions, a 240 s music file, the clips' own sound, review cache kept). Then,
# for each binary in interleaved rounds (A B, B A, ...), from the same saved state: the project
# rendered again unchanged (nothing but the join is left to do), and one new video taken in by
# --update (its clip, the two fades beside it and the join). Wall and the process tree's CPU time,
# pinned to CPUS, and the medians; the same for the join's own children.
#
# Usage: bench/film_join_bench.sh CPUS CLIPS ROUNDS RENDER [RENDER...]
# Environment: PHONE_LIBRARY_CACHE (see phone_library.sh), SETUP_CPUS (the first render's cores,
#   CPUS unless given).
set -euo pipefail
cpus=$1 clips=$2 rounds=$3
shift 3
renders=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

newIndex=$((clips / 2 + 1))
newName=$(printf 'IMG_%04d.mp4' "$newIndex")
"$here/bench/phone_library.sh" "$((clips + 1))" "$work/library" >/dev/null
source "$here/bench/parent_settings.sh"
parent_settings "$work/music.mp3"

# The state every measured run starts from; runs happen in its place, as the project names it.
state="$work/state"
mkdir -p "$state/in" "$state/out" "$state/config" "$state/tmp"
for f in "$work/library"/*.mp4; do
  [ "$(basename "$f")" = "$newName" ] || ln "$f" "$state/in/"
done
# Every ffmpeg child goes through a wrapper that notes its start, end, CPU time and output (its
# last argument), so that the join's own span can be told from the rest of the run.
mkdir -p "$work/wrap"
cat >"$work/wrap/ffmpeg" <<WRAPPER
#!/usr/bin/env bash
start=\$(date +%s.%N)
/usr/bin/time -f "%U %S" -o "$work/wrap/time.\$\$" "$(command -v ffmpeg)" "\$@"
status=\$?
echo "\$start \$(date +%s.%N) \$(cat "$work/wrap/time.\$\$") \${@: -1}" >>"$work/children"
rm -f "$work/wrap/time.\$\$"
exit \$status
WRAPPER
chmod +x "$work/wrap/ffmpeg"
environment=(env "XDG_CONFIG_HOME=$state/config" "TMPDIR=$state/tmp")
wrapped=(--set "ffmpegExecutablePath=$work/wrap/ffmpeg")
taskset -c "${SETUP_CPUS:-$cpus}" "${environment[@]}" "${renders[0]}" --input "$state/in" \
  --output "$state/out/film.mp4" "${settings[@]}" >"$work/setup.log" 2>&1
cp -a "$state" "$work/pristine"

# Prints "wall cpu joinwall joincpu" of "$@" pinned to the cores (the render reaps every child);
# the join: from the first child that makes the film's sound or picture chunks, or writes the film
# beside the output (not in the review cache there), to the end of the last, and their CPU time.
# Every run starts from the state the first binary left, so picture chunks are always made anew.
measured() {
  rm -f "$work/children"
  /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cpus" "$@" >"$work/run.log" 2>&1
  read -r wall user system <"$work/time"
  echo "$wall $(awk "BEGIN { printf \"%.1f\", $user + $system }") $(awk -v out="$state/out/" '
    index($5, "_ton") || index($5, "bild_teil_") || $5 ~ ("^" out "[^/]*$") {
      if (first == "" || $1 < first) first = $1
      if ($2 > last) last = $2
      cpu += $3 + $4
    }
    END { printf "%.2f %.2f", last - first, cpu }' "$work/children")"
}
restore() {
  rm -rf "$state"
  cp -a "$work/pristine" "$state"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "Kerne: $cpus, Clips: $clips + 1, Runden: $rounds, Last vorher: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A join_wall join_cpu update_wall update_cpu step_wall step_cpu ustep_wall ustep_cpu
for round in $(seq 1 "$rounds"); do
  order=($(seq 0 $((${#renders[@]} - 1))))
  ((round % 2)) || order=($(printf '%s\n' "${order[@]}" | tac))
  for b in "${order[@]}"; do
    restore
    read -r jw jc jjw jjc < <(measured "${environment[@]}" "${renders[$b]}" \
      --project "$state/out/film.miravel-project.json" "${wrapped[@]}")
    restore
    ln "$work/library/$newName" "$state/in/"
    read -r uw uc ujw ujc < <(measured "${environment[@]}" "${renders[$b]}" \
      --project "$state/out/film.miravel-project.json" --update "${wrapped[@]}")
    join_wall[$b]+="$jw " join_cpu[$b]+="$jc " update_wall[$b]+="$uw " update_cpu[$b]+="$uc "
    step_wall[$b]+="$jjw " step_cpu[$b]+="$jjc " ustep_wall[$b]+="$ujw " ustep_cpu[$b]+="$ujc "
    echo "Runde $round [$b]: unverändert $jw s (CPU $jc s, Verbinden $jjw s, CPU $jjc s)," \
      "Update $uw s (CPU $uc s, Verbinden $ujw s, CPU $ujc s)"
  done
done
for b in "${!renders[@]}"; do
  echo "[$b] ${renders[$b]}"
  echo "    unverändert: Median $(median ${join_wall[$b]}) s, CPU $(median ${join_cpu[$b]}) s;" \
    "Update: Median $(median ${update_wall[$b]}) s, CPU $(median ${update_cpu[$b]}) s"
  echo "    Verbinden unverändert: Median $(median ${step_wall[$b]}) s, CPU $(median ${step_cpu[$b]}) s;" \
    "im Update: Median $(median ${ustep_wall[$b]}) s, CPU $(median ${ustep_cpu[$b]}) s"
done
