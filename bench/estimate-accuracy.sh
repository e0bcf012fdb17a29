#!/usr/bin/env bash
# How near the size estimates come to the real outputs: generated clips of 20 s with sine sound
# (a moving test pattern in 1280x720, a zooming fractal in 854x480, the test pattern with grain
# in 854x480), each estimated with `quorell-cli --estimate` and then converted for real with
# catalogue profiles, bitrate-driven and constant quality. Prints one line per clip and profile:
# the estimate's basis, the estimated and the real size and the error in percent. Goals: within
# 10 % for bitrate-driven profiles, within 20 % for sampled ones.
#
#   bench/estimate-accuracy.sh [SECONDS=20]      (QUORELL_BUILD=DIR for another build folder)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
seconds="${1:-20}"

# FORMAT|PROFILE pairs of the catalogue, optionally with |--no-copy (the video of the clips is
# lean enough to be copied by the constant quality H.264 profiles: encoded, they are sampled).
profiles=(
  "MP4|HD 720p"
  "MP4|SD 480p"
  "AVI Xvid|SD 480p"
  "WebM|SD 480p"
  "MPEG-2|Original size"
  "MPEG-TS|SD 480p"
  "MP3|128 kbps"
  "MP4|Original size"
  "MKV|Original size"
  "MP4|Original size|--no-copy"
  "MKV|Original size|--no-copy"
  "MP4 H.265|Original size"
  "FLAC|Original quality"
)
clips=(
  "pattern-720p|testsrc2=size=1280x720:rate=25"
  "fractal-480p|mandelbrot=size=854x480:rate=25"
  "grain-480p|testsrc2=size=854x480:rate=25,noise=alls=12:allf=t"
)

machine
for clip in "${clips[@]}"; do
  name="${clip%%|*}"
  "$ffmpeg" -v error -y -f lavfi -t "$seconds" -i "${clip#*|}" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -ac 2 \
    -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest \
    "$work/$name.mkv"
done

printf '%-14s %-40s %-8s %12s %12s %8s\n' clip profile basis estimate real error
for clip in "${clips[@]}"; do
  name="${clip%%|*}"
  for pair in "${profiles[@]}"; do
    format="${pair%%|*}"
    profile="${pair#*|}"
    extra=()
    label="$format / $profile"
    if [[ "$profile" == *"|"* ]]; then
      extra=("${profile#*|}")
      profile="${profile%%|*}"
      label="$format / $profile ${extra[0]}"
    fi
    line=$("$cli" --estimate --format "$format" --profile "$profile" "${extra[@]}" \
      "$work/$name.mkv" | head -1)
    basis=$(echo "$line" | sed -n 's/.*(\([a-z]*\))$/\1/p')
    estimate=$(echo "$line" | awk '{
      for (i = 1; i <= NF; i++) if ($i == "≈") { v = $(i + 1); u = $(i + 2) }
      f = u == "KB" ? 1e3 : u == "MB" ? 1e6 : u == "GB" ? 1e9 : 1
      printf "%d", v * f }')
    rm -rf "${work:?}/out"
    mkdir -p "$work/out"
    if ! "$cli" --format "$format" --profile "$profile" "${extra[@]}" --output "$work/out" \
      "$work/$name.mkv" \
      >/dev/null 2>&1; then
      printf '%-14s %-40s %-8s %12s %12s %8s\n' "$name" "$label" "$basis" \
        "${estimate:-?}" failed -
      continue
    fi
    real=$(find "$work/out" -type f -printf '%s\n' | head -1)
    error=$(awk -v e="${estimate:-0}" -v r="$real" 'BEGIN { printf "%+.1f", (e - r) * 100 / r }')
    printf '%-14s %-40s %-8s %12s %12s %7s%%\n' "$name" "$label" "$basis" \
      "${estimate:-?}" "$real" "$error"
  done
done
