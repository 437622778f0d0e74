#!/usr/bin/env bash
# The program on a Wayland desktop whose tray speaks StatusNotifierItem, run inside
# wayland_session.sh and driven over D-Bus as the tray host drives it: the item is registered
# with the free memory in its tooltip; Activate shows and hides the window; the exported menu has
# every item in order and its "Light Clean" runs and logs 25 %, putting the window away again; a
# host that asks for the menu (ContextMenu) gets it drawn by the program, usable from the
# keyboard, at every call; "Show Main Window" shows it; the GlobalShortcuts portal's Activated
# toggles the test button; a second start (plain or --show) brings the window to the front; GetProperty is
# answered at once; "Exit Quellix Pro" ends the program with
# its log saved. A start with --show shows its window at once. Then the tray goes away while the window
# is hidden, and the window comes back.
# Usage: wayland_tray_e2e.sh path/to/Tolvane
set -euo pipefail
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
helpers=()
source "$here/fixture.sh"
extra_cleanup() { for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done; }
source "$here/wayland_helpers.sh"

# The compositor's side of the hot key: a portal backend of the test's own behind the real
# xdg-desktop-portal, found through a .portal file in a folder of the test's.
backend_name=com.corvalen.QuellixPro.TestPortal
mkdir -p "$work/portals"
printf '[portal]\nDBusName=%s\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts\nUseIn=sway\n' \
  "$backend_name" > "$work/portals/quellix-test.portal"
python3 "$here/shortcuts_backend.py" "$backend_name" &
helpers+=($!)
wait_until 10 bus_has "$backend_name" || fail "the test's portal backend did not start"
XDG_DESKTOP_PORTAL_DIR="$work/portals" /usr/libexec/xdg-desktop-portal --replace >/dev/null 2>&1 &
helpers+=($!)
wait_until 20 bus_has org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not start"
backend() {
  gdbus call --session --dest "$backend_name" --object-path /org/freedesktop/portal/desktop \
    --method "com.corvalen.QuellixPro.TestBackend.$1"
}

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 host item || fail "no item registered with the tray"
sleep 1
main_window_shown && fail "the window was shown at start although a tray exists"
echo "ok: starts hidden with its item in the tray"

tooltip_gives_free() { host tooltip | grep -Eqx 'Quellix Pro: [0-9]+ MiB free'; }
wait_until 10 tooltip_gives_free || fail "tooltip: $(host tooltip)"
echo "ok: the tooltip gives the free memory"

host activate
wait_until 20 main_window_shown || fail "Activate did not show the window"
host activate
wait_until 20 main_window_hidden || fail "Activate did not hide the shown window"
echo "ok: Activate shows and hides the window"

expected_layout=$'Cleam RAM\n-\nLight Clean\nMedium Clean\nHeavy Clean\n-\nShow Main Window\n-\nExit Quellix Pro'
[ "$(host layout)" = "$expected_layout" ] || fail "menu layout: $(host layout)"
echo "ok: the exported menu has every item in order"

# GetProperty is answered at once: an item's value, or an error for an item the menu does not
# have, and nothing on standard error about it.
answered_fast() { awk 'NR == 2 { exit !($1 < 1.0) }' <<<"$1"; }
answer=$(host get-property "$(host id "Light Clean")" label)
[ "$(head -n 1 <<<"$answer")" = "value Light Clean" ] && answered_fast "$answer" ||
  fail "GetProperty of a menu item: $answer"
answer=$(host get-property 999999 label)
[ "$(head -n 1 <<<"$answer")" = "error org.freedesktop.DBus.Error.InvalidArgs" ] && answered_fast "$answer" ||
  fail "GetProperty of an item the menu does not have: $answer"
! grep -q 'QDBusMarshaller' "$work/stderr" || fail "standard error: $(grep QDBusMarshaller "$work/stderr")"
echo "ok: GetProperty is answered at once, with an error for an unknown item"

host click "Light Clean"
wait_until 60 logged "3,1,75 MiB" || fail "Light Clean did not log a 25 % run"
wait_until 20 logged "4,1,0 MiB" || fail "the Light Clean entry was not completed"
wait_until 10 main_window_hidden || fail "the window stayed shown after the quick clean"
echo "ok: Light Clean logged 25 % and the window went back to the tray"

# A person's keyboard exists before the menu opens; wtype's appears when it starts, so it is
# started first and waits before typing: Down twice and Return choose "Light Clean".
wtype -s 4000 -k Down -s 300 -k Down -s 300 -k Return &
typing=$!
helpers+=($typing)
sleep 0.5
host context-menu
wait_until 3 menu_shown || fail "ContextMenu did not open the menu"
grim "$work/menu.png"
wait "$typing" || true
# The log keeps the newest entry first: the earlier run moves to the second row.
wait_until 60 logged "3,2,75 MiB" || fail "the menu opened for ContextMenu could not be used"
wait_until 20 logged "4,1,0 MiB" || fail "the run chosen from that menu was not completed"
wait_until 10 menu_hidden || fail "the menu stayed open after its item was chosen"
echo "ok: ContextMenu opens the menu where the host asks, and it works"

