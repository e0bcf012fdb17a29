#!/usr/bin/env bash
# Many files handed to the running window: FILES hard links of one 1 s clip, sent as `-url:`
# frames by a second start of the program; the window lists them and reads their information.
# Prints how long until every frame was answered, every row listed and every duration read, the
# longest time the window answered nothing, and the memory above the empty window
# (bench/ManyFilesBench.cpp).
#
#   bench/many-files.sh [FILES=10000] [SECONDS]   (QUORELL_BUILD=DIR for another build folder)
#
# SECONDS stops waiting for the information after that time and reports the rate instead.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
files="${1:-10000}"
limit="${2:-}"

mkdir -p "$work/clips"
"$ffmpeg" -v error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
  -f lavfi -i "sine=duration=1" -c:v mpeg4 -c:a mp2 "$work/one.avi"
for ((i = 1; i <= files; i++)); do ln "$work/one.avi" "$work/clips/clip$(printf %05d "$i").avi"; done

echo "machine: $(machine)"
QT_QPA_PLATFORM=offscreen "$app/quorell-bench-many-files" "$work/clips" $limit
echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
