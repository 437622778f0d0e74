#!/usr/bin/env bash
# Without a tray, and at login, when the tray host often starts after the program. Run inside
# `session.sh --no-tray`: the program shows its window, and closing it ends the program with
# its log kept; started again, once a tray appears its icon goes there, and from then on closing
# the window hides it to the tray; when that tray goes away, the hidden window comes back.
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

log="$work/prog/tolvane.qzx"
"$work/prog/Tolvane" /f:60 /a:1 /s:y || fail "the silent run ended with status $?"
"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 shown || fail "without a tray the window was not shown"
tray_icon && fail "an icon was embedded although no tray exists"
echo "ok: no tray, the window is shown"
# Alt+F4 makes the window manager ask the window to close, as its close button does.
xdotool windowactivate --sync "$(main_window)" key alt+F4
expect_end 30 "closing the window without a tray"
tr -d '\r' < "$log" | grep -qx "3,1,180 MiB" || fail "the log lost its entry"
echo "ok: without a tray, closing the window ends the program and the log is kept"

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 shown || fail "started again without a tray, the window was not shown"

trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true \
       --transparent false >/dev/null 2>&1 &
tray=$!
wait_until 30 tray_icon || fail "the icon did not go into the tray that appeared"
echo "ok: the icon went into the tray that appeared later"

xdotool windowactivate --sync "$(main_window)" key alt+F4
wait_until 20 hidden || fail "closing did not hide the window to the tray (state: $(map_state))"
kill -0 "$pid" || fail "closing ended the program"
echo "ok: closing now hides the window to the tray"

kill "$tray"
tray=""
wait_until 20 shown || fail "the hidden window did not come back when the tray went away (state: $(map_state))"
echo "ok: a tray that goes away brings the hidden window back"

kill -TERM "$pid"
expect_end 30 "SIGTERM"
