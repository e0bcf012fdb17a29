#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Then builds the fast tests (label `fast`,
# the fuzz targets' corpus replays among them) again with the address and undefined-behaviour
# sanitizers, in build-asan/, and runs them there (QUORELL_SKIP_SANITIZER=1 leaves that stage out).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
(cd "$QUORELL_BUILD" && ctest --output-on-failure -j "$QUORELL_JOBS" --timeout 600)

if [ "${QUORELL_SKIP_SANITIZER:-}" != 1 ]; then
  QUORELL_ASAN_BUILD="${QUORELL_ASAN_BUILD:-$QUORELL_ROOT/build-asan}"
  echo "Sanitizer build: the fast tests"
  # Unoptimised: the sanitizer build compiles in about half the time, and these tests are quick.
  quorell_build "$QUORELL_ASAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DQUORELL_SANITIZE=ON -DQUORELL_BUILD_BENCH=OFF -- \
    --target quorell_fast_tests
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  (cd "$QUORELL_ASAN_BUILD" && ctest -L fast --output-on-failure -j "$QUORELL_JOBS" --timeout 600)
fi
