#!/usr/bin/env bash
# The fixed cost of a headless job: one 10 s 1280x720 clip with stereo sound converted by
# quorell-cli's raw form against the bare encoder command with the same options, in pairs (the
# order turns each round, so a machine that others share disturbs both alike). Prints each round
# and the medians of the differences, wall and processor time (user + system, children included).
#
#   bench/fixed-cost.sh [ROUNDS=9]      (QUORELL_BUILD=DIR for another build folder)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rounds="${1:-9}"
options="-c:v libx264 -preset veryfast -crf 22 -c:a aac -b:a 160k"
"$ffmpeg" -v error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:duration=10 -ac 2 -c:v libx264 -preset ultrafast -c:a flac \
  "$work/clip.mkv"

# timed COMMAND...: "WALL_MS CPU_MS" of the command.
timed() {
  local times
  times=$({ TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$times"
}
bare() {
  # shellcheck disable=SC2086 # the options are words
  timed "$ffmpeg" -i "$work/clip.mkv" -y -v error $options "$work/bare.mp4"
}
program() {
  rm -rf "$work/out"
  timed "$cli" --raw-options "$options" --extension .mp4 --output "$work/out" "$work/clip.mkv"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

declare -a walls extra_wall extra_cpu
for ((r = 0; r < rounds; r++)); do
  if ((r % 2)); then
    read -r pw pc < <(program)
    read -r bw bc < <(bare)
  else
    read -r bw bc < <(bare)
    read -r pw pc < <(program)
  fi
  walls+=("$bw")
  extra_wall+=($((pw - bw)))
  extra_cpu+=($((pc - bc)))
  echo "round $r: bare ${bw} ms (${bc} ms cpu), program +$((pw - bw)) ms (+$((pc - bc)) ms cpu)"
done
echo "median: bare $(median "${walls[@]}") ms; program +$(median "${extra_wall[@]}") ms wall," \
  "+$(median "${extra_cpu[@]}") ms cpu; load $(cut -d' ' -f1-3 /proc/loadavg)"
