#!/usr/bin/env bash
# What a free run does to a program beside it. In a memory cgroup of 1 GiB with 3 GiB of memory
# and swap, over a swap file of 2 GiB, a program holds 600 MiB and touches 256 random pages of
# its hot set every 20 ms (bench/pressure_toucher.cpp); `Tolvane /f:90 /a:1 /s:y` runs in the
# same group, as it runs (paced) and with QUELLIX_UNPACED=1, turn about, at least three times
# each, with a hot set of 50 MiB (the rest cold, as a desktop program's is) and with all of it
# hot. Per mode and way: the program's touch rounds during the run (p50, p99, max; medians of
# the runs and the worst run), the run's time, how much the group's usage fell, the share of
# its target the run held, and the kernel's stall figures over the run (memory and IO "some",
# ms). Everything it made (group, swap file, folders, processes) is removed at the end.
# Root only: without root, a memory cgroup with swap limits or a file system that takes a swap
# file, it says why in one line and ends with 0.
# Usage: pressure.sh path/to/Tolvane [runs per way, default 3]
# With QUELLIX_BENCH_RESULTS set, the goals' figures (bench/goals.txt) go there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tolvane=$(readlink -f "${1:?usage: pressure.sh path/to/Tolvane [runs]}")
runs=${2:-3}
keys=(pressure_hot_max pressure_hot_median_max pressure_hot_shortfall pressure_hot_time_ratio pressure_all_max)

skip() {
  echo "pressure: skipped: $*"
  if [ -n "${QUELLIX_BENCH_RESULTS:-}" ]; then
    for key in "${keys[@]}"; do echo "$*" > "$QUELLIX_BENCH_RESULTS/$key.skipped"; done
  fi
  exit 0
}
[ "$(id -u)" = 0 ] || skip "it needs root for a memory cgroup and a swap file"
[ "$runs" -ge 3 ] || { echo "pressure: at least 3 runs per way" >&2; exit 2; }

work="" group="" swapfile="" toucher_pid="" swap_on=0 enabled_memory=""
cleanup() {
  [ -n "$toucher_pid" ] && kill -9 "$toucher_pid" 2>/dev/null && wait "$toucher_pid" 2>/dev/null
  [ "$swap_on" = 1 ] && swapoff "$swapfile" 2>/dev/null
  [ -n "$swapfile" ] && rm -f "$swapfile"
  if [ -n "$group" ] && [ -d "$group" ]; then
    # Only what this script started lives in its group.
    for pid in $(cat "$group/cgroup.procs" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    for _ in $(seq 50); do rmdir "$group" 2>/dev/null && break; sleep 0.1; done
  fi
  [ -n "$enabled_memory" ] && echo -memory > "$enabled_memory" 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The group: cgroup v2 where its memory controller is there, else v1 with swap accounting.
v2=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/mounts)
v1=$(awk '$3 == "cgroup" && $4 ~ /(^|,)memory(,|$)/ { print $2; exit }' /proc/mounts)
if [ -n "$v2" ] && grep -qw memory "$v2/cgroup.controllers" 2>/dev/null \
   && { grep -qw memory "$v2/cgroup.subtree_control" \
        || { echo +memory > "$v2/cgroup.subtree_control" && enabled_memory="$v2/cgroup.subtree_control"; }; } 2>/dev/null; then
  version=2 group="$v2/quellix-pressure-$$"
  mkdir "$group"
  echo $((1 << 30)) > "$group/memory.max"
  echo $((2 << 30)) > "$group/memory.swap.max"
  usage_file=memory.current
elif [ -n "$v1" ] && [ -f "$v1/memory.memsw.limit_in_bytes" ]; then
  version=1 group="$v1/quellix-pressure-$$"
  mkdir "$group"
  echo $((1 << 30)) > "$group/memory.limit_in_bytes"
  echo $((3 << 30)) > "$group/memory.memsw.limit_in_bytes"
  usage_file=memory.usage_in_bytes
else
  group=""
  skip "no memory cgroup with a swap limit (v2 memory controller, or v1 with swap accounting)"
fi
[ -r /proc/pressure/memory ] || echo "pressure: the kernel gives no pressure figures: the paced runs run unpaced"

swapfile="${QUELLIX_SWAP_DIR:-/var/tmp}/quellix-pressure-$$.swap"
fallocate -l 2G "$swapfile" 2>/dev/null || dd if=/dev/zero of="$swapfile" bs=1M count=2048 status=none \
  || skip "no room for a swap file of 2 GiB in $(dirname "$swapfile")"
chmod 600 "$swapfile"
mkswap "$swapfile" >/dev/null
swapon "$swapfile" 2>/dev/null || skip "the file system of $(dirname "$swapfile") takes no swap file (set QUELLIX_SWAP_DIR)"
swap_on=1

work=$(mktemp -d)
c++ -O2 -std=c++17 -pthread -o "$work/toucher" "$here/pressure_toucher.cpp"
mkdir -p "$work/prog" "$work/config" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
cp "$tolvane" "$work/prog/Tolvane"
psi_total() { awk -v kind="$2" '$1 == kind { for (i = 2; i <= NF; i++) if ($i ~ /^total=/) { sub(/total=/, "", $i); print $i } }' "$1" 2>/dev/null || echo 0; }

# One run: a fresh toucher, warm; the free run beside it; the figures as one line.
one_run() { # mode hot-MiB way
  local mode=$1 hot=$2 way=$3 out="$work/toucher.out" lines
  : > "$out"
  # sh execs the toucher, so $! is the toucher's own id.
  sh -c 'echo $$ > "$1/cgroup.procs"; shift; exec "$@"' sh "$group" "$work/toucher" 600 "$hot" > "$out" &
  toucher_pid=$!
  for _ in $(seq 600); do grep -q ready "$out" && break; sleep 0.1; done
  grep -q ready "$out" || { echo "pressure: the toucher did not start" >&2; exit 1; }
  sleep 3
  local unpaced=()
  [ "$way" = unpaced ] && unpaced=(QUELLIX_UNPACED=1)
  local usage_before mem_before io_before start end usage_after mem_after io_after output target held stats
  usage_before=$(cat "$group/$usage_file")
  mem_before=$(psi_total /proc/pressure/memory some) io_before=$(psi_total /proc/pressure/io some)
  kill -USR1 "$toucher_pid"; sleep 0.1
  lines=$(wc -l < "$out")
  start=$(date +%s%N)
  output=$(env -i PATH="$PATH" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
             XDG_RUNTIME_DIR="$work/runtime" QUELLIX_MACHINE_HIVE="$work/machine.reg" TERM=dumb \
             "${unpaced[@]}" \
             sh -c 'echo $$ > "$1/cgroup.procs"; exec script -qec "$2 /f:90 /a:1 /s:y" /dev/null' sh "$group" "$work/prog/Tolvane" \
           | tr -d '\r')
  end=$(date +%s%N)
  kill -USR1 "$toucher_pid"
  for _ in $(seq 100); do [ "$(wc -l < "$out")" -gt "$lines" ] && break; sleep 0.05; done
  usage_after=$(cat "$group/$usage_file")
  mem_after=$(psi_total /proc/pressure/memory some) io_after=$(psi_total /proc/pressure/io some)
  kill "$toucher_pid"; wait "$toucher_pid" 2>/dev/null || true; toucher_pid=""
  stats=$(tail -n 1 "$out")
  target=$(sed -n 's/^Target RAM \([0-9]*\) MiB.*/\1/p' <<<"$output")
  held=$(sed -n 's/.*stopped early with \([0-9]*\) MiB held.*/\1/p' <<<"$output")
  [ -n "$target" ] || { echo "pressure: the run said nothing: $output" >&2; exit 1; }
  echo "$output" | tail -n 1 >&2
  # mode way p50 p99 max seconds fall-MiB held-% memory-stall-ms io-stall-ms
  awk -v m="$mode" -v w="$way" -v s="$stats" -v t="$(( (end - start) / 1000000 ))" \
      -v f="$(( (usage_before - usage_after) / 1048576 ))" -v target="$target" -v held="${held:-$target}" \
      -v ms="$(( (mem_after - mem_before) / 1000 ))" -v io="$(( (io_after - io_before) / 1000 ))" \
      'BEGIN { split(s, r, " "); printf "%s %s %s %s %s %.1f %d %.1f %d %d\n", m, w,
               r[2], r[3], r[4], t / 1000, f, 100 * held / target, ms, io }'
}

