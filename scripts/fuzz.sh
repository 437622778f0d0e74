#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a tree of their own and runs them.
#
#   scripts/fuzz.sh SECONDS [TARGET...]
#                                fuzz each target (all by default) for SECONDS, one after another;
#                                inputs that add coverage go to build-fuzz/corpus/<target>,
#                                crashing inputs to build-fuzz/crashes/<target>
#   scripts/fuzz.sh --replay     run each target once over every input of fuzz/corpus/<target>
#                                (what CI does: seconds in all)
#
# A crash found while fuzzing does not end the campaign: the target starts again for the rest
# of its time. Each input that crashed belongs in fuzz/corpus/<target>/ once it is mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUELLIX_FUZZ_DIR:-$root/build-fuzz}"
mode=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...] | --replay}

bash "$root/scripts/install-fuzz-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLIX_FUZZ=ON -DQUELLIX_SANITIZE=ON -DQUELLIX_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "${QUELLIX_JOBS:-$(nproc)}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=("${@:2}")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

if [ "$mode" = --replay ]; then
  for target in "${targets[@]}"; do
    inputs=("$root/fuzz/corpus/$target"/*)
    echo "=== $target: ${#inputs[@]} inputs"
    log="$build/replay-$target.log"
    if ! "$build/fuzz/fuzz_$target" "${inputs[@]}" >"$log" 2>&1; then
      cat "$log" >&2
      echo "$target failed on its corpus" >&2
      exit 1
    fi
  done
  exit 0
fi

[[ "$mode" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh SECONDS [TARGET...] | --replay" >&2; exit 2; }
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  executions=0
  end=$((SECONDS + mode))
  while [ $SECONDS -lt $end ]; do
    log="$build/fuzz-$target.log"
    status=0
    "$build/fuzz/fuzz_$target" -max_total_time=$((end - SECONDS)) -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    if [ -z "$runs" ]; then
      runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
    fi
    executions=$((executions + ${runs:-0}))
    [ "$status" -eq 0 ] && break
    cat "$log" >>"$build/crashes-$target.log"
  done
  found=$(find "$crashes" -type f | wc -l)
  summary+=("$target: $executions inputs tried, $found crashing inputs in $crashes")
  echo "=== ${summary[-1]}"
done
printf '%s\n' "${summary[@]}"
