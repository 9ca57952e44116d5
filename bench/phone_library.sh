#!/usr/bin/env bash
# A library like a phone's camera folder: 1080p landscape and portrait (stored landscape with a
# rotation tag, as phones store it), H.264 and HEVC, every fiftieth video 4K, 3-8 s at 30 fps, AAC
# sound, a face (tests/fixtures/astronaut.png) moving through the picture, a capture date a week
# after the one before. The videos are kept in a cache folder named by a hash of this recipe, so a
# changed recipe never reuses videos made by another; later calls only make the videos missing.
#
# Usage: bench/phone_library.sh COUNT TARGET_FOLDER
#   Links the first COUNT videos into TARGET_FOLDER (created, must not exist yet).
# Environment: PHONE_LIBRARY_CACHE (~/.cache/miravel-bench), JOBS (parallel encodes, 4).
set -euo pipefail
count=$1 target=$2
here=$(cd "$(dirname "$0")/.." && pwd)
face="$here/tests/fixtures/astronaut.png"
jobs=${JOBS:-4}

# Everything that decides the videos' content; its hash names the cache folder.
recipe="v2|astronaut:$(sha256sum "$face" | cut -c1-16)|landscape1920x1080-face-half-height|portrait-rotate90-every4th|hevc-every3rd|4k-every50th|3-8s|30fps|aac-sine|weekly-dates-from-2024-01-01|x264/x265-ultrafast-crf23-gop30"
key=$(printf '%s' "$recipe" | sha256sum | cut -c1-12)
cache="${PHONE_LIBRARY_CACHE:-$HOME/.cache/miravel-bench}/phone-$key"
mkdir -p "$cache"
printf '%s\n' "$recipe" >"$cache/recipe.txt"

make_video() { # index
  local i=$1 name seconds codec size rotate graph date
  name=$(printf 'IMG_%04d.mp4' "$i")
  [ -f "$cache/$name" ] && return 0
  seconds=$((3 + (i * 7) % 6))
  size=1920x1080
  ((i % 50 == 0)) && size=3840x2160
  local w=${size%x*} h=${size#*x}
  rotate=0
  ((i % 4 == 1)) && rotate=90
  codec=(-c:v libx264 -preset ultrafast -crf 23 -g 30 -pix_fmt yuv420p)
  ((i % 3 == 0)) && codec=(-c:v libx265 -preset ultrafast -crf 23 -x265-params "keyint=30:log-level=error" -pix_fmt yuv420p -tag:v hvc1)
  # The face is half the picture's height (smaller ones are not found in a landscape video),
  # moving left to right and a little down.
  local fh=$((h / 2))
  if ((rotate)); then
    # Drawn upright in portrait, then turned a quarter to the right: the tag turns it back.
    graph="[1:v]scale=$((w / 4)):$((w / 4))[f];[0:v][f]overlay=x='$((h / 8))+40*t':y='$((w / 3))+20*t':shortest=1,transpose=1[v]"
    local src="testsrc2=size=${h}x${w}:rate=30:duration=$seconds"
  else
    graph="[1:v]scale=$fh:$fh[f];[0:v][f]overlay=x='$((w / 6))+60*t':y='$((h / 4))+15*t':shortest=1[v]"
    local src="testsrc2=size=${w}x${h}:rate=30:duration=$seconds"
  fi
  date=$(date -u -d "2024-01-01 +$((i * 7)) days" +%Y-%m-%dT10:00:00.000000Z)
  ffmpeg -hide_banner -loglevel error -y -threads 2 \
    -f lavfi -i "$src" -loop 1 -framerate 30 -i "$face" \
    -f lavfi -i "sine=frequency=$((220 + (i * 37) % 600)):sample_rate=48000:duration=$seconds" \
    -filter_complex "$graph" -map "[v]" -map 2:a "${codec[@]}" -c:a aac -b:a 128k \
    -metadata creation_time="$date" -shortest "$cache/.$name.part.mp4"
  if ((rotate)); then
    # An encode drops a rotation tag given with it; a stream copy keeps it.
    ffmpeg -hide_banner -loglevel error -y -i "$cache/.$name.part.mp4" -map 0 -c copy \
      -metadata creation_time="$date" -metadata:s:v:0 rotate=$rotate "$cache/.$name.turned.mp4"
    mv "$cache/.$name.turned.mp4" "$cache/.$name.part.mp4"
  fi
  mv "$cache/.$name.part.mp4" "$cache/$name"
}
export -f make_video
export cache face

seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'make_video {}'
mkdir "$target"
for i in $(seq 1 "$count"); do
  ln "$cache/$(printf 'IMG_%04d.mp4' "$i")" "$target/" 2>/dev/null ||
    cp "$cache/$(printf 'IMG_%04d.mp4' "$i")" "$target/"
done
echo "$cache"
