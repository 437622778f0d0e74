#!/usr/bin/env bash
# Pictures of the main window's six tabs, of the tray menu and of the tray icon, once in the
# designed fonts and once with those out of the program's reach (the desktop's fallback face),
# each in a private desktop of its own (session.sh). Every figure the window shows comes from
# fixture files that never change, so two runs of the same program give the same pixels, and
# two builds can be held against each other with compare_screens.sh.
# Usage: screens.sh OUTPUT_DIR path/to/Tolvane
# Writes OUTPUT_DIR/{designed,fallback}-{memory,monitor,processes,report,settings,about,
# traymenu,trayicon}.png. The fallback set needs root: the fonts are hidden from the program
# by an empty file system mounted over their folder in a mount namespace of its own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fonts_folder=/usr/share/wine/fonts

if [ "${1:-}" != --inside ]; then
  [ $# = 2 ] || { echo "usage: $0 OUTPUT_DIR path/to/Tolvane" >&2; exit 2; }
  [ -x "$2" ] || { echo "screens.sh: $2 is not a program" >&2; exit 2; }
  for face in tahoma.ttf tahomabd.ttf ms_sans_serif.ttf; do
    [ -f "$fonts_folder/$face" ] || { echo "screens.sh: $fonts_folder/$face is missing" >&2; exit 2; }
  done
  [ "$(id -u)" = 0 ] || { echo "screens.sh: the fallback set needs root (a mount namespace)" >&2; exit 2; }
  mkdir -p "$1"
  out=$(cd "$1" && pwd)
  program=$(realpath "$2")
  for fonts in designed fallback; do
    "$here/session.sh" "$here/screens.sh" --inside "$fonts" "$out" "$program"
  done
  # The second set is worth having only if the fonts made a difference.
  if compare -metric AE "$out/designed-memory.png" "$out/fallback-memory.png" null: >/dev/null 2>&1; then
    echo "screens.sh: the fallback shots equal the designed ones: the fonts were not hidden" >&2
    exit 1
  fi
  exit 0
fi

fonts=$2
out=$3
tolvane=$4
source "$here/fixture.sh"

# Nothing of the caller's desktop may change the looks: no style, theme or scale of theirs,
# no session bus (the icon goes into the XEmbed tray here), no fonts of their own.
unset QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
      QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_SCALE_FACTOR_ROUNDING_POLICY \
      QT_QUICK_CONTROLS_STYLE DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP \
      XDG_SESSION_TYPE DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_STATE_HOME
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
       LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
# The program is ended by a kill: leaks are not what these pictures are about.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" LSAN_OPTIONS="detect_leaks=0"

# 2 GiB of memory of which 1.25 GiB are available, 1 GiB of swap of which 256 MiB are used.
printf '%s\n' 'MemTotal:        2097152 kB' 'MemFree:         1048576 kB' 'MemAvailable:    1310720 kB' \
  'Buffers:           65536 kB' 'Cached:           262144 kB' 'SwapTotal:       1048576 kB' \
  'SwapFree:         786432 kB' > "$work/proc/meminfo"
# Two processors, each 1 % busy since boot; as the figures never move, every later reading is
# the floor of 1 % too, so the load shown and drawn is the same from the first reading on.
printf '%s\n' 'cpu  20 0 0 1980 0 0 0 0 0 0' 'cpu0 10 0 0 990 0 0 0 0 0 0' 'cpu1 10 0 0 990 0 0 0 0 0 0' \
  'intr 0' 'ctxt 0' 'btime 1236942000' 'processes 8' 'procs_running 1' 'procs_blocked 0' > "$work/proc/stat"
# A few processes, the program's own among them (which the table leaves out) and a kernel
# thread without memory figures (which it leaves out too).
add_process() {
  local pid=$1 name=$2 rss=$3 hwm=$4 swap=$5
  mkdir -p "$work/proc/$pid"
  {
    printf 'Name:\t%s\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t%s\nPid:\t%s\n' "$name" "$pid" "$pid"
    [ -z "$rss" ] || printf 'VmPeak:\t  %s kB\nVmHWM:\t  %s kB\nVmRSS:\t  %s kB\nVmSwap:\t  %s kB\n' \
      "$((hwm * 2))" "$hwm" "$rss" "$swap"
    printf 'Threads:\t1\n'
  } > "$work/proc/$pid/status"
}
add_process 1 systemd 12288 14336 0
add_process 2 kthreadd "" "" ""
add_process 412 Xorg 98304 131072 2048
add_process 733 openbox 20480 20480 0
add_process 1021 firefox 524288 600064 16384
add_process 1034 'Web Content' 262144 307200 4096
add_process 1088 bash 5120 5632 0
add_process 1200 Tolvane 65536 70000 0
# The cleaning log beside the program: three runs.
printf '%s\r\n' '5,4' 'cw 0,172' 'cw 1,90' 'cw 2,90' 'cw 3,82' 'cw 4,80' \
  '0,0,Date & Time' '1,0,Free RAM' '2,0,Used RAM' '3,0,Target RAM' '4,0,RAM Cleared' \
  '0,1,14/03/2009 10:15:02' '1,1,612 MiB' '2,1,1436 MiB' '3,1,1023 MiB' '4,1,388 MiB' \
  '0,2,15/03/2009 08:02:47' '1,2,1280 MiB' '2,2,768 MiB' '3,2,409 MiB' '4,2,0 MiB' \
  '0,3,16/03/2009 21:40:13' '1,3,402 MiB' '2,3,1646 MiB' '3,3,1638 MiB' '4,3,1101 MiB' \
  > "$work/prog/tolvane.qzx"
# The settings as a first start writes them.
mkdir -p "$work/config/quellix-pro"
printf '%s\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_CURRENT_USER\software]' '' \
  '[HKEY_CURRENT_USER\software\Corvalen]' '' '[HKEY_CURRENT_USER\software\Corvalen\Quellix Pro]' \
  '"Auto Start"=dword:00000000' '"Update Period"=dword:00000001' '"Attempts"=dword:00000002' \
  '"Automatic RAM Freeing"=dword:00000000' '"Automatic RAM Free Silent"=dword:00000001' \
  '"Automatic Level"=dword:0000000f' '"Automatic Trigger Level"=dword:0000000f' \
  '"CPU Threshold"=dword:0000004b' '"Target RAM"=dword:00000014' '"Monitor View"=dword:00000001' \
  '"Global Font"=dword:00ffffff' '"Unload DLLs"=dword:00000001' '"IEC"=dword:00000001' \
  '"Processes"=dword:00000001' '"Processes Update"=dword:0000001e' > "$work/config/quellix-pro/user.reg"

shot() { import -window "$1" -define png:exclude-chunk=date,time "$2"; }
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# Shoots window $1 into $2 once two shots in a row, a moment apart, are the same.
steady_shot() {
  shot "$1" "$work/steady.png"
  for _ in $(seq 50); do
    sleep 0.4
    shot "$1" "$work/next.png"
    if same_pixels "$work/steady.png" "$work/next.png"; then
      mv "$work/next.png" "$2"
      return 0
    fi
    mv "$work/next.png" "$work/steady.png"
  done
  fail "window $1 did not come to rest"
}
# How many columns of the picture $1 hold the free-memory trace's pure green.
trace_width() {
  local box
  box=$(convert "$1" -fill black +opaque '#00FF00' -format '%@' info: 2>/dev/null)
  echo "${box%%x*}"
}
menu_window() {
  local id
  for id in $(xwininfo -root -tree | grep '"Quellix Pro 2.2": ("Tolvane" ' | grep -v ' 2[24]x2[24]+' | awk '{print $1}'); do
    xwininfo -id "$id" | grep -q 'IsViewable' && { echo "$id"; return 0; }
  done
  return 1
}
# The pointer rests outside every window, so nothing is hovered and no tooltip opens.
pointer_away() { xdotool mousemove 0 767; }
# Presses Right on the tab bar until the shot of the window satisfies $1 (given the new shot);
# a key lost while the desktop is busy is pressed again.
step_right() {
  local arrived=$1
  for _ in 1 2 3; do
    xdotool key Right
    for _ in $(seq 30); do
      shot "$window" "$work/now.png"
      "$arrived" "$work/now.png" && return 0
      sleep 0.1
    done
  done
  fail "the tab bar did not move on"
}
on_graph() { [ "$(trace_width "$1")" != 0 ]; }
off_graph() { [ "$(trace_width "$1")" = 0 ]; }
changed() { ! same_pixels "$1" "$work/last.png"; }
now_changed() { shot "$window" "$work/now.png" && changed "$work/now.png"; }

if [ "$fonts" = designed ]; then
  "$work/prog/Tolvane" 2>"$work/stderr" &
else
  # An empty folder where the designed fonts lie, for this program only.
  unshare --mount -- sh -c 'mount -t tmpfs -o size=64k,mode=755 none "$1" && shift && exec "$@"' sh \
    "$fonts_folder" "$work/prog/Tolvane" 2>"$work/stderr" &
fi
pid=$!

# The program starts hidden, its icon in the tray.
wait_for_tray_icon
pointer_away
sleep 1
icon=$(tray_icon | awk '{print $1}')
steady_shot "$icon" "$out/$fonts-trayicon.png"
xdotool mousemove "$icon_x" "$icon_y" click 3
if ! wait_until 5 menu_window; then
  xdotool mousemove "$icon_x" "$icon_y" click 3
  wait_until 10 menu_window || fail "the tray menu did not open"
fi
steady_shot "$(menu_window)" "$out/$fonts-traymenu.png"
# Show Main Window, the fifth item down.
xdotool key Down Down Down Down Down Return
pointer_away
wait_until 20 main_window_shown || fail "Show Main Window did not show the window"
window=$(main_window_shown | head -n 1)

# A click on the first tab gives the tab bar the keyboard.
sleep 1
xdotool mousemove --window "$window" 30 12 click 1
pointer_away

# The graph gains a point a second from the start on, its traces flat: its picture depends
# only on how many points it has, which the width of the green trace tells (one column more
# than the points while they do not fill the graph).
graph_points=20
step_right on_graph
arrived_at=$(( $(trace_width "$work/now.png") - 1 ))
for _ in $(seq 600); do
  shot "$window" "$work/now.png"
  width=$(trace_width "$work/now.png")
  [ "$width" -lt $((graph_points + 1)) ] || break
  sleep 0.1
done
[ "$width" = $((graph_points + 1)) ] \
  || fail "the graph had $((width - 1)) points, not $graph_points, when shot (a slow start needs more)"
cp "$work/now.png" "$out/$fonts-monitor.png"
cp "$work/now.png" "$work/last.png"

step_right off_graph
steady_shot "$window" "$out/$fonts-processes.png"
previous=processes
for tab in report settings about; do
  cp "$out/$fonts-$previous.png" "$work/last.png"
  step_right changed
  steady_shot "$window" "$out/$fonts-$tab.png"
  previous=$tab
done
# Back to the first tab, whose figures have long been read.
cp "$out/$fonts-about.png" "$work/last.png"
xdotool mousemove --window "$window" 30 12 click 1
pointer_away
wait_until 5 now_changed || fail "the first tab was not shown again"
steady_shot "$window" "$out/$fonts-memory.png"

# Six different pictures, or a key went astray.
tabs=(memory monitor processes report settings about)
for a in "${tabs[@]}"; do
  for b in "${tabs[@]}"; do
    [ "$a" \< "$b" ] || continue
    same_pixels "$out/$fonts-$a.png" "$out/$fonts-$b.png" && fail "the $a and $b shots are the same"
  done
done
kill -0 "$pid" 2>/dev/null || fail "the program ended"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
[ ! -s "$work/stderr" ] || { echo "the program said:" >&2; cat "$work/stderr" >&2; }
echo "ok: $fonts shots in $out (the graph had $arrived_at of its $graph_points points when its tab came up)"
