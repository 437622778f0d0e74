#!/usr/bin/env bash
# The program as a person uses it on a desktop with a tray, run inside session.sh: a silent
# command-line run shows nothing; a plain start goes hidden with its icon in the tray; a right
# click opens the menu; "Light Clean" runs and logs 25 %, and the window is put away again;
# "Show Main Window" shows it; Ctrl+Alt+A toggles the test button; "Exit Quellix Pro" ends the
# program with its log saved.
# Usage: tray_e2e.sh path/to/Tolvane
set -euo pipefail
tolvane=$1
source "$(dirname "$0")/fixture.sh"
log="$work/prog/tolvane.qzx"

logged() { tr -d '\r' < "$log" | grep -qx "$1"; }
window_shot() { import -window "$(main_window_shown | head -n 1)" "$work/$1.png"; }
pixels_apart() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
# Whether the window now looks different from, or the same as, an earlier shot of it.
changed_from() { window_shot now && [ "$(pixels_apart "$1" now)" != 0 ]; }
same_as() { window_shot now && [ "$(pixels_apart "$1" now)" = 0 ]; }

# A silent command-line run on this desktop shows nothing while it works: no window, no icon
# in the tray, no word on either stream.
"$work/prog/Tolvane" /f:60 /a:10 /s:y >"$work/silent.out" 2>"$work/silent.err" &
silent=$!
shown=""
while kill -0 "$silent" 2>/dev/null; do
  xwininfo -root -tree | grep -q '("Tolvane" ' && shown=1
done
wait "$silent" || fail "the silent run ended with status $?"
[ -z "$shown" ] || fail "the silent run put a window or an icon on the desktop"
[ ! -s "$work/silent.out" ] && [ ! -s "$work/silent.err" ] \
  || fail "the silent run printed: $(cat "$work/silent.out" "$work/silent.err")"
logged "3,1,180 MiB" || fail "the silent run was not logged"
echo "ok: a silent run shows nothing on the desktop"

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!

wait_for_tray_icon
sleep 1
main_window_shown && fail "the window was shown at start although a tray exists"
echo "ok: starts hidden with its icon in the tray"

# Menu order: Cleam RAM, Light Clean, Medium Clean, Heavy Clean, Show Main Window, Exit.
open_menu_and_choose 2
wait_until 60 logged "3,1,75 MiB" || fail "Light Clean did not log a 25 % run"
wait_until 20 logged "4,1,0 MiB" || fail "the Light Clean entry was not completed"
wait_until 10 bash -c '! xdotool search --onlyvisible --name "^ Quellix Pro 2\.2$"' \
  || fail "the window stayed shown after the quick clean"
echo "ok: Light Clean logged 25 % and the window went back to the tray"

# The hot key works while the window is hidden; its effect is seen on the Settings tab.
xdotool key ctrl+alt+a
open_menu_and_choose 5
wait_until 20 main_window_shown || fail "Show Main Window did not show it"
echo "ok: Show Main Window shows it"
# A start into the tray leaves the skin to the first showing: once drawn, the window's
# commonest colour is the panel colour.
commonest_colour() { window_shot shown && convert "$work/shown.png" -format %c histogram:info:- | sort -rn | head -n 1; }
skinned() { commonest_colour | grep -q '#515151'; }
wait_until 10 skinned || fail "the window was shown without its skin (commonest colour: $(commonest_colour))"
echo "ok: shown in its skin"
# A click on the first tab gives the tab bar the keyboard. Step right until the last tab
# (About) stops moving, then one step back: Settings.
xdotool mousemove --window "$(main_window_shown | head -n 1)" 30 12 click 1
xdotool mousemove 0 700
sleep 0.5
window_shot before
for _ in $(seq 8); do
  xdotool key Right
  if ! wait_until 3 changed_from before; then
    # A key may be lost while the click settles: one more try before taking it as the end.
    xdotool key Right
    wait_until 3 changed_from before || break
  fi
  window_shot before
done
xdotool key Left
wait_until 3 changed_from before || fail "no step back from the last tab"
sleep 0.5
window_shot shown
xdotool key ctrl+alt+a
wait_until 5 changed_from shown || fail "Ctrl+Alt+A changed nothing on the Settings tab"
xdotool key ctrl+alt+a
wait_until 5 same_as shown || fail "Ctrl+Alt+A twice did not give the same tab back"
echo "ok: Ctrl+Alt+A toggles the test button"

open_menu_and_choose 6
expect_end 60 "Exit Quellix Pro"
logged "3,1,75 MiB" || fail "the log lost its entry at the end"
echo "ok: Exit Quellix Pro ends the program and the log is kept"
