#!/usr/bin/env bash
# Installs what building and testing Quellix Pro needs on Debian 12, and any further packages
# named as arguments (the fuzz and package scripts name theirs). clang compiles the parsers for
# a big-endian machine in one test; dunst on a bus of dbus-daemon's receives the notifications
# of the desktop test; at-spi2-core and python3-pyatspi let a desktop test read the window as a
# screen reader does, and orca with speech-dispatcher and espeak-ng let one listen to it.
set -euo pipefail
packages=(build-essential ccache cmake ninja-build pkg-config qt6-base-dev libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev procps python3 libxcb1-dev
          xvfb xauth openbox trayer xdotool x11-utils imagemagick fonts-wine fonts-liberation
          desktop-file-utils appstream clang clang-tidy clang-format dunst mako-notifier
          libwayland-dev wayland-protocols
          sway grim wtype xdg-desktop-portal qt6-wayland dbus dbus-daemon libglib2.0-bin python3-dbus python3-gi
          at-spi2-core python3-pyatspi orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
          python3-speechd "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
