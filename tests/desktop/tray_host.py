#!/usr/bin/env python3
"""Drives the program's tray item over D-Bus as a StatusNotifierItem host does.

Usage: tray_host.py item | tooltip | activate | context-menu | layout | click LABEL
  item          prints the item's bus name and path (exits 1 while none is registered)
  tooltip       prints the tooltip's title and text on one line each
  activate      a left click on the icon
  context-menu  a right click on a host that asks the item for its menu
  layout        prints the menu's top-level items in order, "-" for a separator
  click LABEL   clicks the top-level menu item with that label
  id LABEL      prints the id of the top-level menu item with that label
  get-property ID NAME
                asks the menu for one property of one item, waiting at most 3 s: prints
                "value VALUE" or "error ERROR-NAME", then the seconds the answer took
"""
import sys
import time

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def find_item(bus):
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
    if not items:
        sys.exit(1)
    service, _, path = str(items[0]).partition("/")
    return service, "/" + path


def top_level_items(bus, service, item_path):
    item = bus.get_object(service, item_path)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = bus.get_object(service, menu_path)
    _, layout = menu.GetLayout(0, 1, dbus.Array([], signature="s"), dbus_interface=MENU)
    entries = []
    for child in layout[2]:
        entry_id, properties = int(child[0]), child[1]
        if properties.get("type") == "separator":
            entries.append((entry_id, "-"))
        elif properties.get("visible", True):
            entries.append((entry_id, str(properties.get("label", ""))))
    return menu, entries


def main():
    bus = dbus.SessionBus()
    service, path = find_item(bus)
    command = sys.argv[1]
    item = bus.get_object(service, path)
    if command == "item":
        print(service, path)
    elif command == "tooltip":
        tooltip = item.Get(ITEM, "ToolTip", dbus_interface=dbus.PROPERTIES_IFACE)
        print(tooltip[2])
        print(tooltip[3])
    elif command == "activate":
        item.Activate(0, 0, dbus_interface=ITEM)
    elif command == "context-menu":
        item.ContextMenu(0, 0, dbus_interface=ITEM)
    elif command == "layout":
        for _, label in top_level_items(bus, service, path)[1]:
            print(label)
    elif command == "id":
        matching = [entry_id for entry_id, label in top_level_items(bus, service, path)[1] if label == sys.argv[2]]
        if not matching:
            sys.exit("no menu item " + sys.argv[2])
        print(matching[0])
    elif command == "get-property":
        menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        menu = bus.get_object(service, menu_path)
        asked = time.monotonic()
        try:
            value = menu.GetProperty(dbus.Int32(int(sys.argv[2])), sys.argv[3], dbus_interface=MENU, timeout=3)
            print("value", value)
        except dbus.exceptions.DBusException as error:
            print("error", error.get_dbus_name())
        print("%.3f" % (time.monotonic() - asked))
    elif command == "click":
        menu, entries = top_level_items(bus, service, path)
        matching = [entry_id for entry_id, label in entries if label == sys.argv[2]]
        if not matching:
            sys.exit("no menu item " + sys.argv[2])
        menu.Event(matching[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
