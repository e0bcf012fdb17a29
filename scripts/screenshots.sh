#!/usr/bin/env bash
# Renews the pictures of the user guide: runs the window on a virtual display (xvfb-run) with a
# throwaway home, settings and data folder, queues clips made here with ffmpeg, and takes
# screenshots while xdotool drives the window.
#
#   scripts/screenshots.sh                 the guide's set in English, into docs/images/, and the
#                                          main window in every language, into
#                                          docs/images/languages/main-KEY.png
#   scripts/screenshots.sh --language KEY [--out DIR] [--main-only]
#
# KEY is a language file's key (English, German, ...). The guide's set: the empty window, the
# job list, its menu, the options dialog, the format menu, the format filter, the pages of the new
# format wizard, a run and its end. --main-only takes just the main window with its job list, as
# DIR/main-KEY.png. Needs a built tree (QUORELL_BUILD, default build/), xvfb-run, xdotool,
# ImageMagick, ffmpeg, and a font with Chinese letters for the Chinese window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORELL_BUILD:-$root/build}"
app="$build/app/quorell"
language=
out=
main_only=0
while (($#)); do
  case "$1" in
    --language) language="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --main-only) main_only=1; shift ;;
    --inside) break ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

# ---- inside the virtual display ----------------------------------------------------------------
if [ "${1:-}" = --inside ]; then
  app="$SHOT_APP" work="$SHOT_WORK" language="$SHOT_LANGUAGE" out="$SHOT_OUT" main_only="$SHOT_MAIN_ONLY"
  pause() { sleep "${1:-1}"; }
  # The topmost visible window of the program other than the main window (dialogs come last).
  top_window() {
    xdotool search --onlyvisible --class quorell 2>/dev/null | grep -vx "$main" | sort -n | tail -1
  }
  small() { # FROM TO: a palette picture, a third of the size and the same look
    convert "$1" -strip -dither None -colors 256 "PNG8:$2"
    echo "$2"
  }
  shot_screen() { # NAME: the whole screen cut to what is drawn (window plus menus)
    import -window root -trim +repage "$work/shot.png"
    small "$work/shot.png" "$out/$1.png"
  }
  shot_window() { # NAME [WINDOW]: one window; the screen when no window is found
    local id="${2:-$(top_window)}"
    if [ -z "$id" ]; then
      echo "no window for $1; the whole screen instead" >&2
      shot_screen "$1"
      return
    fi
    import -window "$id" "$work/shot.png"
    small "$work/shot.png" "$out/$1.png"
  }
  # A second start hands its switches to the running window (the instance protocol).
  remote() { "$app" "$@" >/dev/null 2>&1 || true; }

  "$app" >"$work/quorell.log" 2>&1 &
  pid=$!
  main="$(xdotool search --sync --onlyvisible --class quorell | head -1)"
  xdotool windowmove "$main" 0 0
  pause 2
  # The format pictures sit a fixed distance above the window's bottom edge.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  format_y=$((HEIGHT - 110))

  if ((main_only == 0)); then
    shot_window main-empty "$main"
  fi
  for clip in "$work"/clips/*.mp4; do remote "-url:$clip"; done
  pause 2
  xdotool mousemove --window "$main" 120 95 click 1
  pause 1
  shot_window "$([ "$main_only" = 1 ] && echo "main-$language" || echo main-jobs)" "$main"

  if ((main_only == 0)); then
    # The job list's menu.
    xdotool mousemove --window "$main" 120 95 click 3
    pause 1
    shot_screen jobs-menu
    xdotool key Escape
    pause 0.5

    # Options (Ctrl+P).
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
    xdotool key ctrl+p
    pause 1.5
    shot_window options
    xdotool key Escape
    pause 1

    # The format menu, then the format filter from it.
    xdotool mousemove --window "$main" 50 "$format_y" click 3
    pause 1
    shot_screen format-menu
    xdotool key Down Down Down Return
    pause 1.5
    shot_window filter
    xdotool key Escape
    pause 1

    # The new format wizard: its first pages.
    xdotool mousemove --window "$main" 50 "$format_y" click 3
    pause 1
    xdotool key Down Down Down Down Return
    pause 1.5
    wizard="$(top_window)"
    shot_window wizard-1 "$wizard"
    xdotool key Return # the default button: Next
    pause 1
    shot_window wizard-2 "$wizard"
    # A format name, then a profile name, then the pages of values and of defaults.
    xdotool type --delay 20 "Web clip"
    xdotool key Return
    pause 1
    shot_window wizard-3 "$wizard"
    xdotool type --delay 20 "720p"
    for page in 4 5; do
      xdotool key Return
      pause 1
      shot_window "wizard-$page" "$wizard"
    done
    xdotool key Escape
    pause 1
    xdotool key Return # yes, close it
    pause 1

    # A run: two conversions at once, then the end.
    xdotool windowfocus "$main" 2>/dev/null || true
    remote -start
    pause 4
    shot_window converting "$main"
    for _ in $(seq 60); do
      pgrep -P "$pid" >/dev/null || break
      pause 1
    done
    pause 1.5
    shot_screen converted
  fi

  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

# ---- outside: the throwaway folders, the clips, the virtual display -------------------------------
for tool in xvfb-run xdotool convert import ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x "$app" ] || { echo "no program at $app; build first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clips"

# Clips with picture and sound, long enough that a run can be caught half way.
n=0
for clip in "testsrc2=size=1280x720:rate=25:duration=10 holiday" \
            "smptebars=size=640x480:rate=25:duration=8 interview" \
            "rgbtestsrc=size=640x360:rate=25:duration=6 colours" \
            "testsrc=size=320x240:rate=25:duration=4 test-card"; do
  n=$((n + 1))
  set -- $clip
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$1" -f lavfi -i "sine=frequency=$((220 * n)):duration=10" \
    -shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/clips/$n-$2.mp4"
done

# shoot KEY DIR MAIN_ONLY: one run of the window in the language KEY, from fresh settings.
shoot() {
  local key="$1" folder="$2" only="$3"
  [ -f "$build/app/Lang/$key.xml" ] || { echo "no language file $key.xml" >&2; return 1; }
  mkdir -p "$folder"
  folder="$(cd "$folder" && pwd)"
  rm -rf "$work/home" "$work/config" "$work/data" "$work/run" "$work/cache"
  (
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
    export XDG_RUNTIME_DIR="$work/run" XDG_CACHE_HOME="$work/cache"
    mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME/Quorell" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The language, two conversions at a time, the window's place and size, under the key the
    # shipped product information names (company, then product).
    cat >"$XDG_CONFIG_HOME/Quorell/registry.reg" <<EOF
Quorell Registry 1

[Software]

[Software\\Quorell Software]

[Software\\Quorell Software\\Quorell]
"Language"="$key"
"OutputFolder"="~/Videos/Converted"
"ConverterThreads"=dword:00000002
"FormLeft"=dword:00000000
"FormTop"=dword:00000000
"FormWidth"=dword:000002f8
"FormHeight"=dword:00000208
EOF
    export SHOT_APP="$app" SHOT_WORK="$work" SHOT_LANGUAGE="$key" SHOT_OUT="$folder"
    export SHOT_MAIN_ONLY="$only"
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside
  )
}

if [ -n "$language" ]; then
  shoot "$language" "${out:-$root/docs/images}" "$main_only"
else
  shoot English "$root/docs/images" 0
  for file in "$build"/app/Lang/*.xml; do
    shoot "$(basename "$file" .xml)" "$root/docs/images/languages" 1
  done
fi
