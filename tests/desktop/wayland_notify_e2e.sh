#!/usr/bin/env bash
# The result of a run from the tray on a Wayland desktop, run inside wayland_session.sh: with the
# mako notification daemon, "Light Clean" chosen from the StatusNotifierItem menu ends with
# exactly one notification, whose line tells how free and available memory changed and the
# account; with no notification service the run still ends cleanly and the program carries on.
# Usage: wayland_notify_e2e.sh path/to/Tolvane
set -euo pipefail
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
mako_pid=""
source "$here/fixture.sh"
extra_cleanup() { [ -n "$mako_pid" ] && kill "$mako_pid" 2>/dev/null; true; }
source "$here/wayland_helpers.sh"

# The file cache as `free` shows it (buff/cache) beside the fixture's memory: the run changes
# nothing in it, so its account says that nothing was dropped and nothing went to swap.
printf 'Buffers:          4096 kB\nCached:          65536 kB\nSReclaimable:     8192 kB\n' >> "$work/proc/meminfo"
# Notifications stay until dismissed, so each one can be counted.
printf 'default-timeout=0\n' > "$work/mako.conf"
mako --config "$work/mako.conf" >"$work/mako.log" 2>&1 &
mako_pid=$!
wait_until 20 bus_has org.freedesktop.Notifications || fail "mako did not come up"

newest() { tr -d '\r' < "$log" 2>/dev/null | sed -n "s/^$1,1,//p"; }
newest_completed() { [ -n "$(newest 4)" ]; }
# Summary and body of every notification mako shows, one a line.
shown() {
  makoctl list | python3 -c '
import json, sys
for n in json.load(sys.stdin)["data"][0]:
    print(n["summary"]["data"] + "|" + n["body"]["data"])'
}
shown_count() { shown | grep -c . || true; }
some_shown() { [ "$(shown_count)" -ge 1 ]; }

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 host item || fail "no item registered with the tray"
sleep 1
host click "Light Clean"
wait_until 60 logged "3,1,75 MiB" || fail "Light Clean did not log a 25 % run"
wait_until 20 newest_completed || fail "the Light Clean entry was not completed"
wait_until 20 some_shown || fail "no notification reached mako"
wait_until 10 main_window_hidden || fail "the window stayed shown after the quick clean"
# Anything more would have come by now.
sleep 2
[ "$(shown_count)" = 1 ] || fail "mako shows $(shown_count) notifications: $(shown)"
expected="Quellix Pro: available memory +0 MiB (free +0 MiB)|no file cache dropped, nothing moved to swap ("
[[ "$(shown)" == "$expected"[0-9]*.[0-9]" s)" ]] || fail "mako shows '$(shown)', not '$expected... s)'"
[ -n "${QUELLIX_NOTIFY_SHOT:-}" ] && grim "$QUELLIX_NOTIFY_SHOT"
echo "ok: Light Clean ends with one notification whose summary tells available and free memory: $(shown)"

# Without a notification service the run ends all the same.
kill "$mako_pid"
wait "$mako_pid" 2>/dev/null || true
mako_pid=""
wait_until 10 bash -c "! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications | grep -q true" \
  || fail "mako did not go away"
host click "Light Clean"
wait_until 60 logged "3,2,75 MiB" || fail "the second Light Clean was not logged"
wait_until 20 newest_completed || fail "the second Light Clean entry was not completed"
wait_until 10 main_window_hidden || fail "the window stayed shown after the quick clean without a notification service"
kill -0 "$pid" 2>/dev/null || fail "the program ended after a run without a notification service"
kill -TERM "$pid"
expect_end 30 "SIGTERM"
echo "ok: without a notification service the run ends cleanly and the program goes on"
