#!/usr/bin/env bash
# At login the tray often starts after the program. Run inside `wayland_session.sh --late-bar`:
# without a tray the window is shown and nothing is said on standard error; once swaybar starts
# (and with it the StatusNotifierWatcher) the item is registered with it, and from then on the
# program behaves as with a tray: Activate hides the window there and shows it again.
# Usage: wayland_late_tray_e2e.sh path/to/Tolvane
set -euo pipefail
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
# The session's runtime folder, where the bar waits for its start; the fixture gives the
# program one of its own.
start_bar="$XDG_RUNTIME_DIR/start-bar"
source "$here/fixture.sh"
source "$here/wayland_helpers.sh"

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 main_window_shown || fail "without a tray the window was not shown"
bus_has org.kde.StatusNotifierWatcher && fail "a tray was there before the bar started"
sleep 2
[ ! -s "$work/stderr" ] || fail "an ordinary start without a tray wrote on standard error"
echo "ok: no tray, the window is shown and standard error stays empty"
[ -z "${QUELLIX_SHOTS:-}" ] || grim "$QUELLIX_SHOTS/wayland-no-tray.png"

touch "$start_bar"
wait_until 30 bus_has org.kde.StatusNotifierWatcher || fail "swaybar did not start its tray"
wait_until 30 host item || fail "the item was not registered with the tray that started later"
echo "ok: the item went into the tray that started after the program"
[ -z "${QUELLIX_SHOTS:-}" ] || { sleep 1; grim "$QUELLIX_SHOTS/wayland-late-tray.png"; }

host activate
wait_until 20 main_window_hidden || fail "Activate did not put the window in the tray that appeared"
host activate
wait_until 20 main_window_shown || fail "Activate did not bring the window back"
echo "ok: from then on the window goes into the tray and comes back"

kill -TERM "$pid"
expect_end 30 "SIGTERM"
