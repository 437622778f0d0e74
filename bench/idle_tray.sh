#!/usr/bin/env bash
# The program idle next to a minimal Qt Widgets program that reads meminfo once a second, both
# started side by side on one private X desktop (tests/desktop/session.sh) and measured over the
# same minutes: hidden in the tray (the program's processor time at most the minimal program's,
# its resident memory at most 1.15 times), then with its window shown on the Memory tab on a
# desktop without a tray (processor time at most twice).
# Usage: idle_tray.sh path/to/Tolvane path/to/minimal_qt [seconds per phase, default 60]
# Processor time is the threads' schedstat run time, over four windows of the phase, whose
# paired ratios' median is judged; utime+stime of /proc/<pid>/stat in clock ticks is shown too,
# but an idle program uses too few ticks for it to judge anything.
# With QUELLIX_BENCH_RESULTS naming a folder, the two judged figures hidden in the tray go there
# too, as tray_cpu.txt and tray_rss.txt, for scripts/bench.sh's table of goals.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --phase ]; then
  # Inside the session: $2 tray|window, $3 Tolvane, $4 minimal_qt, $5 seconds, $6 work folder.
  phase=$2 tolvane=$3 minimal=$4 seconds=$5 work=$6
  windows=4
  settle=8
  pids=()
  cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
  trap cleanup EXIT
  minimal_args=(--idle)
  [ "$phase" = window ] && minimal_args+=(--window)
  "$tolvane" 2>"$work/stderr-$phase" &
  pids+=($!)
  program=$!
  "$minimal" "${minimal_args[@]}" 2>/dev/null &
  pids+=($!)
  reference=$!
  sleep "$settle"
  for p in "$program" "$reference"; do
    kill -0 "$p" 2>/dev/null || { echo "idle_tray: a program ended early" >&2; cat "$work/stderr-$phase" >&2; exit 1; }
  done
  if [ "$phase" = tray ] && xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$' >/dev/null 2>&1; then
    echo "idle_tray: the window is shown although a tray exists" >&2; exit 1
  fi
  if [ "$phase" = window ] && ! xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$' >/dev/null 2>&1; then
    echo "idle_tray: the window is not shown" >&2; exit 1
  fi
  ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
  # Processor time in nanoseconds over all threads: the same time, finer than a tick.
  nanoseconds() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
  rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
  window_seconds=$(( seconds / windows ))
  start_p=$(ticks "$program") start_r=$(ticks "$reference")
  ns_start_p=$(nanoseconds "$program") ns_start_r=$(nanoseconds "$reference")
  prev_p=$start_p prev_r=$start_r ns_p=$ns_start_p ns_r=$ns_start_r
  for w in $(seq "$windows"); do
    sleep "$window_seconds"
    now_p=$(ticks "$program") now_r=$(ticks "$reference")
    ns_now_p=$(nanoseconds "$program") ns_now_r=$(nanoseconds "$reference")
    echo "window $w $((now_p - prev_p)) $((now_r - prev_r)) $(rss "$program") $(rss "$reference") $((ns_now_p - ns_p)) $((ns_now_r - ns_r))"
    prev_p=$now_p prev_r=$now_r ns_p=$ns_now_p ns_r=$ns_now_r
  done
  echo "total $((prev_p - start_p)) $((prev_r - start_r)) $((window_seconds * windows)) $((ns_p - ns_start_p)) $((ns_r - ns_start_r))"
  exit 0
fi

tolvane=$1 minimal=$2 seconds=${3:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/proc" "$work/sys" "$work/config" "$work/prog" "$work/runtime"
chmod 700 "$work/runtime"
printf 'MemTotal:       262144 kB\nMemFree:        196608 kB\nMemAvailable:   196608 kB\nSwapTotal:           0 kB\nSwapFree:            0 kB\n' \
  > "$work/proc/meminfo"
printf 'cpu  1000 0 500 20000 10 0 5 0 0 0\ncpu0 500 0 250 10000 5 0 3 0 0 0\ncpu1 500 0 250 10000 5 0 2 0 0 0\n' \
  > "$work/proc/stat"
cp "$tolvane" "$work/prog/Tolvane"
export QUELLIX_PROC_ROOT="$work/proc" QUELLIX_SYS_ROOT="$work/sys" XDG_CONFIG_HOME="$work/config" \
       QUELLIX_MACHINE_HIVE="$work/machine.reg" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/runtime"
hz=$(getconf CLK_TCK)

# phase, goal for processor time, goal for memory (empty: none), output of the phase, and the
# prefix of the results' files (empty: none written)
report() {
  local phase=$1 cpu_goal=$2 rss_goal=$3 output=$4 key=${5:-} results=""
  [ -n "$key" ] && [ -n "${QUELLIX_BENCH_RESULTS:-}" ] && results="$QUELLIX_BENCH_RESULTS/$key"
  echo "$output" | awk -v phase="$phase" -v hz="$hz" -v cpu_goal="$cpu_goal" -v rss_goal="$rss_goal" -v results="$results" '
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "window" {
      n++; cpu_ratio[n] = $8 > 0 ? $7 / $8 : 999
      rss_ratio[n] = $5 / $6
      printf "  %s, window %d: program %d ticks (%.1f ms), minimal %d ticks (%.1f ms); VmRSS program %d kB, minimal %d kB\n",
             phase, n, $3, $7 / 1e6, $4, $8 / 1e6, $5, $6
    }
    $1 == "total" {
      minutes = $4 / 60
      p = $2 / hz / minutes; r = $3 / hz / minutes
      ratio = $3 > 0 ? $2 / $3 : ($2 > 0 ? 999 : 1)
      # Idle programs use a tick or two a minute: this figure is only a cross-check, the finer
      # schedstat one below is judged.
      printf "%s: processor time per minute (utime+stime, %d ticks a second), program %.3f s, minimal %.3f s (over %d s); ratio %.2f\n",
             phase, hz, p, r, $4, ratio
      ns_ratio = $6 > 0 ? $5 / $6 : 999
      m = median(cpu_ratio, n)
      printf "%s: processor time per minute (schedstat, ns), program %.1f ms, minimal %.1f ms; program / minimal %.2f, median of the windows %.2f   goal <= %s: %s\n",
             phase, $5 / 1e6 / minutes, $6 / 1e6 / minutes, ns_ratio, m, cpu_goal, m <= cpu_goal ? "met" : "missed"
      if (results != "") printf "%.3f\n", m > (results "_cpu.txt")
      if (rss_goal != "") {
        m = median(rss_ratio, n)
        printf "%s: resident memory (VmRSS, median of the windows) program / minimal %.2f   goal <= %s: %s\n",
               phase, m, rss_goal, m <= rss_goal ? "met" : "missed"
        if (results != "") printf "%.3f\n", m > (results "_rss.txt")
      }
    }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
tray_output=$(bash "$here/../tests/desktop/session.sh" bash "$here/idle_tray.sh" --phase tray "$work/prog/Tolvane" "$minimal" "$seconds" "$work")
report "hidden in the tray" 1.0 1.15 "$tray_output" tray
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
window_output=$(bash "$here/../tests/desktop/session.sh" --no-tray bash "$here/idle_tray.sh" --phase window "$work/prog/Tolvane" "$minimal" "$seconds" "$work")
report "window on the Memory tab" 2.0 "" "$window_output"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
