#!/usr/bin/env bash
# The program against what a user would run instead, on the same input and at the same quality
# class (H.264 at the veryfast preset, constant quality 22, AAC, in MP4):
#  1. one job of a 20 s 1280x720 clip with stereo sound through the headless converter (the
#     window's engine), against the bare encoder command of that conversion;
#  2. 20 short jobs with 2 workers, against xargs -P2 running the same encoder commands;
#  3. the 20 s job against HandBrakeCLI (Debian package handbrake-cli) where it is installed.
# Wall times are the best of REPEATS runs.
#
#   bench/vs-alternatives.sh [REPEATS=3]      (QUORELL_BUILD=DIR for another build folder)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
repeats="${1:-3}"
options="-c:v libx264 -preset veryfast -crf 22 -c:a aac -b:a 160k"

"$ffmpeg" -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=440:duration=20" -f lavfi -i "sine=frequency=660:duration=20" \
  -filter_complex "[1:a][2:a]amerge=inputs=2[a]" -map 0:v -map "[a]" \
  -c:v mpeg4 -q:v 3 -c:a pcm_s16le "$work/long.mkv"
mkdir -p "$work/short"
for i in $(seq -w 1 20); do
  "$ffmpeg" -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=2" \
    -f lavfi -i "sine=duration=2" -ac 2 -c:v mpeg4 -q:v 3 -c:a pcm_s16le "$work/short/clip$i.mkv"
done
echo "machine: $(machine)"

# 1. One job. The program runs two encoder commands per job: the information query (when the file
# is added) and the conversion; the output check needs no third when the encoder's report proves
# the file whole. Compared with those two commands, and with the conversion command alone.
bare_one() {
  # shellcheck disable=SC2086
  "$ffmpeg" -i "$work/long.mkv" -y -v error $options "$work/bare.mp4"
}
bare_same() {
  "$ffmpeg" -i "$work/long.mkv" 2>/dev/null || true
  bare_one
}
program_one() {
  rm -rf "$work/one"
  "$cli" --raw-options "$options" --extension .mp4 --output "$work/one" "$work/long.mkv" >/dev/null
}
race "$repeats" bare bare_one same bare_same one program_one
echo
echo "1. one 20 s 1280x720 job"
line "the conversion command alone:" bare
line "query + conversion commands:" same
line "quorell-cli --raw-options:" one
echo "   ratio to the same commands:    wall $(ratio "${WALL[one]}" "${WALL[same]}"), processor $(ratio "${CPU[one]}" "${CPU[same]}")"
echo "   ratio to the conversion alone: wall $(ratio "${WALL[one]}" "${WALL[bare]}"), processor $(ratio "${CPU[one]}" "${CPU[bare]}")"
echo "   above the conversion alone:    $(awk -v a="${WALL[one]}" -v b="${WALL[bare]}" 'BEGIN { printf "%.0f", (a - b) * 1000 }') ms wall, $(awk -v a="${CPU[one]}" -v b="${CPU[bare]}" 'BEGIN { printf "%.0f", (a - b) * 1000 }') ms processor"

# 2. Twenty short jobs, two at a time: xargs -P2 of the same two commands per file, and of the
# conversion commands alone.
xargs_jobs() {
  rm -rf "$work/x" && mkdir -p "$work/x"
  # shellcheck disable=SC2016
  printf '%s\n' "$work"/short/*.mkv | xargs -P2 -I{} sh -c \
    '"$0" -i "$1" 2>/dev/null; "$0" -i "$1" -y -v error $2 "$3/$(basename "$1" .mkv).mp4"' \
    "$ffmpeg" {} "$options" "$work/x"
}
xargs_conversions() {
  rm -rf "$work/x" && mkdir -p "$work/x"
  # shellcheck disable=SC2016
  printf '%s\n' "$work"/short/*.mkv | xargs -P2 -I{} sh -c \
    '"$0" -i "$1" -y -v error $2 "$3/$(basename "$1" .mkv).mp4"' "$ffmpeg" {} "$options" "$work/x"
}
program_jobs() {
  rm -rf "$work/p"
  "$cli" --raw-options "$options" --extension .mp4 --threads 2 --output "$work/p" \
    "$work"/short/*.mkv >/dev/null
}
race "$repeats" conversions xargs_conversions xsame xargs_jobs jobs program_jobs
echo
echo "2. 20 jobs of 2 s 640x360, 2 at a time"
line "xargs -P2, conversions alone:" conversions
line "xargs -P2, query + conversion:" xsame
line "quorell-cli --threads 2:" jobs
echo "   ($(ls "$work/x" | wc -l) and $(ls "$work/p" | wc -l) files)"
echo "   ratio to the same commands:    wall $(ratio "${WALL[jobs]}" "${WALL[xsame]}"), processor $(ratio "${CPU[jobs]}" "${CPU[xsame]}")"
echo "   ratio to the conversions:      wall $(ratio "${WALL[jobs]}" "${WALL[conversions]}"), processor $(ratio "${CPU[jobs]}" "${CPU[conversions]}")"

# 3. Against HandBrakeCLI.
echo
echo "3. the 20 s job against HandBrakeCLI"
if ! command -v HandBrakeCLI >/dev/null; then
  echo "   skipped: HandBrakeCLI is not installed (Debian package handbrake-cli)"
  exit 0
fi
handbrake() {
  HandBrakeCLI -i "$work/long.mkv" -o "$work/hb.mp4" -f av_mp4 -e x264 --encoder-preset veryfast \
    -q 22 -E av_aac -B 160 --mixdown stereo >/dev/null 2>&1
}
race "$repeats" hb handbrake one program_one
line "HandBrakeCLI:" hb
line "quorell-cli --raw-options:" one
echo "   output sizes: HandBrakeCLI $(stat -c %s "$work/hb.mp4") bytes, quorell $(stat -c %s "$work/one/long.mp4") bytes"
echo "   ratio quorell / HandBrakeCLI:  wall $(ratio "${WALL[one]}" "${WALL[hb]}"), processor $(ratio "${CPU[one]}" "${CPU[hb]}")"
