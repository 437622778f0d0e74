# Sourced by the Wayland desktop tests after fixture.sh: the session bus, the tray host and
# sway's view of our windows. Expects $here and $work.
log="$work/prog/tolvane.qzx"
logged() { tr -d '\r' < "$log" | grep -qx "$1"; }
host() { python3 "$here/tray_host.py" "$@"; }
bus_call() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method "org.freedesktop.DBus.$1" "$2"
}
bus_has() { bus_call NameHasOwner "$1" 2>/dev/null | grep -q true; }
bus_pid() { bus_call GetConnectionUnixProcessID "$1" | grep -o '[0-9]\+' | tail -n 1; }

# Our toplevels in sway's tree, one a line: focused (True/False), geometry as grim takes it
# ("x,y wxh", the content without borders) and title. The main window's title starts with a
# space; the tray menu, a window of its own where it has no window to hang from, has none.
views() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("app_id") == "com.corvalen.QuellixPro" and node.get("visible"):
        r, w = node["rect"], node["window_rect"]
        print(node["focused"], "%d,%d %dx%d" % (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]), node["name"], sep="\t")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
main_window() { views | awk -F '\t' '$3 == " Quellix Pro 2.2"'; }
main_window_shown() { [ -n "$(main_window)" ]; }
main_window_hidden() { [ -z "$(main_window)" ]; }
main_window_focused() { main_window | grep -q '^True'; }
main_window_unfocused() { ! main_window_focused; }
menu_shown() { views | awk -F '\t' '$3 == "Quellix Pro 2.2"' | grep -q .; }
menu_hidden() { ! menu_shown; }

window_shot() { grim -g "$(main_window | cut -f 2)" "$work/$1.png"; }
pixels_apart() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
window_changed_from() { window_shot now && [ "$(pixels_apart "$1" now)" != 0 ]; }
window_same_as() { window_shot now && [ "$(pixels_apart "$1" now)" = 0 ]; }
