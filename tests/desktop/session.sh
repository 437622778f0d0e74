#!/usr/bin/env bash
# Runs a command inside a private X desktop: Xvfb, the openbox window manager and a trayer
# tray host. Usage: session.sh [--no-tray] command args...
# The command sees DISPLAY; everything started here ends with it.
set -euo pipefail
tray=1
if [ "${1:-}" = --no-tray ]; then tray=0; shift; fi
for tool in Xvfb openbox trayer xdotool; do
  command -v "$tool" >/dev/null || { echo "session.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "session.sh: no free display" >&2; exit 2; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
if [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true \
         --transparent false >/dev/null 2>&1 &
  pids+=($!)
  # The panel exists once trayer has taken the tray selection.
  for _ in $(seq 100); do xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && break; sleep 0.1; done
fi
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
"$@"
