#!/usr/bin/env bash
# Start to window: from the exec of the program to its main window mapped on a virtual X display
# (Xvfb), taken from the MapNotify event by a small helper (bench/WaitForMap.c) that starts the
# program itself, so the clock starts just before the exec. The home is a used one: a first start
# writes the settings (and ends as a stop request ends it, saving them), then RUNS starts are
# timed, each ended the same way. Prints each start and the median.
#
#   bench/start-to-window.sh [RUNS=10] [SHOT.png]    (QUORELL_BUILD=DIR for another build folder)
#
# SHOT.png: a picture of the screen with the window, taken after the last start has settled.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs="${1:-10}"
# QUORELL_PROGRAM: another program of the application folder to time (a copy of an older build).
program="$app/${QUORELL_PROGRAM:-quorell}"
shot="${2:-}"

# The program's own instance socket, so that a window running elsewhere on this machine never
# receives these starts.
export XDG_RUNTIME_DIR="$work/run" XDG_CACHE_HOME="$work/cache"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

helper="$work/wait-for-map"
cc -O2 -o "$helper" "$(dirname "${BASH_SOURCE[0]}")/WaitForMap.c" $(pkg-config --cflags --libs xcb zlib)

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 30 display <"$work/display"
export DISPLAY=":$display"

"$helper" "$program" >/dev/null # the first start: settings, caches
times=()
echo "machine: $(machine)"
printf '   %-5s %10s %14s\n' start "wall ms" "processor ms"
for ((i = 1; i <= runs; i++)); do
  if ((i == runs)) && [ -n "$shot" ]; then
    ms=$("$helper" --shot "$shot" "$program")
  else
    ms=$("$helper" "$program")
  fi
  times+=("$ms")
  printf '   %-5s %10s %14s\n' "$i" ${ms}
done
# median COLUMN LABEL
median() {
  printf '%s\n' "${times[@]}" | awk -v c="$1" '{ print $c }' | sort -n | awk -v label="$2" '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "   %-10s median %.1f ms, min %.1f, max %.1f (%d starts)\n", label, m, v[1], v[NR], NR
    }'
}
median 1 wall
median 2 processor
echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
