#!/usr/bin/env bash
# Builds the Release benchmark tree and runs every benchmark program. Arguments are passed
# to each program, e.g. scripts/bench.sh --benchmark_repetitions=30.
# Run on a quiet machine: the ratios the programs print compare runs made side by side, but
# a build running at the same time still widens their spread.
# Each measurement of a goal leaves its figure in the results folder; the run ends with the
# table of goals (bench/goals.txt), and with status 1 when a measurement failed.
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QUELLIX_BENCH_DIR:-$source_dir/build-bench}"

"$source_dir/scripts/install-deps.sh"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUELLIX_BENCHMARKS=ON -DQUELLIX_TESTS=OFF
cmake --build "$build_dir" -j"$(nproc)" --target Tolvane minimal_qt minimal_console

results_dir="$build_dir/bench-results"
rm -rf "$results_dir"
mkdir -p "$results_dir"
export QUELLIX_BENCH_RESULTS="$results_dir"

status=0
# One benchmark that no longer builds must not hide the others' figures, nor leave an old
# build of itself to be run: each is built on its own, and one that fails is reported.
programs=() unbuilt=()
for source in "$source_dir"/bench/bench_*.cpp; do
  name=$(basename "$source" .cpp)
  if cmake --build "$build_dir" -j"$(nproc)" --target "$name"; then
    programs+=("$build_dir/bench/$name")
  else
    echo "=== $name did not build" >&2
    unbuilt+=("$name")
    status=1
  fi
done
for program in "${programs[@]}"; do
  # The figures are only as quiet as the machine: say how busy it was.
  echo "=== $(basename "$program"), load: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$(basename "$program")" = bench_startup ]; then
    # The start into the tray needs a desktop with a tray: a private one.
    bash "$source_dir/tests/desktop/session.sh" "$program" "$@" || status=1
  else
    "$program" "$@" || status=1
  fi
done
# The idle program next to a minimal one, on a private X desktop, a minute each way.
echo "=== idle_tray.sh, load: $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$source_dir/bench/idle_tray.sh" "$build_dir/src/Tolvane" "$build_dir/bench/minimal_qt" \
     "${QUELLIX_IDLE_SECONDS:-60}" || status=1
# The window coming forward from the tray, a few fresh starts on a private X desktop.
echo "=== first_paint.sh, load: $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$source_dir/bench/first_paint.sh" "$build_dir/src/Tolvane" "${QUELLIX_PAINT_REPETITIONS:-5}" || status=1
# A free run beside a program that keeps its working set warm, in a memory cgroup of its own
# (root only; it says why it skips elsewhere).
echo "=== pressure.sh, load: $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$source_dir/bench/pressure.sh" "$build_dir/src/Tolvane" "${QUELLIX_PRESSURE_RUNS:-3}" || status=1
echo "=== goals, load: $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$source_dir/bench/goal_table.sh" "$results_dir" || status=1
[ ${#unbuilt[@]} -eq 0 ] || echo "Benchmarks that did not build: ${unbuilt[*]}"
exit $status
