#!/usr/bin/env bash
# 20 clips of 2 s converted by the headless converter with --threads 2, against xargs -P2 running
# for each file the same encoder commands the program runs (information query, conversion, output
# check). Prints both wall times and their ratio.
#
#   bench/cli-vs-xargs.sh [BUILD_DIR] [FORMAT]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
format="${2:-MP4}"
app="$(cd "$build/app" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" HOME="$work"

mkdir -p "$work/clips"
for i in $(seq -w 1 20); do
  "$app/ffmpeg" -v error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=duration=2" -c:v mpeg4 -c:a mp3 "$work/clips/clip$i.avi"
done

# The options string the program composes for the format, read from its own debug log.
"$app/quorell-cli" --debug --format "$format" --output "$work/probe" "$work/clips/clip01.avi" \
  >/dev/null 2>"$work/debug.log"
args=$(grep -m1 ' result = -i ' "$work/debug.log" | sed 's/.* result = //')
options=$(printf '%s' "$args" | sed -E 's/^-i "[^"]*" -y -v 10 -stats //; s/ "[^"]*"$//')
ext=".${args##*.}"; ext="${ext%\"}"
echo "format $format: options '$options', extension $ext"

run_direct() {
  local in="$1" out="$2/$(basename "$1" .avi)$3"
  "$app/ffmpeg" -i "$in" 2>/dev/null || true
  # shellcheck disable=SC2086
  "$app/ffmpeg" -i "$in" -y -v 10 -stats $options "$out" 2>/dev/null
  "$app/ffmpeg" -i "$out" 2>/dev/null || true
}
export -f run_direct
export app options

mkdir -p "$work/direct" "$work/program"
start=$(date +%s.%N)
ls "$work"/clips/*.avi | xargs -P2 -I{} bash -c 'run_direct "$1" "$2" "$3"' _ {} "$work/direct" "$ext"
direct=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
"$app/quorell-cli" --format "$format" --threads 2 --output "$work/program" "$work"/clips/*.avi >/dev/null
program=$(echo "$(date +%s.%N) - $start" | bc)

echo "xargs -P2 direct commands: ${direct} s ($(ls "$work/direct" | wc -l) files)"
echo "quorell-cli --threads 2:   ${program} s ($(ls "$work/program" | wc -l) files)"
echo "ratio program / direct:    $(echo "scale=3; $program / $direct" | bc)"
