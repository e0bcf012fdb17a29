#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Sourced by run.sh and test.sh.
set -euo pipefail

QUORELL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUORELL_BUILD="${QUORELL_BUILD:-$QUORELL_ROOT/build}"
# OFF leaves the fast test programs out of build/ (the test command runs them in its sanitizer tree).
QUORELL_FAST_TESTS="${QUORELL_FAST_TESTS:-ON}"

# quorell_time STEP: in CI, prints how long the step since the previous call (or the start) took.
QUORELL_STEP_START=$SECONDS
quorell_time() {
  if [ "${CI:-}" = true ]; then echo "Time: $1 $((SECONDS - QUORELL_STEP_START)) s"; fi
  QUORELL_STEP_START=$SECONDS
}

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libxml2-dev libxml2-utils zlib1g-dev libgcrypt20-dev nettle-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg clang-format parallel
  clang libclang-rt-dev lld
  xvfb xauth
  desktop-file-utils appstream librsvg2-bin dbus-daemon
  qt6-translations-l10n fonts-wqy-microhei groff-base
  dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
quorell_time packages

QUORELL_JOBS="$(nproc 2>/dev/null || echo 2)"
# Warnings are errors in CI, and debug information is line tables only (a quicker build).
QUORELL_WERROR=OFF
QUORELL_LINE_TABLES=OFF
if [ "${CI:-}" = true ]; then
  QUORELL_WERROR=ON
  QUORELL_LINE_TABLES=ON
fi

# quorell_build DIR [CMAKE OPTIONS...] -- [BUILD OPTIONS...]: configures and builds quietly. The
# build's own lines are shown only when there is work to do; errors always are.
quorell_build() {
  local dir="$1"
  shift
  local configure=()
  while (($#)) && [ "$1" != -- ]; do
    configure+=("$1")
    shift
  done
  if (($#)); then shift; fi
  cmake -S "$QUORELL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORELL_WERROR="$QUORELL_WERROR" -DQUORELL_LINE_TABLES="$QUORELL_LINE_TABLES" \
    "${configure[@]}" >/dev/null
  cmake --build "$dir" -j "$QUORELL_JOBS" "$@" | { grep -v -e '^ninja: no work to do\.$' -e 'Re-checking globbed directories\.\.\.$' || true; }
}

quorell_build "$QUORELL_BUILD" -DQUORELL_FAST_TESTS="$QUORELL_FAST_TESTS"
