#!/usr/bin/env bash
# Whole renders of phone-like sources (see clip_encoding_bench.sh) with crossfades and the clips'
# sound, once per RUN, interleaved over rounds. Per run: the whole process tree's CPU seconds per
# clip (medians), split into the children that make clips, the fades and everything else, the
# film's size and its SSIM against a lossless film of the same render (crf 0 with the first run's
# binary and settings), so that only the encoding differs. A RUN is NAME=BINARY[=SETTING...]
# where each SETTING is KEY=VALUE for --set.
#
# Usage: [NOISE=N] bench/clip_encoding_film_bench.sh CPUS SOURCES ROUNDS RUN [RUN...]
#   e.g. bench/clip_encoding_film_bench.sh 0-7 16 3 "old=old/miravel-render" \
#          "new=build/src/cli/miravel-render" "klein=build/src/cli/miravel-render=encodingPreset=Klein"
set -euo pipefail
cpus=$1 count=$2 rounds=$3
shift 3
runs=("$@")
noise=${NOISE:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/tmp"

for n in $(seq 1 "$count"); do
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=2240x1260:rate=30:duration=5" \
    -loop 1 -framerate 30 -i "$here/tests/fixtures/astronaut.png" \
    -f lavfi -i "sine=frequency=$((300 + n * 40)):duration=5:sample_rate=48000" \
    -filter_complex "[0:v]crop=1920:1080:x='160+120*sin(t*1.3+$n)':y='90+60*cos(t*1.7+$n)',noise=alls=$noise:allf=t,gblur=sigma=0.6[bg];[1:v]scale=520:520[f];[bg][f]overlay=x='400+$((n * 60))+260*sin(t*0.9+$n)':y='200+120*cos(t*1.1)':shortest=1,format=yuv420p" \
    -map 0:v -map 2:a -c:v libx264 -preset veryfast -crf 19 -c:a aac -b:a 128k -t 5 \
    "$(printf '%s/in/IMG_%02d.mp4' "$work" "$n")"
done

# Every ffmpeg child goes through this wrapper, which notes its CPU seconds and what it made.
cat >"$work/ffmpeg" <<'EOF'
#!/usr/bin/env bash
times=$(mktemp "$CHILD_LOG.XXXXXX")
/usr/bin/time -f "%U %S" -o "$times" ffmpeg "$@"
status=$?
printf '%s %s\n' "$(awk '{ print $1 + $2 }' "$times")" "$(basename -- "${!#}")" >>"$CHILD_LOG"
rm -f "$times"
exit $status
EOF
chmod +x "$work/ffmpeg"

render() { # name binary output [setting...]
  local name=$1 binary=$2 output=$3
  shift 3
  local options=(--set "ffmpegExecutablePath=$work/ffmpeg" --set segmentLength=4
    --set targetClipLength=3 --set transitionLength=0.5 --set removeAudio=false
    --set keepRenderCacheForReview=false --set crf=20)
  local setting
  for setting in "$@"; do options+=(--set "$setting"); done
  rm -rf "$work/config" "$work/tmp"/*
  : >"$work/children"
  CHILD_LOG="$work/children" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" \
    /usr/bin/time -f "%U %S" -o "$work/tree" taskset -c "$cpus" "$binary" --input "$work/in" \
    --output "$output" "${options[@]}" >/dev/null
  awk '{ print $1 + $2 }' "$work/tree" >>"$work/tree-$name"
  awk '$2 ~ /^clip_/ { s += $1 } END { print s + 0 }' "$work/children" >>"$work/clips-$name"
  awk '$2 ~ /^xfade_[0-9]/ { s += $1; n++ } END { print (n ? s / n : 0) }' "$work/children" \
    >>"$work/fade-$name"
}

run_parts() { # run -> name binary settings...
  local IFS='='
  read -r -a parts <<<"$1"
  printf '%s\n' "${parts[0]}" "${parts[1]}"
  local i
  for ((i = 2; i + 1 < ${#parts[@]}; i += 2)); do printf '%s=%s\n' "${parts[i]}" "${parts[i + 1]}"; done
}

mapfile -t first < <(run_parts "${runs[0]}")
render reference "${first[1]}" "$work/reference.mp4" "${first[@]:2}" crf=0

echo "cpus=$cpus sources=$count rounds=$rounds noise=$noise load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  for run in "${runs[@]}"; do
    mapfile -t parts < <(run_parts "$run")
    render "${parts[0]}" "${parts[1]}" "$work/${parts[0]}.mp4" "${parts[@]:2}"
  done
done

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
printf '%-12s %12s %12s %12s %10s %9s %9s\n' run "CPU-s/clip" "clip child" "CPU-s/fade" SSIM \
  "film MB" size
base_size=""
for run in "${runs[@]}"; do
  name=${run%%=*}
  size=$(stat -c %s "$work/$name.mp4")
  base_size=${base_size:-$size}
  ssim=$(ffmpeg -hide_banner -nostdin -i "$work/$name.mp4" -i "$work/reference.mp4" \
    -lavfi "[0:v][1:v]ssim" -f null - 2>&1 | sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p')
  printf '%-12s %12.2f %12.2f %12.2f %10.5f %9.2f %8.2fx\n' "$name" \
    "$(median <"$work/tree-$name" | awk -v n="$count" '{ print $1 / n }')" \
    "$(median <"$work/clips-$name" | awk -v n="$count" '{ print $1 / n }')" \
    "$(median <"$work/fade-$name")" "$ssim" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" \
    "$(awk -v s="$size" -v b="$base_size" 'BEGIN { print s / b }')"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); size is against the first run; CPU-s/clip is" \
  "the whole tree's divided by the sources, clip child the clip-making ffmpeg children's"
