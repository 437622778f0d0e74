#!/usr/bin/env bash
# The window by keyboard alone, read through AT-SPI as a screen reader reads it. Run inside
# `session.sh --no-tray`, where the window is shown at start: the keyboard starts on the Memory
# tab's first control; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp go through all six tabs
# from any control, the tables included; on every tab the focused control and every control that
# takes the focus have a name; F1 opens the manual; the About tab's links take the focus and open
# with Enter. QUELLIX_SHOTS, when set, names a folder for screenshots of each tab.
# Usage: a11y_e2e.sh path/to/Tolvane
set -euo pipefail
# A session bus of its own, which starts the accessibility bus when the program asks for it.
if [ -z "${QUELLIX_A11Y_BUS:-}" ]; then
  QUELLIX_A11Y_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fixture.sh"

# What the desktop would open, noted instead.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The system's python, where python3-pyatspi lies.
reader() { /usr/bin/python3 "$here/a11y_reader.py" "$@"; }
page_is() { [ "$(reader page)" = "$1" ]; }
opened() { [ -f "$work/opened" ] && grep -qxF "$1" "$work/opened"; }
shot() { [ -z "${QUELLIX_SHOTS:-}" ] || import -window root "$QUELLIX_SHOTS/$1.png"; }

# The accessibility bus is started first, as a desktop's session does.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 reader page || fail "AT-SPI shows no window of ours"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$' | head -n 1)"
wait_until 10 page_is Memory || fail "the window opened on $(reader page)"
first=$(reader focused) || fail "the shown window has no focused control"
[ "$first" = $'slider\tTargeted RAM to free, in percent' ] || fail "the window opened with the focus on: $first"
shot memory-focus
echo "ok: the window opens with the focus on the Memory tab's first control"

# Every tab in turn: its name, the focused control's, and none of its controls without one.
check_page() {
  wait_until 5 page_is "$1" || fail "$2 gave the tab $(reader page), not $1"
  local focused unnamed
  focused=$(reader focused) || fail "on $1 no control has the focus"
  [ -n "$(cut -f 2 <<<"$focused")" ] || fail "on $1 the focused control ($focused) has no name"
  unnamed=$(reader unnamed)
  [ -z "$unnamed" ] || fail "on $1 controls without a name: $unnamed"
}
pages=(Memory Monitor Processes Report Settings About)
for i in 1 2 3 4 5 6; do
  xdotool key ctrl+Tab
  check_page "${pages[$((i % 6))]}" "Ctrl+Tab"
  shot "page-$i"
done
echo "ok: Ctrl+Tab goes through all six tabs, tables included, every control named"
for i in 5 4 3 2 1 0; do
  xdotool key ctrl+shift+Tab
  check_page "${pages[$i]}" "Ctrl+Shift+Tab"
done
echo "ok: Ctrl+Shift+Tab goes back through all six"
for i in 1 2 3; do
  xdotool key ctrl+Next
  check_page "${pages[$i]}" "Ctrl+PgDn"
done
for i in 2 1 0 5; do
  xdotool key ctrl+Prior
  check_page "${pages[$i]}" "Ctrl+PgUp"
done
echo "ok: Ctrl+PgDn and Ctrl+PgUp step through the tabs"

# On About now: its first control is the maker's link.
[ "$(reader focused)" = $'link\tCorvalen'"'"'s Website' ] || fail "About's first control: $(reader focused)"
xdotool key Return
wait_until 10 opened "$(printf 'file://%s/prog/Quellix%%20Pro.html#maker' "$work")" || fail "Enter on the link opened: $(cat "$work/opened" 2>/dev/null)"
xdotool key Tab
product_link_focused() { [ "$(reader focused)" = $'link\tQuellix Pro Website' ]; }
wait_until 5 product_link_focused \
  || fail "Tab did not reach the product's link: $(reader focused)"
xdotool key Return
wait_until 10 opened "$(printf 'file://%s/prog/Quellix%%20Pro.html#product' "$work")" || fail "Enter on the second link opened: $(cat "$work/opened" 2>/dev/null)"
shot about-link-focus
echo "ok: the links take the focus and open with Enter"
xdotool key F1
wait_until 10 opened "$work/prog/Quellix Pro.html" || fail "F1 opened: $(cat "$work/opened" 2>/dev/null)"
echo "ok: F1 opens the manual"

kill -TERM "$pid"
expect_end 30 "SIGTERM"
