#!/usr/bin/env bash
# At login the tray host often starts after the program. Run inside `session.sh --no-tray`:
# the program shows its window; once a tray appears its icon goes there, and from then on
# closing the window hides it to the tray instead of minimising it.
# Usage: late_tray_e2e.sh path/to/Tolvane
set -euo pipefail
tolvane=$1
tray=""
source "$(dirname "$0")/fixture.sh"
extra_cleanup() { [ -n "$tray" ] && kill "$tray" 2>/dev/null; true; }

main_window() { xdotool search --name '^ Quellix Pro 2\.2$' | head -n 1; }
# xwininfo without a window id would wait for a click, so no window means no state.
map_state() {
  local id
  id=$(main_window)
  [ -n "$id" ] && xwininfo -id "$id" | sed -n 's/.*Map State: //p'
}
shown() { [ "$(map_state)" = IsViewable ]; }
hidden() { [ "$(map_state)" = IsUnMapped ]; }

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 shown || fail "without a tray the window was not shown"
tray_icon && fail "an icon was embedded although no tray exists"
echo "ok: no tray, the window is shown"

trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true \
       --transparent false >/dev/null 2>&1 &
tray=$!
wait_until 30 tray_icon || fail "the icon did not go into the tray that appeared"
echo "ok: the icon went into the tray that appeared later"

# Alt+F4 makes the window manager ask the window to close, as its close button does.
xdotool windowactivate --sync "$(main_window)" key alt+F4
wait_until 20 hidden || fail "closing did not hide the window to the tray (state: $(map_state))"
kill -0 "$pid" || fail "closing ended the program"
echo "ok: closing now hides the window to the tray"

kill -TERM "$pid"
status=0; wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
