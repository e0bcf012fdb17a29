#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, each in one of three trees:
# - build/, optimised: the test programs that run the encoder for long or the real headless
#   converter, the catalogue check (all profiles through the encoder) and the install check;
# - build-asan/, with the address and undefined-behaviour sanitizers: the fast tests (label `fast`,
#   the fuzz targets' corpus replays among them);
# - build-tsan/, with the thread sanitizer: the engine's and the job list's tests (label
#   `threads`), whose workers run on threads of their own.
# QUORELL_SKIP_SANITIZER=1 leaves the two sanitizer trees out; build/ then builds and runs every test.
# QUORELL_SKIP_TSAN=1 leaves out only the thread-sanitizer tree.
# QUORELL_SANITIZER_CXX=clang++ builds both sanitizer trees with that compiler (a test file compiles
# in about two thirds of the time gcc takes there); by default they use the project's compiler.
set -euo pipefail
QUORELL_FAST_TESTS=OFF
if [ "${QUORELL_SKIP_SANITIZER:-}" = 1 ]; then
  QUORELL_FAST_TESTS=ON
fi
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
quorell_time build
# The catalogue check is by far the longest test: it starts first (its COST) and the others share
# the second slot.
if [ "$QUORELL_FAST_TESTS" = ON ]; then
  (cd "$QUORELL_BUILD" && ctest --output-on-failure -j "$QUORELL_JOBS" --timeout 600)
else
  (cd "$QUORELL_BUILD" && ctest -LE fast --output-on-failure -j "$QUORELL_JOBS" --timeout 600)
fi
quorell_time ctest

# sanitizer_stage DIR SANITIZE TARGET LABEL STEP: builds TARGET unoptimised with the sanitizers in
# DIR and runs the tests labelled LABEL there; the sanitizers' options come from the environment.
# Unoptimised: a sanitizer build compiles in about half the time, and these tests are quick.
sanitizer_stage() {
  local dir="$1" sanitize="$2" target="$3" label="$4" step="$5"
  local compiler=()
  if [ -n "${QUORELL_SANITIZER_CXX:-}" ]; then compiler=(-DCMAKE_CXX_COMPILER="$QUORELL_SANITIZER_CXX"); fi
  quorell_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DQUORELL_SANITIZE="$sanitize" -DQUORELL_BUILD_BENCH=OFF \
    "${compiler[@]}" -- --target "$target"
  quorell_time "$step-build"
  (cd "$dir" && ctest -L "$label" --output-on-failure -j "$QUORELL_JOBS" --timeout 600)
  quorell_time "$step-run"
}

if [ "${QUORELL_SKIP_SANITIZER:-}" != 1 ]; then
  echo "Sanitizer build: the fast tests"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    sanitizer_stage "${QUORELL_ASAN_BUILD:-$QUORELL_ROOT/build-asan}" ON quorell_fast_tests fast asan
fi

if [ "${QUORELL_SKIP_SANITIZER:-}" != 1 ] && [ "${QUORELL_SKIP_TSAN:-}" != 1 ]; then
  echo "Thread-sanitizer build: the engine's and the job list's tests"
  # The suppressions cover only reports inside Qt's and GLib's own code, which is built without
  # the sanitizer (see the file). Workers make and close their children's pipes on threads of
  # their own: io_sync=2 orders descriptor operations, so a number the system gives out again on
  # another thread is not taken for a race.
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:io_sync=2:suppressions=$QUORELL_ROOT/tests/tsan.supp}" \
    sanitizer_stage "${QUORELL_TSAN_BUILD:-$QUORELL_ROOT/build-tsan}" thread quorell_tsan_tests threads tsan
fi