host click "Show Main Window"
wait_until 20 main_window_shown || fail "Show Main Window did not show it"
echo "ok: Show Main Window shows it"

# ContextMenu opens the menu every time: four calls in a row after Right closed it with the
# window shown, and four after Activate while it was open. Each key goes through a wtype started
# before the menu opens. With the window shown the menu hangs from it as a popup, which sway's
# tree does not list: the screen tells whether it is drawn, by the grey bar down the menu's left
# edge (26 pixels wide, as tall as the menu's items), a colour the window shows in few pixels.
menu_bar_pixels() {
  grim "$work/screen.png"
  convert "$work/screen.png" -format %c histogram:info:- | awk 'tolower($0) ~ /#6a6a6a/ {n = $1 + 0} END {print n + 0}'
}
menu_drawn() { [ "$(menu_bar_pixels)" -ge 2000 ]; }
menu_not_drawn() { [ "$(menu_bar_pixels)" -lt 2000 ]; }
wait_until 5 menu_not_drawn || fail "a menu is drawn before ContextMenu was called"
# Usage: menu_then_key KEY WHEN OPEN CLOSED: the menu opened by ContextMenu must pass the test
# OPEN, and after KEY the test CLOSED.
menu_then_key() {
  local key=$1 when=$2 open=$3 closed=$4
  wtype -s 3000 -k "$key" &
  typing=$!
  helpers+=($typing)
  sleep 0.5
  host context-menu
  wait_until 3 "$open" || fail "ContextMenu did not open the menu ($when)"
  wait "$typing" || true
  wait_until 5 "$closed" || fail "$key did not close the menu ($when)"
}
menu_then_key Right "with the window shown" menu_drawn menu_not_drawn
for call in 1 2 3 4; do
  menu_then_key Right "call $call after Right" menu_drawn menu_not_drawn
done
host context-menu
wait_until 3 menu_drawn || fail "ContextMenu did not open the menu before Activate"
host activate
wait_until 20 main_window_hidden || fail "Activate while the menu was open did not hide the window"
for call in 1 2 3 4; do
  menu_then_key Right "call $call after Activate" menu_shown menu_hidden
done
host click "Show Main Window"
wait_until 20 main_window_shown || fail "Show Main Window did not show it again"
echo "ok: ContextMenu opens the menu four times after Right and four times after Activate"

backend Bound | grep -Eqx "\(\[\('/org/freedesktop/portal/desktop/session/[0-9_]+/quellix_hot_key', 'test-button', 'CTRL\+ALT\+a'\)\],\)" \
  || fail "the portal bound: $(backend Bound)"
# Tab puts the keyboard in the tabs; Ctrl+Shift+Tab twice steps back from the first tab to
# Settings, which the hot key changes.
wait_until 10 main_window_focused || fail "the shown window has no focus"
wtype -s 500 -k Tab -s 300 -M ctrl -M shift -k Tab -s 300 -k Tab -m shift -m ctrl
sleep 1
window_shot before
backend Press >/dev/null
wait_until 5 window_changed_from before || fail "the portal's Activated changed nothing on the Settings tab"
backend Press >/dev/null
wait_until 5 window_same_as before || fail "Activated twice did not give the same tab back"
echo "ok: the portal's shortcut toggles the test button"

swaymsg -q workspace 2
wait_until 10 main_window_unfocused || fail "another workspace did not take the focus"
"$work/prog/Tolvane" 2>>"$work/stderr" || fail "the second start ended with status $?"
wait_until 20 main_window_focused || fail "a second start did not bring the window to the front"
echo "ok: a second start brings the window to the front"
swaymsg -q workspace 2
wait_until 10 main_window_unfocused || fail "another workspace did not take the focus"
"$work/prog/Tolvane" --show 2>>"$work/stderr" || fail "the second start with --show ended with status $?"
wait_until 20 main_window_focused || fail "a second start with --show did not bring the window to the front"
echo "ok: a second start with --show brings the window to the front"

host click "Exit Quellix Pro"
expect_end 60 "Exit Quellix Pro"
logged "3,1,75 MiB" && logged "3,2,75 MiB" || fail "the log lost its entries at the end"
echo "ok: Exit Quellix Pro ends the program and the log is kept"

# The application menu's start shows the window at once, tray or not, and stays in the tray.
"$work/prog/Tolvane" --show 2>>"$work/stderr" &
pid=$!
wait_until 60 host item || fail "no item registered with the tray after a start with --show"
wait_until 20 main_window_shown || fail "a start with --show did not show the window"
host activate
wait_until 20 main_window_hidden || fail "Activate did not hide the window shown by --show"
host click "Exit Quellix Pro"
expect_end 60 "Exit Quellix Pro after --show"
echo "ok: a start with --show shows the window and lives in the tray"

# The tray goes away while the window is hidden there: the window comes back.
"$work/prog/Tolvane" 2>>"$work/stderr" &
pid=$!
wait_until 60 host item || fail "no item registered with the tray after a restart"
kill "$(bus_pid org.kde.StatusNotifierWatcher)"
wait_until 20 main_window_shown || fail "the window stayed hidden when the tray went away"
echo "ok: a tray that goes away brings the hidden window back"
kill -TERM "$pid"
expect_end 30 "SIGTERM"
