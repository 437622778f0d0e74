#!/usr/bin/env bash
# Renders the bitmap sizes of the icon from its SVG. Run after changing the picture and commit
# the PNGs: the build only installs them, so building needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v rsvg-convert >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends librsvg2-bin
fi
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$here/${size}x${size}/com.corvalen.QuellixPro.png" "$here/com.corvalen.QuellixPro.svg"
done
