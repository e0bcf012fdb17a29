#!/usr/bin/env bash
# Adding many files: the headless converter reads every file's media information (as the window
# does when files are added) and writes the queue as a batch list, against a shell loop that runs
# the same information query (`ffmpeg -i FILE`) for each file, one after another. For scale, the
# same queries through `xargs -P` with as many at a time as there are cores: what running encoder
# starts side by side gains on this machine at best.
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
side_by_side() {
  # shellcheck disable=SC2016
  printf '%s\n' "$work"/clips/*.avi | xargs -P "$(nproc)" -I{} sh -c '"$0" -i "$1" 2>/dev/null; true' "$ffmpeg" {}
}
program() { "$cli" --format MP4 --save-batch "$work/queue.xml" "$work"/clips/*.avi >/dev/null; }

echo "machine: $(machine)"
race "$repeats" loop loop xargs side_by_side program program
echo "$files files"
line "shell loop of ffmpeg -i:" loop
line "xargs -P$(nproc) of ffmpeg -i:" xargs
line "quorell-cli --save-batch:" program
echo "   ratio quorell / shell loop: wall $(ratio "${WALL[program]}" "${WALL[loop]}"), processor $(ratio "${CPU[program]}" "${CPU[loop]}")"
echo "   ratio xargs / shell loop:   wall $(ratio "${WALL[xargs]}" "${WALL[loop]}"), processor $(ratio "${CPU[xargs]}" "${CPU[loop]}")"
