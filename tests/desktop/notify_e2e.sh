#!/usr/bin/env bash
# The result of a run from the tray, as a person sees it, run inside session.sh: with the dunst
# notification daemon on a private session bus, "Light Clean" ends with exactly one
# notification, whose line tells how free and available memory changed and the account of the
# kernel's counters; with no notification service the run still ends cleanly and the program
# carries on.
# Usage: notify_e2e.sh path/to/Tolvane  (QUELLIX_NOTIFY_SHOT=file.png keeps a shot of the desktop
# showing the notification)
set -euo pipefail
tolvane=$1
source "$(dirname "$0")/fixture.sh"
log="$work/prog/tolvane.qzx"
for tool in dbus-daemon dunst dunstctl busctl python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# The file cache as `free` shows it (buff/cache) beside the fixture's memory: the run changes
# nothing in it, so its account says that nothing was dropped and nothing went to swap.
printf 'Buffers:          4096 kB\nCached:          65536 kB\nSReclaimable:     8192 kB\n' >> "$work/proc/meminfo"

# A session bus of our own that starts no service by itself: a notification service runs on
# it only while this test runs one.
cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
bus_pid=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-pid)
dunst_pid=""
extra_cleanup() {
  [ -n "$dunst_pid" ] && kill "$dunst_pid" 2>/dev/null
  kill "$bus_pid" 2>/dev/null
  true
}
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
printf '[global]\n    timeout = 0\n' > "$work/dunstrc"
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
dunst_pid=$!
wait_until 20 dunstctl is-paused || fail "dunst did not come up on the private bus"

# The cell of the log's newest entry (row 1) in a column, as the log file holds it.
newest() { tr -d '\r' < "$log" 2>/dev/null | sed -n "s/^$1,1,//p"; }
newest_target_is() { [ "$(newest 3)" = "$1" ]; }
newest_completed() { [ -n "$(newest 4)" ]; }
entries_are() { [ "$(tr -d '\r' < "$log" | grep -c '^3,[0-9]*,75 MiB$')" = "$1" ]; }
total_received() { echo $(( $(dunstctl count displayed) + $(dunstctl count history) )); }
received_some() { [ "$(total_received)" -ge 1 ]; }
in_history() { [ "$(dunstctl count history)" = "$1" ]; }

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_for_tray_icon
sleep 1

open_menu_and_choose 2 # Light Clean
wait_until 60 newest_target_is "75 MiB" || fail "Light Clean did not log a 25 % run"
wait_until 20 newest_completed || fail "the Light Clean entry was not completed"
wait_until 20 received_some || fail "no notification reached dunst"
wait_until 10 bash -c '! xdotool search --onlyvisible --name "^ Quellix Pro 2\.2$"' \
  || fail "the window stayed shown after the quick clean"
# Anything more would have come by now.
sleep 2
[ "$(total_received)" = 1 ] || fail "dunst received $(total_received) notifications"
[ -n "${QUELLIX_NOTIFY_SHOT:-}" ] && import -window root "$QUELLIX_NOTIFY_SHOT"
dunstctl close-all
wait_until 10 in_history 1 || fail "the notification did not reach dunst's history"
shown=$(busctl --user --json=short call org.freedesktop.Notifications /org/freedesktop/Notifications \
          org.dunstproject.cmd0 NotificationListHistory \
        | python3 -c 'import json,sys; n=json.load(sys.stdin)["data"][0][0]; print(n["summary"]["data"] + "|" + n["body"]["data"])')
expected="Quellix Pro: available memory +0 MiB (free +0 MiB)|no file cache dropped, nothing moved to swap ("
[[ "$shown" == "$expected"[0-9]*.[0-9]" s)" ]] || fail "dunst shows '$shown', not '$expected... s)'"
echo "ok: Light Clean ends with one notification whose summary tells available and free memory: $shown"

# Without a notification service: the tray's own message, or nothing; the run ends all the same.
kill "$dunst_pid"
wait "$dunst_pid" 2>/dev/null || true
dunst_pid=""
wait_until 10 bash -c '! dunstctl is-paused' || fail "dunst did not go away"
open_menu_and_choose 2 # Light Clean
wait_until 60 entries_are 2 || fail "the second Light Clean was not logged"
wait_until 20 newest_completed || fail "the second Light Clean entry was not completed"
wait_until 10 bash -c '! xdotool search --onlyvisible --name "^ Quellix Pro 2\.2$"' \
  || fail "the window stayed shown after the quick clean without a notification service"
kill -0 "$pid" 2>/dev/null || fail "the program ended after a run without a notification service"
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "ok: without a notification service the run ends cleanly and the program goes on"