results="$work/results"
: > "$results"
echo "pressure: cgroup v$version, $runs runs per way; load $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in hot:50 all:600; do
  for r in $(seq "$runs"); do
    for way in unpaced paced; do
      one_run "${mode%%:*}" "${mode##*:}" "$way" | tee -a "$results"
    done
  done
done

# Per mode and way: medians of the runs, and the worst run's max.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
column() { awk -v m="$1" -v w="$2" -v c="$3" '$1 == m && $2 == w { print $c }' "$results"; }
echo
printf '%-5s %-8s %8s %8s %8s %8s %8s %9s %7s %9s %9s\n' mode way p50-ms p99-ms max-ms worst-ms time-s fall-MiB held-% mem-ms io-ms
for mode in hot all; do
  for way in unpaced paced; do
    printf '%-5s %-8s %8s %8s %8s %8s %8s %9s %7s %9s %9s\n' "$mode" "$way" \
      "$(column $mode $way 3 | median)" "$(column $mode $way 4 | median)" "$(column $mode $way 5 | median)" \
      "$(column $mode $way 5 | sort -g | tail -n 1)" "$(column $mode $way 6 | median)" \
      "$(column $mode $way 7 | median)" "$(column $mode $way 8 | sort -g | head -n 1)" \
      "$(column $mode $way 9 | median)" "$(column $mode $way 10 | median)"
  done
done
if [ -n "${QUELLIX_BENCH_RESULTS:-}" ]; then
  column hot paced 5 | sort -g | tail -n 1 > "$QUELLIX_BENCH_RESULTS/pressure_hot_max.txt"
  column hot paced 5 | median > "$QUELLIX_BENCH_RESULTS/pressure_hot_median_max.txt"
  column hot paced 8 | sort -g | head -n 1 | awk '{ printf "%.1f\n", 100 - $1 }' > "$QUELLIX_BENCH_RESULTS/pressure_hot_shortfall.txt"
  awk -v p="$(column hot paced 6 | median)" -v u="$(column hot unpaced 6 | median)" \
      'BEGIN { printf "%.2f\n", (u > 0 ? p / u : 99) }' > "$QUELLIX_BENCH_RESULTS/pressure_hot_time_ratio.txt"
  column all paced 5 | sort -g | tail -n 1 > "$QUELLIX_BENCH_RESULTS/pressure_all_max.txt"
fi
