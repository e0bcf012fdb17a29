# Shared by the benchmark scripts: the application folder, a scratch folder with its own settings
# home, and timing without anything beyond the base system (no bc).
# shellcheck shell=bash
set -euo pipefail
build="${QUORELL_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
app="$(cd "$build/app" && pwd)"
cli="$app/quorell-cli"
ffmpeg="$app/ffmpeg"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" HOME="$work"

now_ns() { date +%s%N; }
# seconds FROM_NS TO_NS
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
# ratio A B: A / B with three decimals
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# race REPEATS NAME FUNCTION [NAME FUNCTION...]: runs the functions in turn, REPEATS rounds, and
# keeps for each NAME the shortest wall time in WALL[NAME] and the shortest processor time (user +
# system, children included) in CPU[NAME], in seconds. The rounds interleave the contenders, so a
# machine that others share disturbs them alike; the processor time hardly depends on that load.
declare -A WALL CPU
race() {
  local repeats="$1" name fn times wall cpu
  shift
  for ((round = 0; round < repeats; round++)); do
    for ((k = 1; k < $#; k += 2)); do
      name="${!k}"
      fn="${*:k+1:1}"
      times=$({ TIMEFORMAT='%R %U %S'; time "$fn" >/dev/null 2>&1; } 2>&1)
      wall=$(echo "$times" | awk '{ printf "%.3f", $1 }')
      cpu=$(echo "$times" | awk '{ printf "%.3f", $2 + $3 }')
      if [ -z "${WALL[$name]:-}" ] || awk -v t="$wall" -v b="${WALL[$name]}" 'BEGIN { exit !(t < b) }'; then
        WALL[$name]="$wall"
      fi
      if [ -z "${CPU[$name]:-}" ] || awk -v t="$cpu" -v b="${CPU[$name]}" 'BEGIN { exit !(t < b) }'; then
        CPU[$name]="$cpu"
      fi
    done
  done
}
# line LABEL NAME: "LABEL  wall s, processor s"
line() { printf '   %-32s %8.3f s wall, %8.3f s processor\n' "$1" "${WALL[$2]}" "${CPU[$2]}"; }
machine() { echo "$(nproc) cores, $(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg)"; }
