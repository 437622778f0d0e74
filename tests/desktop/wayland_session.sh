#!/usr/bin/env bash
# Runs a command inside a private Wayland desktop: a session bus of its own, sway on a headless
# output and swaybar as the tray (the StatusNotifierWatcher and its host).
# Usage: wayland_session.sh [--no-bar | --late-bar] [--scale N] command args...   (N a whole number)
# --late-bar starts swaybar (and with it the tray) only once the command creates the file
# $XDG_RUNTIME_DIR/start-bar, as a tray that starts after the program at login.
# The command sees WAYLAND_DISPLAY, SWAYSOCK and the session bus; everything started here ends
# with it. sway refuses to run as root, so as root the whole session (the command too) runs as
# the unprivileged user nobody, in a runtime folder and home of its own.
set -euo pipefail
bar=1 scale=1
while [ $# -gt 0 ]; do
  case $1 in
    --no-bar) bar=0; shift ;;
    --late-bar) bar=late; shift ;;
    --scale) scale=$2; shift 2 ;;
    *) break ;;
  esac
done
for tool in sway swaymsg grim dbus-run-session gdbus; do
  command -v "$tool" >/dev/null || { echo "wayland_session.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

if [ "${QUELLIX_WAYLAND_INNER:-}" != 1 ]; then
  base=$(mktemp -d)
  trap 'rm -rf "$base"' EXIT
  mkdir -p "$base/runtime" "$base/home"
  chmod 700 "$base/runtime"
  {
    # The same 1024 x 768 desktop at any scale, as on a HiDPI screen.
    echo "output HEADLESS-1 resolution $((1024 * scale))x$((768 * scale)) scale $scale"
    # A second start must be able to bring the window to the front.
    echo "focus_on_window_activation focus"
    echo "xwayland disable"
    if [ "$bar" = 1 ]; then
      printf 'bar {\n  position top\n  tray_output *\n}\n'
    elif [ "$bar" = late ]; then
      printf 'bar {\n  position top\n  tray_output *\n  swaybar_command %s\n}\n' "$base/late_swaybar.sh"
    fi
  } > "$base/sway.conf"
  # Waits for the word to start; ends with sway, which started it.
  printf '%s\n' '#!/bin/sh' \
    'while [ ! -e "$XDG_RUNTIME_DIR/start-bar" ]; do swaymsg -q -t get_version 2>/dev/null || exit 0; sleep 0.2; done' \
    'exec swaybar "$@"' \
    > "$base/late_swaybar.sh"
  chmod 755 "$base/late_swaybar.sh"
  as_user=()
  inner=$0
  if [ "$(id -u)" = 0 ]; then
    # The unprivileged user may not reach the source or build folders (a clone in /root):
    # the scripts, and every file named on the command line, go with the session.
    here=$(cd "$(dirname "$0")" && pwd)
    cp -r "$here" "$base/desktop"
    mkdir "$base/files"
    inner="$base/desktop/$(basename "$0")"
    arguments=()
    for argument in "$@"; do
      if [ -f "$argument" ] && [ "$(cd "$(dirname "$argument")" && pwd)" = "$here" ]; then
        argument="$base/desktop/$(basename "$argument")"
      elif [ -f "$argument" ]; then
        cp -p "$argument" "$base/files/"
        argument="$base/files/$(basename "$argument")"
      fi
      arguments+=("$argument")
    done
    set -- "${arguments[@]}"
    chown -R 65534:65534 "$base"
    chmod 755 "$base"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u SWAYSOCK \
      HOME="$base/home" XDG_RUNTIME_DIR="$base/runtime" QUELLIX_WAYLAND_INNER=1 \
      QUELLIX_WAYLAND_CONFIG="$base/sway.conf" QUELLIX_WAYLAND_BAR=$bar \
      "${as_user[@]}" dbus-run-session -- "$inner" "$@" || status=$?
  exit "$status"
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
sway -c "$QUELLIX_WAYLAND_CONFIG" >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -print -quit)
  sway_socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*' -print -quit)
  [ -n "$socket" ] && [ -n "$sway_socket" ] && break
  sleep 0.1
done
[ -n "${socket:-}" ] || { echo "wayland_session.sh: sway did not start" >&2; cat "$XDG_RUNTIME_DIR/sway.log" >&2; exit 2; }
# A full path, so clients given a runtime folder of their own still find it.
export WAYLAND_DISPLAY=$socket SWAYSOCK=$sway_socket
unset DISPLAY
has_name() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
if [ "$QUELLIX_WAYLAND_BAR" = 1 ]; then
  # The tray exists once swaybar has taken the watcher's name.
  for _ in $(seq 100); do has_name org.kde.StatusNotifierWatcher && break; sleep 0.1; done
  has_name org.kde.StatusNotifierWatcher \
    || { echo "wayland_session.sh: swaybar offers no tray" >&2; cat "$XDG_RUNTIME_DIR/sway.log" >&2; exit 2; }
fi
export QT_QPA_PLATFORM=wayland
"$@"
