#!/usr/bin/env bash
# Adding many files: the headless converter reads every file's media information (as the window
# does when files are added) and writes the queue as a batch list, against a shell loop that runs
# the same information query (`ffmpeg -i FILE`) for each file, one after another.
#
#   bench/add-files.sh [FILES=200] [REPEATS=3]      (QUORELL_BUILD=DIR for another build folder)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
files="${1:-200}"
repeats="${2:-3}"

mkdir -p "$work/clips"
"$ffmpeg" -v error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
  -f lavfi -i "sine=duration=1" -c:v mpeg4 -c:a mp2 "$work/one.avi"
for ((i = 1; i <= files; i++)); do cp "$work/one.avi" "$work/clips/clip$(printf %04d "$i").avi"; done

loop() { for f in "$work"/clips/*.avi; do "$ffmpeg" -i "$f" 2>/dev/null || true; done; }
program() { "$cli" --format MP4 --save-batch "$work/queue.xml" "$work"/clips/*.avi >/dev/null; }

echo "machine: $(machine)"
race "$repeats" loop loop program program
echo "$files files"
line "shell loop of ffmpeg -i:" loop
line "quorell-cli --save-batch:" program
echo "   ratio quorell / shell loop: wall $(ratio "${WALL[program]}" "${WALL[loop]}"), processor $(ratio "${CPU[program]}" "${CPU[loop]}")"
