#!/usr/bin/env bash
# Fuzzes each target for N minutes, one after the other, in one process each.
#
#   scripts/fuzz.sh [MINUTES] [TARGET...]     (default 5 minutes, every target)
#
# Targets are the names of tests/fuzz/corpus/*. The corpus there is only read: new inputs go to a
# scratch folder (QUORELL_FUZZ_SCRATCH, default build-fuzz/scratch/<target>/) and crashing inputs
# to build-fuzz/crashes/<target>/. Once the fault is fixed, add the crashing input to the corpus.
# The last lines of each run give the executions per second (stat::average_exec_per_sec).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fuzz-tree.sh"

minutes="${1:-5}"
shift || true
targets=("$@")
corpus_root="$QUORELL_ROOT/tests/fuzz/corpus"
if ((${#targets[@]} == 0)); then
  for dir in "$corpus_root"/*/; do targets+=("$(basename "$dir")"); done
fi

quorell_fuzz_build
scratch_root="${QUORELL_FUZZ_SCRATCH:-$QUORELL_FUZZ_BUILD/scratch}"
status=0
for target in "${targets[@]}"; do
  program="$QUORELL_FUZZ_BUILD/fuzz/fuzz_$target"
  if [ ! -x "$program" ]; then
    echo "No fuzz target $target" >&2
    exit 2
  fi
  mkdir -p "$scratch_root/$target" "$QUORELL_FUZZ_BUILD/crashes/$target"
  dict=()
  if [ -f "$QUORELL_ROOT/tests/fuzz/$target.dict" ]; then dict=(-dict="$QUORELL_ROOT/tests/fuzz/$target.dict"); fi
  echo "== $target: $minutes min"
  if ! "$program" -max_total_time=$((minutes * 60)) -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$QUORELL_FUZZ_BUILD/crashes/$target/" "${dict[@]}" \
    "$scratch_root/$target" "$corpus_root/$target" 2>&1 |
    grep -v -e '^#[0-9]*	\(NEW\|REDUCE\|pulse\)' ; then
    status=1
  fi
done
exit $status
