# Sourced by the desktop tests: a private copy of the program over a fixture of 256 MiB with
# 192 MiB available and no swap (every run is small), temporary settings, hive and runtime
# folder, and the helpers the tests share. Expects $tolvane; sets $work and $pid.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
pid=""
extra_cleanup() { :; }
cleanup() { extra_cleanup; [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; [ -f "$work/stderr" ] && cat "$work/stderr" >&2; exit 1; }
# Waits up to $1 seconds for the program to end, having been asked to by $2, and fails unless it
# ended with status 0.
expect_end() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$2 did not end the program"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "the program ended with status $status"
}
# Polls a command for up to $1 seconds.
wait_until() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

mkdir -p "$work/proc" "$work/sys" "$work/config" "$work/prog" "$work/runtime"
chmod 700 "$work/runtime"
printf 'MemTotal:       262144 kB\nMemFree:        196608 kB\nMemAvailable:   196608 kB\nSwapTotal:           0 kB\nSwapFree:            0 kB\n' \
  > "$work/proc/meminfo"
cp "$tolvane" "$work/prog/Tolvane"
export QUELLIX_PROC_ROOT="$work/proc" QUELLIX_SYS_ROOT="$work/sys" XDG_CONFIG_HOME="$work/config" \
       QUELLIX_MACHINE_HIVE="$work/machine.reg" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/runtime" \
       LSAN_OPTIONS="suppressions=$here/lsan.supp"

# The embedded tray icon of ours, if any.
tray_icon() { xwininfo -root -tree | grep '("Tolvane" ' | grep ' 2[24]x2[24]+' | head -n 1; }

# Waits for our icon in the tray and notes where to click it.
wait_for_tray_icon() {
  wait_until 60 tray_icon || fail "no icon in the tray"
  local geometry
  geometry=$(tray_icon | awk '{print $NF}')
  icon_x=$(( $(echo "$geometry" | cut -d+ -f2) + 10 ))
  icon_y=$(( $(echo "$geometry" | cut -d+ -f3) + 10 ))
}
main_window_shown() { xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$'; }
# The menu is an unnamed-class popup of ours, mapped while open.
menu_open() {
  local id
  for id in $(xwininfo -root -tree | grep '"Quellix Pro 2.2": ("Tolvane" ' | grep -v ' 2[24]x2[24]+' | awk '{print $1}'); do
    xwininfo -id "$id" | grep -q 'IsViewable' && return 0
  done
  return 1
}
# Opens the tray icon's menu (wait_for_tray_icon first) and chooses the item $1 steps down.
open_menu_and_choose() {
  local downs=$1 keys=()
  xdotool mousemove "$icon_x" "$icon_y" click 3
  # Under the sanitizers a click right after a run's window has gone back to the tray is
  # now and then lost on this desktop; a person would click again, and so does the test.
  if ! wait_until 5 menu_open; then
    xdotool mousemove "$icon_x" "$icon_y" click 3
    wait_until 10 menu_open || fail "the tray menu did not open"
  fi
  sleep 0.3
  for _ in $(seq "$downs"); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
}
