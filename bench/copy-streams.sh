#!/usr/bin/env bash
# Copying the streams that already fit: a 20 s 1280x720 H.264/AAC MP4 converted to MP4 / Original
# size, against the same job with --no-copy (median of REPEATS runs each). Goals: the copying job
# takes at most a tenth of the encoding one, its video packets are the input's (the same sizes and
# checksums in ffmpeg's framemd5 of the copied stream), and the same video with FLAC sound in
# Matroska has its video copied and only its sound encoded (the job's log says so).
#
#   bench/copy-streams.sh [REPEATS=3]      (QUORELL_BUILD=DIR for another build folder)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
repeats="${1:-3}"
format="MP4"
profile="Original size"

"$ffmpeg" -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" -ac 2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$work/clip.mp4"
"$ffmpeg" -v error -y -i "$work/clip.mp4" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -map 0:v -map 1:a -ac 2 -c:v copy -c:a flac -shortest "$work/clip.mkv"

# convert NAME INPUT [--no-copy]: one job into $work/NAME (emptied first), its log in $work/NAME-log
convert() {
  local name="$1" input="$2"
  shift 2
  rm -rf "${work:?}/$name" "${work:?}/$name-log"
  mkdir -p "$work/$name" "$work/$name-log"
  "$cli" --format "$format" --profile "$profile" --output "$work/$name" --log-dir "$work/$name-log" \
    "$@" "$input" >/dev/null
}
# median NAME ARGS...: runs `convert NAME ARGS...` REPEATS times; prints the median wall time
median() {
  local times=() start
  for ((round = 0; round < repeats; round++)); do
    start=$(now_ns)
    convert "$@"
    times+=("$(seconds "$start" "$(now_ns)")")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
# packets FILE: size and checksum of every video packet
packets() { "$ffmpeg" -v error -i "$1" -map 0:v -c copy -f framemd5 - | awk -F', *' '!/^#/ { print $5, $6 }'; }

echo "machine: $(machine)"
encoding=$(median encoded "$work/clip.mp4" --no-copy)
copying=$(median copied "$work/clip.mp4")
missed=0
echo "20 s 1280x720 H.264/AAC MP4 to $format / $profile, median of $repeats"
printf '   %-24s %8.3f s\n' "--no-copy:" "$encoding" "copying:" "$copying"
share=$(ratio "$copying" "$encoding")
echo "   copying / --no-copy: $share (goal at most 0.100)"
awk -v r="$share" 'BEGIN { exit !(r <= 0.1) }' || { echo "   MISSED: copying takes more than a tenth"; missed=1; }

output=$(find "$work/copied" -type f | head -n 1)
if [ -n "$output" ] && diff <(packets "$work/clip.mp4") <(packets "$output") >/dev/null; then
  echo "   video packets: $(packets "$output" | wc -l), identical to the input's"
else
  echo "   MISSED: the copied output's video packets differ from the input's"; missed=1
fi

convert mixed "$work/clip.mkv"
log=$(find "$work/mixed-log" -type f | head -n 1)
echo "H.264 + FLAC MKV to $format / $profile:"
grep -E '^(video|audio) (copied|encoded):' "$log" | sed 's/^/   /' || true
if grep -q '^video copied:' "$log" && grep -q '^audio encoded:' "$log"; then
  echo "   video copied, audio encoded"
else
  echo "   MISSED: the job's log does not say video copied and audio encoded"; missed=1
fi
exit "$missed"
