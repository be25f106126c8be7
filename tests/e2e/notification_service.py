#!/usr/bin/python3
# A stand-in desktop notification service for the end-to-end tests: owns
# org.freedesktop.Notifications on the session bus and prints each shown
# notification as a JSON line {"summary", "body"}.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(dbus.service.BusName(NAME, bus), '/org/freedesktop/Notifications')
        self.last = 0

    @dbus.service.method(NAME, in_signature='', out_signature='ssss')
    def GetServerInformation(self):
        return ('stand-in', 'nolvi tests', '1', '1.2')

    @dbus.service.method(NAME, in_signature='', out_signature='as')
    def GetCapabilities(self):
        return ['body']

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        print(json.dumps({'summary': str(summary), 'body': str(body)}), flush=True)
        self.last += 1
        return self.last

    @dbus.service.method(NAME, in_signature='u', out_signature='')
    def CloseNotification(self, notification_id):
        pass


DBusGMainLoop(set_as_default=True)
service = Service(dbus.SessionBus())
print('ready', flush=True)
GLib.MainLoop().run()
