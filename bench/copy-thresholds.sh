#!/usr/bin/env bash
# The bits per pixel and frame that the catalogue's quality profiles (no bitrate of their own)
# give on varied pictures: the figures beside the copy thresholds in src/engine/StreamFit.cpp.
# Four seconds of each test picture at 1280x720 and 25 fps, encoded with each profile's video
# options; takes a few minutes on two cores.
#
#   bench/copy-thresholds.sh                  (QUORELL_BUILD=DIR for another build folder)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ffprobe="$(dirname "$(readlink -f "$ffmpeg")")/ffprobe"

pictures=(
  "testsrc2=size=1280x720:rate=25"
  "mandelbrot=size=1280x720:rate=25"
  "smptehdbars=size=1280x720:rate=25"
  "life=size=1280x720:rate=25:mold=10:ratio=0.5"
  "gradients=size=1280x720:rate=25:speed=0.05"
  "testsrc2=size=1280x720:rate=25,noise=alls=12:allf=t"
  "mandelbrot=size=1280x720:rate=25,noise=alls=20:allf=t"
  "cellauto=size=1280x720:rate=25:rule=30,scale=1280:720"
)
encoders=(
  "h264|-c:v libx264 -preset medium -pix_fmt yuv420p|mp4"
  "hevc|-c:v libx265 -preset fast -x265-params log-level=error -pix_fmt yuv420p|mp4"
  "av1|-c:v libsvtav1 -preset 8 -pix_fmt yuv420p|mkv"
)
for entry in "${encoders[@]}"; do
  IFS='|' read -r codec options extension <<<"$entry"
  for picture in "${pictures[@]}"; do
    # shellcheck disable=SC2086 # the options are words
    "$ffmpeg" -v error -y -f lavfi -i "$picture" -t 4 $options "$work/out.$extension" 2>/dev/null
    rate=$("$ffprobe" -v error -show_entries format=bit_rate -of csv=p=0 "$work/out.$extension")
    printf '%-5s %-58s %9.0f kb/s  %.4f bits per pixel and frame\n' "$codec" "$picture" \
      "$(echo "$rate / 1000" | bc -l)" "$(echo "$rate / (1280 * 720 * 25)" | bc -l)"
  done
done
