#!/usr/bin/python3
# A stand-in of GNOME's ScreenCast service for tests, on the bus DBUS_SESSION_BUS_ADDRESS names, made with
# GDBus as Mutter's is, so the introspection of its objects is GDBus's own. Prints "ready" once it owns the
# service's name. Each line on standard input is a command, answered "done <command>" once carried out:
#   share    a screencast session starts (an object under /org/gnome/Mutter/ScreenCast/Session, with a stream)
#   stop     the last session started stops
#   vanish   the service leaves the bus (its name is released)
import sys

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.ScreenCast"
PATH = "/org/gnome/Mutter/ScreenCast"

SERVICE_XML = """
<node>
  <interface name="org.gnome.Mutter.ScreenCast">
    <method name="CreateSession">
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="session_path" type="o" direction="out"/>
    </method>
    <property name="Version" type="i" access="read"/>
  </interface>
  <interface name="org.gnome.Mutter.ScreenCast.Session">
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="Closed"/>
  </interface>
  <interface name="org.gnome.Mutter.ScreenCast.Stream">
    <signal name="PipeWireStreamAdded"><arg name="node_id" type="u"/></signal>
    <property name="Parameters" type="a{sv}" access="read"/>
  </interface>
</node>
"""
info = Gio.DBusNodeInfo.new_for_xml(SERVICE_XML)
service, session, stream = info.interfaces

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "a stand-in")


def get(connection, sender, path, interface, name):
    if name == "Version":
        return GLib.Variant("i", 4)
    return GLib.Variant("a{sv}", {})


bus.register_object(PATH, service, call, get, None)
sessions = []
serial = 0
owned = []
loop = GLib.MainLoop()


def acquired(connection, name):
    owned.append(name)
    print("ready", flush=True)


owner = Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, None)


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    word = line.strip()
    global serial
    if word == "share":
        serial += 1
        sessions.append((bus.register_object(PATH + "/Session/u%d" % serial, session, call, get, None),
                         bus.register_object(PATH + "/Stream/u%d" % serial, stream, call, get, None)))
    elif word == "stop" and sessions:
        for registration in sessions.pop():
            bus.unregister_object(registration)
    elif word == "vanish":
        Gio.bus_unown_name(owner)
    bus.flush_sync(None)
    print("done " + word, flush=True)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  command)
loop.run()
