#!/usr/bin/python3
# A stand-in of the desktop keyring (the Secret Service) whose collection is locked and whose unlock prompt is
# never answered, as a keyring waiting for a password nobody types. Reads find nothing; every write asks for the
# prompt, which never completes. Run on a private bus; prints "ready" once it owns its name.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.Secret.Service"
PROMPT = "org.freedesktop.Secret.Prompt"
PROPERTIES = "org.freedesktop.DBus.Properties"
ROOT = "/org/freedesktop/secrets"
COLLECTION = ROOT + "/collection/login"
PROMPT_PATH = ROOT + "/prompt/unlock"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class Service(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, ROOT)

    @dbus.service.method(SERVICE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, _input):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain", name="org.freedesktop.DBus.Error.NotSupported")
        return dbus.String("", variant_level=1), dbus.ObjectPath(ROOT + "/session/1")

    @dbus.service.method(SERVICE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, _attributes):
        return dbus.Array([], signature="o"), dbus.Array([], signature="o")

    @dbus.service.method(SERVICE, in_signature="s", out_signature="o")
    def ReadAlias(self, _name):
        return dbus.ObjectPath(COLLECTION)

    @dbus.service.method(SERVICE, in_signature="ao", out_signature="aoo")
    def Unlock(self, _objects):
        return dbus.Array([], signature="o"), dbus.ObjectPath(PROMPT_PATH)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, _interface, name):
        return self.GetAll(_interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, _interface):
        return {"Collections": dbus.Array([dbus.ObjectPath(COLLECTION)], signature="o")}


class Collection(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)

    @dbus.service.method("org.freedesktop.Secret.Collection", in_signature="a{sv}(oayays)b", out_signature="oo")
    def CreateItem(self, _properties, _secret, _replace):
        return dbus.ObjectPath("/"), dbus.ObjectPath(PROMPT_PATH)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, _interface, name):
        return self.GetAll(_interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, _interface):
        return {"Locked": dbus.Boolean(True), "Label": dbus.String("Login"),
                "Items": dbus.Array([], signature="o")}


class Prompt(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, PROMPT_PATH)

    @dbus.service.method(PROMPT, in_signature="s", out_signature="")
    def Prompt(self, _window):
        # Shown, and never answered: no Completed signal ever comes.
        print("prompted", flush=True)

    @dbus.service.method(PROMPT, in_signature="", out_signature="")
    def Dismiss(self):
        pass


# libsecret writes to the default collection by its alias path.
services = [Service(), Collection(COLLECTION), Collection(ROOT + "/aliases/default"), Prompt()]
name = dbus.service.BusName("org.freedesktop.secrets", bus)
print("ready", flush=True)
GLib.MainLoop().run()
