#!/usr/bin/env bash
# Configures and builds the fuzz targets in their own tree (default build-fuzz/): clang, no
# optimisation, the address and undefined-behaviour sanitizers and the fuzzer's coverage, and only
# the libraries the targets link. Sourced by test.sh and scripts/fuzz.sh.
set -euo pipefail

QUORELL_ROOT="${QUORELL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
QUORELL_FUZZ_BUILD="${QUORELL_FUZZ_BUILD:-$QUORELL_ROOT/build-fuzz}"

quorell_fuzz_build() {
  cmake -S "$QUORELL_ROOT" -B "$QUORELL_FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORELL_SANITIZE=ON -DQUORELL_BUILD_FUZZ=ON -DQUORELL_BUILD_TESTS=OFF -DQUORELL_BUILD_BENCH=OFF \
    -DQUORELL_WERROR="${QUORELL_WERROR:-OFF}" >/dev/null
  cmake --build "$QUORELL_FUZZ_BUILD" -j "${QUORELL_JOBS:-$(nproc)}" --target quorell_fuzz_targets |
    { grep -v -e '^ninja: no work to do\.$' -e 'Re-checking globbed directories\.\.\.$' || true; }
}
