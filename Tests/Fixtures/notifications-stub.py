#!/usr/bin/python3
# A stand-in notification server for tests, on the bus DBUS_SESSION_BUS_ADDRESS names, made with GDBus:
# org.freedesktop.Notifications with the "Inhibited" property that servers with a do-not-disturb mode publish
# (GNOME Shell, KDE Plasma, swaync, mako). Prints "ready" once it owns the name. Each line on standard input
# is a command, answered "done <command>" once carried out:
#   inhibit   do-not-disturb goes on
#   release   do-not-disturb goes off
#   vanish    the server leaves the bus (its name is released)
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

SERVICE_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <property name="Inhibited" type="b" access="read"/>
  </interface>
</node>
"""
interface = Gio.DBusNodeInfo.new_for_xml(SERVICE_XML).interfaces[0]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
inhibited = [False]


def call(connection, sender, path, name, method, parameters, invocation):
    invocation.return_value(GLib.Variant("(as)", (["body"],)))


def get(connection, sender, path, name, prop):
    return GLib.Variant("b", inhibited[0])


bus.register_object(PATH, interface, call, get, None)
loop = GLib.MainLoop()
owner = Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                       lambda connection, name: print("ready", flush=True), None)


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    word = line.strip()
    if word in ("inhibit", "release"):
        inhibited[0] = word == "inhibit"
    elif word == "vanish":
        Gio.bus_unown_name(owner)
    bus.flush_sync(None)
    print("done " + word, flush=True)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  command)
loop.run()
