#!/usr/bin/env bash
# Holds two sets of screens.sh pictures against each other: prints, for each picture of
# either set, how many pixels differ (ImageMagick's AE count), and ends non-zero when any
# differs or is missing from one side.
# Usage: compare_screens.sh BEFORE_DIR AFTER_DIR
set -uo pipefail
[ $# = 2 ] && [ -d "$1" ] && [ -d "$2" ] || { echo "usage: $0 BEFORE_DIR AFTER_DIR" >&2; exit 2; }
command -v compare >/dev/null || { echo "compare_screens.sh: ImageMagick's compare is missing" >&2; exit 2; }
before=$1 after=$2
names=$(find "$before" "$after" -maxdepth 1 -type f -name '*.png' -printf '%f\n' | sort -u)
[ -n "$names" ] || { echo "compare_screens.sh: no pictures in either folder" >&2; exit 1; }
differing=0
while IFS= read -r name; do
  if [ ! -f "$before/$name" ]; then
    echo "$name: missing before"; differing=$((differing + 1)); continue
  fi
  if [ ! -f "$after/$name" ]; then
    echo "$name: missing after"; differing=$((differing + 1)); continue
  fi
  # Pictures of different sizes cannot be compared pixel by pixel; they differ all the same.
  size_before=$(identify -format '%wx%h' "$before/$name" 2>/dev/null)
  size_after=$(identify -format '%wx%h' "$after/$name" 2>/dev/null)
  if [ -z "$size_before" ] || [ -z "$size_after" ]; then
    echo "$name: unreadable"; differing=$((differing + 1)); continue
  fi
  if [ "$size_before" != "$size_after" ]; then
    echo "$name: size $size_before before, $size_after after"; differing=$((differing + 1)); continue
  fi
  count=$(compare -metric AE "$before/$name" "$after/$name" null: 2>&1)
  echo "$name: $count"
  [ "$count" = 0 ] || differing=$((differing + 1))
done <<< "$names"
if [ "$differing" != 0 ]; then
  echo "$differing of $(wc -l <<< "$names") pictures differ or are missing"
  exit 1
fi
echo "all $(wc -l <<< "$names") pictures are the same"
