#!/usr/bin/python3
# Stand-ins of logind and the screen saver for tests, both on one private bus under dbus-run-session, made with
# python-dbusmock. logind knows two sessions of this user, "c2" (the one GetSession("auto") names) and "c3".
# Prints the bus address, then "ready". Each line on standard input is a command, answered "done <command>"
# once carried out:
#   lock <session>, unlock <session>   logind's Lock or Unlock signal on that session
#   dark, woken                        the screen saver's ActiveChanged, true or false
#   sleep, wake                        logind's PrepareForSleep, true or false
#   impostor-lock <session>            a Lock signal on that session's path from a connection that is not logind
#   impostor-sleep                     a PrepareForSleep(true) on logind's path from a connection that is not logind
#   vanish                             logind and the screen saver leave the bus (their names are released)
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
import dbusmock.mockobject
from gi.repository import GLib

LOGIN = "org.freedesktop.login1"
LOGIN_PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
SAVER = "org.freedesktop.ScreenSaver"
SAVER_PATH = "/org/freedesktop/ScreenSaver"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
bus = dbus.SessionBus()


def mock(name, path, interface):
    bus_name = dbus.service.BusName(name, bus, do_not_queue=True)
    # Its log of calls would go to standard output, which carries the answers.
    obj = dbusmock.mockobject.DBusMockObject(bus_name, path, interface, {}, logfile=os.devnull)
    dbusmock.mockobject.objects[path] = obj
    return obj


login = mock(LOGIN, LOGIN_PATH, MANAGER)
login.AddTemplate("logind", None)
for session, active in (("c2", True), ("c3", False)):
    login.AddSession(session, "seat0", dbus.UInt32(os.getuid()), "tester", active)
# "auto" is the caller's own session.
login.AddMethod(MANAGER, "GetSession", "s", "o",
                'ret = dbus.ObjectPath("/org/freedesktop/login1/session/" + ("c2" if args[0] == "auto" else args[0]))')
saver = mock(SAVER, SAVER_PATH, SAVER)


class Impostor(dbus.service.Object):
    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        pass


class SleepImpostor(dbus.service.Object):
    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass


impostor_bus = dbus.bus.BusConnection(address)

print(address, flush=True)
print("ready", flush=True)


def session_object(session):
    return dbusmock.mockobject.objects[LOGIN_PATH + "/session/" + session]


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words[:1] == ["lock"]:
        session_object(words[1]).EmitSignal(SESSION, "Lock", "", [])
    elif words[:1] == ["unlock"]:
        session_object(words[1]).EmitSignal(SESSION, "Unlock", "", [])
    elif words == ["dark"]:
        saver.EmitSignal(SAVER, "ActiveChanged", "b", [True])
    elif words == ["woken"]:
        saver.EmitSignal(SAVER, "ActiveChanged", "b", [False])
    elif words == ["sleep"]:
        login.EmitSignal(MANAGER, "PrepareForSleep", "b", [True])
    elif words == ["wake"]:
        login.EmitSignal(MANAGER, "PrepareForSleep", "b", [False])
    elif words == ["impostor-sleep"]:
        impostor = SleepImpostor(impostor_bus, LOGIN_PATH)
        impostor.PrepareForSleep(True)
        impostor_bus.flush()
        impostor.remove_from_connection()
    elif words == ["vanish"]:
        bus.release_name(LOGIN)
        bus.release_name(SAVER)
    elif words[:1] == ["impostor-lock"]:
        impostor = Impostor(impostor_bus, LOGIN_PATH + "/session/" + words[1])
        impostor.Lock()
        impostor_bus.flush()
        impostor.remove_from_connection()
    print("done " + line.strip(), flush=True)
    return True


loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
