#!/usr/bin/env bash
# Minimising without a tray, where a window put away could never be reached again. Run inside
# `session.sh --no-tray` or `wayland_session.sh --no-bar`, with the minimiserequest plugin that
# lets the window ask to be minimised itself (as its own title bar's button would). On X11 the
# window, minimised by the window manager or at its own request, stays a normal window on the
# task bar (iconic, in the manager's client list, not skipping the task bar) and is restored
# from there. On sway, which has no minimised state, the window that asked stays where it is.
# Usage: no_tray_minimise_e2e.sh path/to/Tolvane path/to/libminimiserequest.so
set -euo pipefail
tolvane=$1
plugin=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fixture.sh"

mkdir -p "$work/plugins/generic"
cp "$plugin" "$work/plugins/generic/"
export QT_PLUGIN_PATH="$work/plugins" QT_QPA_GENERIC_PLUGINS=minimiserequest \
       QUELLIX_MINIMISE_REQUEST="$work/minimise"
request_taken() { [ ! -e "$work/minimise" ]; }
own_request() {
  touch "$work/minimise"
  wait_until 10 request_taken || fail "the window never read the request to minimise"
}

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  source "$here/wayland_helpers.sh"
  requests=(own_request)
  # The window stays in the compositor's tree, as it was.
  minimised() { main_window_shown; }
  restore() { :; }
  shown() { main_window_shown; }
else
  main_window() { xdotool search --name '^ Quellix Pro 2\.2$' | head -n 1; }
  map_state() { xwininfo -id "$window" | sed -n 's/.*Map State: //p'; }
  wm_state() { xprop -id "$window" WM_STATE | sed -n 's/^[[:space:]]*window state: //p'; }
  managed() {
    xprop -root _NET_CLIENT_LIST | grep -qiw "$(printf '0x%x' "$window")" || return 1
    ! xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR
  }
  minimised() { [ "$(wm_state)" = Iconic ] && managed; }
  shown() { [ "$(map_state)" = IsViewable ] && [ "$(wm_state)" = Normal ] && managed; }
  manager_request() { xdotool windowminimize --sync "$window"; }
  requests=(manager_request own_request)
  # What a task bar does when its button is clicked.
  restore() { xdotool windowactivate "$window"; }
fi
state() { if [ -n "${WAYLAND_DISPLAY:-}" ]; then views; else echo "$(map_state), $(wm_state)"; fi; }

"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  wait_until 60 main_window || fail "without a tray no window was made"
  window=$(main_window)
fi
wait_until 60 shown || fail "without a tray the window was not shown ($(state))"
echo "ok: no tray, the window is shown"

for request in "${requests[@]}"; do
  "$request"
  wait_until 10 minimised || fail "$request: the window was not minimised ($(state))"
  # A program that puts its minimised window away does so as soon as it learns of the
  # minimising: the window must stay meanwhile.
  for _ in $(seq 30); do
    minimised || fail "$request: the minimised window left the task bar ($(state))"
    sleep 0.1
  done
  kill -0 "$pid" || fail "$request: minimising ended the program"
  restore
  wait_until 20 shown || fail "$request: the minimised window was not restored ($(state))"
  echo "ok: $request: minimised without a tray, the window stays on the task bar and comes back"
done

kill -TERM "$pid"
expect_end 30 "SIGTERM"
