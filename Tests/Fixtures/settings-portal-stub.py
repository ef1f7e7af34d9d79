#!/usr/bin/python3
# A stand-in of the desktop settings portal for tests, run on a private bus under dbus-run-session. It
# answers Read for GNOME's "enable-animations" and prints the bus address, then "ready". Each line on its
# standard input is a command: "true" or "false" sets the value and emits SettingChanged; "other" emits a
# change of another key; "text" emits the key with a text value. With --no-portal it claims no name.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
import os
from gi.repository import GLib

INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.gnome.desktop.interface"
KEY = "enable-animations"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class Settings(dbus.service.Object):
    def __init__(self, value):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.value = value

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) != (NAMESPACE, KEY):
            raise dbus.exceptions.DBusException("Requested setting not found",
                                                name="org.freedesktop.portal.Error.NotFound")
        # The portal's first version wraps the value in a second variant.
        return dbus.Boolean(self.value, variant_level=1)

    @dbus.service.signal(INTERFACE, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass


no_portal = "--no-portal" in sys.argv
initial = "--animations-off" not in sys.argv
if not no_portal:
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    settings = Settings(initial)
print(os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
print("ready", flush=True)


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    word = line.strip()
    if not no_portal:
        if word in ("true", "false"):
            settings.value = word == "true"
            settings.SettingChanged(NAMESPACE, KEY, dbus.Boolean(settings.value, variant_level=1))
        elif word == "other":
            settings.SettingChanged(NAMESPACE, "gtk-theme", dbus.String("Adwaita", variant_level=1))
        elif word == "text":
            settings.SettingChanged(NAMESPACE, KEY, dbus.String("yes", variant_level=1))
    print("done " + word, flush=True)
    return True


loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
