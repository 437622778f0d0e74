#!/usr/bin/env bash
# The table of goals at the end of scripts/bench.sh: each figure of bench/goals.txt with the
# value its measurement left in the results folder, the goal, and "met", "missed" (with the
# reason noted in bench/goal_notes.txt), "skipped" with the reason a measurement that cannot run
# here left in <key>.skipped (bench/pressure.sh without root), or "not measured" when its
# measurement failed.
# Usage: goal_table.sh results-folder. Ends with status 1 when a figure was not measured.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
results=$1
status=0
printf '%-70s %10s %10s  %s\n' figure measured goal judgement
while IFS='|' read -r key goal unit title; do
  case "$key" in ''|'#'*) continue ;; esac
  value=""
  [ -f "$results/$key.txt" ] && read -r value < "$results/$key.txt" || true
  goal_text="<= $goal${unit:+ $unit}"
  if [ -z "$value" ] && [ -f "$results/$key.skipped" ]; then
    printf '%-70s %10s %10s  %s\n' "$title" - "$goal_text" "skipped: $(head -n 1 "$results/$key.skipped")"
    continue
  fi
  if ! [[ "$value" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
    printf '%-70s %10s %10s  %s\n' "$title" - "$goal_text" "not measured"
    status=1
    continue
  fi
  if awk -v v="$value" -v g="$goal" 'BEGIN { exit !(v + 0 <= g + 0) }'; then
    judgement=met
  else
    reason=$(awk -v key="$key" 'index($0, key ": ") == 1 { print substr($0, length(key) + 3); exit }' "$here/goal_notes.txt")
    judgement="missed: ${reason:-reason not yet known}"
  fi
  printf '%-70s %10s %10s  %s\n' "$title" "$value${unit:+ $unit}" "$goal_text" "$judgement"
done < "$here/goals.txt"
exit $status
