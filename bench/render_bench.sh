#!/usr/bin/env bash
# Wall time of whole renders through miravel-render: generated folders of 5, 10 and 20 sources
# (4 s each, 640x360 with audio), joined by concatenation and by crossfades, at 1920x1080 with
# libx264. Beside it the CPU time of miravel-render itself (its own threads, not its ffmpeg
# children) and that as a share of the wall time: waiting for the children must cost nothing.
# Usage: bench/render_bench.sh [BUILD_FOLDER]
set -euo pipefail
build=${1:-build}
render="$build/src/cli/miravel-render"
[ -x "$render" ] || { echo "miravel-render fehlt in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the command and prints "WALL OWN_CPU" in seconds. The command's own CPU time is read from
# /proc/PID/stat (utime + stime, which leave out the children) while it is a zombie, before it
# is reaped.
timed_run() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
wall = time.monotonic() - start
with open(f"/proc/{child.pid}/stat") as stat:
    fields = stat.read().rsplit(")", 1)[1].split()
own = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
status = child.wait()
if status != 0:
    sys.exit(f"miravel-render endete mit {status}")
print(f"{wall:.2f} {own:.2f}")
PY
}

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

printf '%-8s %-14s %10s %14s %8s\n' Quellen Verbindung Sekunden "eigene CPU-s" Anteil
for count in 5 10 20; do
  make_sources "$work/in$count" "$count"
  for transition in 0 0.5; do
    label=$([ "$transition" = 0 ] && echo Verkettung || echo Überblendung)
    out="$work/out$count-$transition/film.mp4"
    mkdir -p "$(dirname "$out")"
    read -r wall own < <(XDG_CONFIG_HOME="$work/config" timed_run "$render" --input "$work/in$count" \
      --output "$out" --set "videoEncoder=CPU: libx264" --set segmentLength=3 \
      --set targetClipLength=2 --set "transitionLength=$transition" \
      --set keepRenderCacheForReview=false)
    printf '%-8s %-14s %10.1f %14.2f %7.2f%%\n' "$count" "$label" "$wall" "$own" \
      "$(awk "BEGIN { print 100 * $own / $wall }")"
  done
done
