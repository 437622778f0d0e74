#!/usr/bin/env python3
"""A GlobalShortcuts portal backend for the tests: the part a compositor provides behind
xdg-desktop-portal. It grants every shortcut asked for, and on the test's call Press() emits
Activated for each, as a compositor does when the keys are pressed.

Usage: shortcuts_backend.py BUS_NAME
Test interface on /org/freedesktop/portal/desktop, com.corvalen.QuellixPro.TestBackend:
  Bound() -> a(sss)  session, shortcut id and preferred trigger of every bound shortcut
  Press()            emits Activated for every bound shortcut
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
TEST = "com.corvalen.QuellixPro.TestBackend"


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bound = []  # (session, id, preferred trigger)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IMPL and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)} if interface == IMPL else {}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session, app_id, options):
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session, shortcuts, parent_window, options):
        granted = []
        for shortcut_id, properties in shortcuts:
            trigger = str(properties.get("preferred_trigger", ""))
            self.bound.append((str(session), str(shortcut_id), trigger))
            granted.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                "description": properties.get("description", ""),
                "trigger_description": dbus.String(trigger, variant_level=1),
            }, signature="sv"))))
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array(granted, signature="(sa{sv})")},
                                               signature="sv")

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session):
        listed = [dbus.Struct((shortcut_id, dbus.Dictionary({}, signature="sv")))
                  for bound_session, shortcut_id, _ in self.bound if bound_session == str(session)]
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array(listed, signature="(sa{sv})")},
                                               signature="sv")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(TEST, out_signature="a(sss)")
    def Bound(self):
        return self.bound

    @dbus.service.method(TEST)
    def Press(self):
        for session, shortcut_id, _ in self.bound:
            self.Activated(dbus.ObjectPath(session), shortcut_id, dbus.UInt64(0), dbus.Dictionary({}, signature="sv"))
            self.Deactivated(dbus.ObjectPath(session), shortcut_id, dbus.UInt64(1), dbus.Dictionary({}, signature="sv"))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    name = dbus.service.BusName(sys.argv[1], bus)
    GLib.MainLoop().run()
    del backend, name


if __name__ == "__main__":
    main()
