#!/usr/bin/env bash
# The program on a Wayland desktop without a tray (sway without a bar, which cannot minimise
# either), run inside `wayland_session.sh --no-bar`: the window is shown at start, and closing
# it ends the program with its log kept.
# Usage: wayland_no_tray_e2e.sh path/to/Tolvane
set -euo pipefail
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fixture.sh"
source "$here/wayland_helpers.sh"

"$work/prog/Tolvane" /f:60 /a:1 /s:y || fail "the silent run ended with status $?"
"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 main_window_shown || fail "without a tray the window was not shown"
echo "ok: no tray, the window is shown"

# What the window's close button does: the compositor asks the window to close.
swaymsg -q '[app_id="com.corvalen.QuellixPro"] kill'
expect_end 30 "closing the window without a tray"
logged "3,1,180 MiB" || fail "the log lost its entry"
echo "ok: without a tray, closing the window ends the program and the log is kept"
