#!/usr/bin/env bash
# The window by keyboard alone on a real desktop, without a tray: run inside
# `session.sh --no-tray` (X11, keys by xdotool) or `wayland_session.sh --no-bar` (sway, keys by
# wtype). In the Processes and Report tables Tab and Shift+Tab leave the table as they leave
# every control (the focus read through AT-SPI, as a screen reader reads it); the table's menu,
# opened by the keyboard (the Menu key, then Shift+F10), fills the keyboard's item in the skin's
# highlight (#8A8A8A, counted in a screenshot); Ctrl+Q ends the program with its log kept.
# QUELLIX_SHOTS, when set, names a folder for the screenshots.
# Usage: keyboard_e2e.sh path/to/Tolvane
set -euo pipefail
# A session bus of its own where the desktop gives none, which starts the accessibility bus
# when the program asks for it.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${QUELLIX_KEYBOARD_BUS:-}" ]; then
  QUELLIX_KEYBOARD_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fixture.sh"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
reader() { /usr/bin/python3 "$here/a11y_reader.py" "$@"; }
page_is() { [ "$(reader page)" = "$1" ]; }
# The controls on screen that AT-SPI says have the focus, a role and a name a line: the tab in
# front and a table's current cell say so whether or not the keyboard is there, and are left out.
focused_controls() {
  /usr/bin/python3 - <<'PY'
import pyatspi
def walk(node, depth=0):
    if node is None or depth > 40:
        return
    states = node.getState()
    if not (states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)):
        return
    if states.contains(pyatspi.STATE_FOCUSED) and node.getRole() not in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TABLE_CELL):
        print(node.getRoleName(), node.name.strip(), sep="\t")
    for child in node:
        walk(child, depth + 1)
for app in pyatspi.Registry.getDesktop(0):
    for top in app or []:
        if top is not None and top.name == " Quellix Pro 2.2":
            walk(top)
PY
}
focus_in_table() { focused_controls | cut -f 1 | grep -qx table; }
focus_out_of_table() { local now; now=$(focused_controls); [ -n "$now" ] && ! cut -f 1 <<<"$now" | grep -qx table; }

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  source "$here/wayland_helpers.sh"
  # wtype takes xkb key names and modifiers apart: "ctrl+Tab" becomes -M ctrl -k Tab -m ctrl.
  keys() {
    local arguments=() key part modifiers
    for key in "$@"; do
      IFS=+ read -ra part <<<"$key"
      modifiers=("${part[@]:0:${#part[@]}-1}")
      for m in "${modifiers[@]}"; do arguments+=(-M "$m"); done
      arguments+=(-k "${part[-1]}")
      for m in "${modifiers[@]}"; do arguments+=(-m "$m"); done
      arguments+=(-s 150)
    done
    wtype "${arguments[@]}"
  }
  # A keyboard that stays for the whole test, as a person's does: were the seat left without
  # one whenever a wtype ends, the window would lose the keyboard focus each time.
  wtype -s 600000 &
  resting_keyboard=$!
  extra_cleanup() { kill "$resting_keyboard" 2>/dev/null || true; }
  screen_shot() { grim "$1"; }
  focus_window() { wait_until 20 main_window_focused || fail "the window has no focus"; }
else
  keys() { local key; for key in "$@"; do xdotool key "$key"; sleep 0.15; done; }
  screen_shot() { import -window root "$1"; }
  focus_window() {
    xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$' | head -n 1)"
  }
fi
# Pixels in the skin's highlight on the screen now.
highlight_pixels() {
  screen_shot "$work/screen.png"
  convert "$work/screen.png" -format %c histogram:info:- | awk 'tolower($0) ~ /#8a8a8a/ {n = $1 + 0} END {print n + 0}'
}
shot() { [ -z "${QUELLIX_SHOTS:-}" ] || cp "$work/screen.png" "$QUELLIX_SHOTS/$1.png"; }

# Processes for the Processes table and a log entry for the Report table to hold.
for n in 101 102 103; do
  mkdir -p "$work/proc/$n"
  printf 'Name:\tbash\nVmHWM:\t 2000 kB\nVmRSS:\t 1000 kB\nVmSwap:\t 0 kB\n' > "$work/proc/$n/status"
done
"$work/prog/Tolvane" /f:10 /a:1 /s:y || fail "the silent run ended with status $?"
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 reader page || fail "AT-SPI shows no window of ours"
focus_window
wait_until 10 page_is Memory || fail "the window opened on $(reader page)"

# Ctrl+Tab to the table's tab puts the keyboard in the table; Tab and Shift+Tab leave it, and
# come back to it from the controls beside it.
check_table() {
  local page=$1
  keys ctrl+Tab
  wait_until 5 page_is "$page" || fail "Ctrl+Tab gave $(reader page), not $page"
  wait_until 5 focus_in_table || fail "on $page the keyboard is not in the table: $(focused_controls | tr "\t\n" ": ")"
  keys Tab
  wait_until 5 focus_out_of_table || fail "Tab left the keyboard in the $page table: $(focused_controls | tr "\t\n" ": ")"
  keys shift+Tab
  wait_until 5 focus_in_table || fail "Shift+Tab did not come back to the $page table: $(focused_controls | tr "\t\n" ": ")"
  keys shift+Tab
  wait_until 5 focus_out_of_table || fail "Shift+Tab left the keyboard in the $page table: $(focused_controls | tr "\t\n" ": ")"
  keys Tab
  wait_until 5 focus_in_table || fail "Tab did not come back to the $page table: $(focused_controls | tr "\t\n" ": ")"
  page_is "$page" || fail "Tab and Shift+Tab changed the tab to $(reader page)"
  echo "ok: Tab and Shift+Tab leave the $page table"
}

# The table's menu opened by the keyboard: Down makes its first item the keyboard's, which is
# filled in the highlight; Escape closes it.
check_menu() {
  local page=$1 opener=$2 before after
  sleep 0.5
  before=$(highlight_pixels)
  # One typing for both keys: the keyboard exists before the menu opens, as a person's does.
  keys "$opener" Down
  sleep 1
  after=$(highlight_pixels)
  shot "menu-$page-$opener"
  [ $((after - before)) -ge 1000 ] \
    || fail "$opener then Down on $page: the keyboard's item is not filled ($before highlight pixels before, $after after)"
  keys Escape
  sleep 0.5
  wait_until 5 focus_in_table || fail "Escape did not give the keyboard back to the $page table: $(focused_controls | tr "\t\n" ": ")"
  echo "ok: $opener opens the $page menu and its keyboard's item is filled"
}

keys ctrl+Tab
for page in Processes Report; do
  check_table "$page"
  for opener in Menu shift+F10; do check_menu "$page" "$opener"; done
done

keys ctrl+q
expect_end 30 "Ctrl+Q"
tr -d '\r' < "$work/prog/tolvane.qzx" | grep -qx "3,1,30 MiB" || fail "the log lost its entry"
echo "ok: Ctrl+Q ends the program and the log is kept"
