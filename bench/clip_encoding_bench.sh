#!/usr/bin/env bash
# What each clip encoding costs and keeps: phone-like sources (1920x1080 at 30 fps, a textured
# background panned like a hand-held shot, light sensor noise, the astronaut's face moving across,
# AAC sound) become clips the way normalisation makes them (4 s segments sped up into 3 s clips,
# one encoder thread each, key frames forced at the fade boundaries, AAC sound), once per
# candidate encoding; a 0.5 s fade between two of those clips is made the way the crossfade join
# makes its pieces. Per candidate: the whole tree's CPU seconds per clip and per fade (medians of
# interleaved rounds), the clips' size, and their SSIM against the same segments shaped the same
# way but not encoded, which is what the film's middles are (they are copied from the clips).
#
# A candidate is NAME=ENCODER OPTIONS (the libx264 options after -c:v libx264). NOISE (default 3)
# is the sensor noise's strength; 7 looks like a shot in dim light, where the faster presets lose
# more of the picture than on clean sources.
# Usage: [NOISE=N] bench/clip_encoding_bench.sh CPUS SOURCES ROUNDS [CANDIDATE...]
#   e.g. bench/clip_encoding_bench.sh 0-7 8 3 "medium=-preset medium -crf 20" \
#          "veryfast=-preset veryfast -crf 19"
set -euo pipefail
cpus=$1 count=$2 rounds=$3
shift 3
candidates=("$@")
noise=${NOISE:-3}
if [ ${#candidates[@]} -eq 0 ]; then
  # The three choices of the settings at crf 20, and the presets between them.
  candidates=("klein=-preset medium -crf 20"
    "ausgewogen=-preset ultrafast -x264-params cabac=1:deblock=1:aq-mode=1 -crf 24"
    "schnell=-preset ultrafast -crf 24" "veryfast-19=-preset veryfast -crf 19"
    "superfast-23=-preset superfast -crf 23")
fi
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/clips"

for n in $(seq 1 "$count"); do
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=2240x1260:rate=30:duration=5" \
    -loop 1 -framerate 30 -i "$here/tests/fixtures/astronaut.png" \
    -f lavfi -i "sine=frequency=$((300 + n * 40)):duration=5:sample_rate=48000" \
    -filter_complex "[0:v]crop=1920:1080:x='160+120*sin(t*1.3+$n)':y='90+60*cos(t*1.7+$n)',noise=alls=$noise:allf=t,gblur=sigma=0.6[bg];[1:v]scale=520:520[f];[bg][f]overlay=x='400+$((n * 60))+260*sin(t*0.9+$n)':y='200+120*cos(t*1.1)':shortest=1,format=yuv420p" \
    -map 0:v -map 2:a -c:v libx264 -preset veryfast -crf 19 -c:a aac -b:a 128k -t 5 \
    "$(printf '%s/in/IMG_%02d.mp4' "$work" "$n")"
done

# The normalisation's picture chain for a 4 s segment from 0.5 s into a 3 s clip at 1920x1080.
shape="setpts=PTS/1.333333,fps=30:start_time=0,tpad=stop_mode=clone:stop=90,trim=end_frame=90,scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,colorspace=all=bt709:iall=bt709:fast=1,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709"
sound="asetpts=PTS/1.333333,atempo=1.333333,aresample=48000:async=1:first_pts=0,aformat=sample_rates=48000:channel_layouts=stereo,apad=whole_len=144000,atrim=end_sample=144000"
# The fade piece of two such clips, each plane blended on its own.
fade_graph="[0:v]setpts=PTS-STARTPTS[v0];[1:v]null[v1];[v0]extractplanes=y+u+v[v0y][v0u][v0v];[v1]extractplanes=y+u+v[v1y][v1u][v1v];[v0y][v1y]xfade=transition=fade:duration=0.5:offset=0.033333[xy];[v0u][v1u]xfade=transition=fade:duration=0.5:offset=0.033333[xu];[v0v][v1v]xfade=transition=fade:duration=0.5:offset=0.033333[xv];[xy][xu][xv]mergeplanes=map1s=1:map2s=2:format=yuv420p,trim=start_frame=1:end_frame=16,setpts=PTS-STARTPTS,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709[v]"

cpu_list() { # expands "0-3,6" into one CPU a line
  local part
  for part in ${cpus//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t cpu_ids < <(cpu_list)

cpu_seconds() { # file command... : runs the command, appends its whole tree's user+sys seconds
  local out=$1 times
  shift
  times=$(mktemp "$work/time.XXXXXX")
  /usr/bin/time -f "%U %S" -o "$times" "$@" >/dev/null 2>"$times.log"
  awk '{ print $1 + $2 }' "$times" >>"$out"
}

encode_clip() { # candidate-index source-index cpu
  local name=${candidates[$1]%%=*} options=${candidates[$1]#*=} source
  source=$(printf '%s/in/IMG_%02d.mp4' "$work" "$2")
  # shellcheck disable=SC2086 # the candidate's options are words
  cpu_seconds "$work/cpu-$name" taskset -c "$3" ffmpeg -y -nostdin -ss 0.5 -t 4 -i "$source" \
    -vf "$shape" -c:v libx264 $options -pix_fmt yuv420p -threads 1 \
    -force_key_frames "expr:eq(n,15)+eq(n,74)+eq(n,75)" -movflags +faststart -map 0:v:0 \
    -map 0:a:0 -af "$sound" -c:a aac -b:a 192k "$work/clips/$name-$2.mp4"
}

encode_fade() { # candidate-index cpu
  local name=${candidates[$1]%%=*} options=${candidates[$1]#*=}
  # shellcheck disable=SC2086
  cpu_seconds "$work/fadecpu-$name" taskset -c "$2" ffmpeg -y -nostdin -noaccurate_seek \
    -ss 2.483333 -threads 1 -i "$work/clips/$name-1.mp4" -threads 1 -i "$work/clips/$name-2.mp4" \
    -filter_complex "$fade_graph" -map "[v]" -an -c:v libx264 $options -pix_fmt yuv420p \
    -threads 1 "$work/clips/fade-$name.mp4"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "cpus=$cpus (${#cpu_ids[@]} cores, one clip per core) sources=$count rounds=$rounds" \
  "noise=$noise" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  for c in "${!candidates[@]}"; do
    name=${candidates[$c]%%=*}
    : >"$work/round-$name"
    for s in $(seq 1 "$count"); do
      encode_clip "$c" "$s" "${cpu_ids[$(((s - 1) % ${#cpu_ids[@]}))]}" &
      if (((s % ${#cpu_ids[@]}) == 0)); then wait; fi
    done
    wait
    awk '{ s += $1 } END { print s }' "$work/cpu-$name" >>"$work/total-$name"
    : >"$work/cpu-$name"
    encode_fade "$c" "${cpu_ids[0]}"
  done
done

ssim_of() { # clip source : mean SSIM (All) of the clip against the shaped, unencoded segment
  ffmpeg -hide_banner -nostdin -i "$1" -ss 0.5 -t 4 -i "$2" \
    -lavfi "[1:v]$shape[ref];[0:v][ref]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p'
}

printf '%-16s %10s %10s %10s %10s %9s\n' candidate "CPU-s/clip" "CPU-s/fade" "SSIM" "MB/clip" "size"
base_size=""
for c in "${!candidates[@]}"; do
  name=${candidates[$c]%%=*}
  per_clip=$(median <"$work/total-$name" | awk -v n="$count" '{ printf "%.2f", $1 / n }')
  per_fade=$(median <"$work/fadecpu-$name" | awk '{ printf "%.2f", $1 }')
  ssim_sum=0 size=0
  for s in $(seq 1 "$count"); do
    source=$(printf '%s/in/IMG_%02d.mp4' "$work" "$s")
    ssim_sum=$(awk -v a="$ssim_sum" -v b="$(ssim_of "$work/clips/$name-$s.mp4" "$source")" \
      'BEGIN { print a + b }')
    size=$((size + $(stat -c %s "$work/clips/$name-$s.mp4")))
  done
  base_size=${base_size:-$size}
  printf '%-16s %10s %10s %10.5f %10.2f %8.2fx\n' "$name" "$per_clip" "$per_fade" \
    "$(awk -v s="$ssim_sum" -v n="$count" 'BEGIN { print s / n }')" \
    "$(awk -v s="$size" -v n="$count" 'BEGIN { print s / n / 1e6 }')" \
    "$(awk -v s="$size" -v b="$base_size" 'BEGIN { print s / b }')"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); size is against the first candidate"
