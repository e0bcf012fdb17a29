#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the given arguments.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set): run 'xvfb-run ./run.sh', or convert without a window with $QUORELL_BUILD/app/quorell-cli." >&2
  exit 1
fi
exec "$QUORELL_BUILD/app/quorell" "$@"
