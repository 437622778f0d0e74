#!/usr/bin/env bash
# The window first shown from the tray until painted, on a private X desktop with a tray
# (tests/desktop/session.sh). Each repetition starts the program afresh into the tray, waits until
# it is idle, then starts it a second time with no arguments, as someone does who wants the
# window: the running copy comes forward. The program itself notes, in QUELLIX_BENCH_PAINT_LOG,
# the time from receiving that request until the window was shown and until its first paint was
# done; the median of the paint times is judged (goal at most 150 ms).
# Usage: first_paint.sh path/to/Tolvane [repetitions, default 5]
# With QUELLIX_BENCH_RESULTS set, the median goes to $QUELLIX_BENCH_RESULTS/first_paint.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
  tolvane=$2 repetitions=$3
  pid="" work=""
  cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$work" ] && rm -rf "$work"; return 0; }
  trap cleanup EXIT
  fail() { echo "first_paint: $*" >&2; [ -n "$work" ] && [ -f "$work/stderr" ] && cat "$work/stderr" >&2; exit 1; }
  nanoseconds() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
  tray_icon() { xwininfo -root -tree | grep '("Tolvane" ' | grep -q ' 2[24]x2[24]+'; }
  window_shown() { xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$' >/dev/null 2>&1; }
  temporary=${TMPDIR:-/tmp}
  for r in $(seq "$repetitions"); do
    work=$(mktemp -d -p "$temporary")
    mkdir -p "$work/proc" "$work/sys" "$work/config" "$work/prog" "$work/runtime"
    chmod 700 "$work/runtime"
    printf 'MemTotal:       262144 kB\nMemFree:        196608 kB\nMemAvailable:   196608 kB\nSwapTotal:           0 kB\nSwapFree:            0 kB\n' \
      > "$work/proc/meminfo"
    cp "$tolvane" "$work/prog/Tolvane"
    export QUELLIX_PROC_ROOT="$work/proc" QUELLIX_SYS_ROOT="$work/sys" XDG_CONFIG_HOME="$work/config" \
           QUELLIX_MACHINE_HIVE="$work/machine.reg" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/runtime"
    QUELLIX_BENCH_PAINT_LOG="$work/paint" "$work/prog/Tolvane" 2>"$work/stderr" &
    pid=$!
    for _ in $(seq 300); do tray_icon && break; sleep 0.1; done
    tray_icon || fail "no icon in the tray"
    window_shown && fail "the window is shown although a tray exists"
    # Idle: less than 5 ms of processor time in half a second.
    idle=0
    for _ in $(seq 60); do
      before=$(nanoseconds "$pid"); sleep 0.5; after=$(nanoseconds "$pid")
      [ $((after - before)) -lt 5000000 ] && { idle=1; break; }
    done
    [ "$idle" = 1 ] || fail "the program did not become idle"
    "$work/prog/Tolvane" 2>>"$work/stderr" || fail "the second start failed"
    for _ in $(seq 200); do [ -s "$work/paint" ] && break; sleep 0.1; done
    [ -s "$work/paint" ] || fail "no paint time was noted"
    window_shown || fail "the window was not shown"
    read -r _ shown _ painted < "$work/paint"
    echo "repetition $r: shown after $shown ms, painted after $painted ms"
    kill "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end when asked"
    wait "$pid" || true
    pid=""
    rm -rf "$work"
    work=""
  done
  exit 0
fi

tolvane=$1 repetitions=${2:-5}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
output=$(bash "$here/../tests/desktop/session.sh" bash "$here/first_paint.sh" --inside "$tolvane" "$repetitions")
echo "$output"
median=$(echo "$output" | awk '$1 == "repetition" {print $NF == "ms" ? $(NF - 1) : $NF}' | sort -g | awk '
  {v[NR] = $1} END {if (NR) printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
[ -n "$median" ] || { echo "first_paint: no repetition measured" >&2; exit 1; }
awk -v m="$median" -v n="$repetitions" 'BEGIN {
  printf "window first shown from the tray until painted (median of %d): %.1f ms   goal <= 150 ms: %s\n", n, m, m <= 150 ? "met" : "missed" }'
if [ -n "${QUELLIX_BENCH_RESULTS:-}" ]; then echo "$median" > "$QUELLIX_BENCH_RESULTS/first_paint.txt"; fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
