#!/usr/bin/python3
"""A DDE client of QVRuraDodud on the session bus, written with python3-dbus.

It holds its advise links for as long as it runs and prints, one JSON line
each on standard output, its unique bus name at the start, the reply of
every command and every AdviseData it receives. Commands come as JSON
arrays, one a line, on standard input:

  ["request", topic, item, format]       -> {"reply": [ack, text]}
  ["poke", topic, item, format, text]    -> {"reply": ack}
  ["poke_size", topic, item, format, n]  -> {"reply": ack}   (a text of n "x")
  ["execute", topic, command]            -> {"reply": ack}
  ["advise", topic, item, format, hot]   -> {"reply": ack}
  ["unadvise", topic, item, format]      -> {"reply": ack}
  ["advise_many", prefix, count]         -> {"reply": accepted}  (hot links on prefix0..)
  ["poke_many", item, count]             -> {"reply": accepted}  (texts "0", "1", ...)
  ["stall"]   stops reading the bus (and standard input) for good
  ["exit"]    ends the client
Errors of a call come back as {"error": name}.
"""
import json
import os
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

NAME = "net.quvanet.QVRuraDodud"
PATH = "/net/quvanet/QVRuraDodud/DDE"
INTERFACE = "net.quvanet.QVRuraDodud.DDE"


def emit(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    dde = dbus.Interface(bus.get_object(NAME, PATH, introspect=False), INTERFACE)
    loop = GLib.MainLoop()

    def on_data(topic, item, fmt, text):
        emit({"data": [str(topic), str(item), int(fmt), str(text)]})

    bus.add_signal_receiver(on_data, signal_name="AdviseData", dbus_interface=INTERFACE,
                            path=PATH)

    def run(command):
        verb, args = command[0], command[1:]
        if verb == "request":
            ack, text = dde.Request(args[0], args[1], dbus.Int32(args[2]))
            return [bool(ack), str(text)]
        if verb == "poke":
            return bool(dde.Poke(args[0], args[1], dbus.Int32(args[2]), args[3]))
        if verb == "poke_size":
            return bool(dde.Poke(args[0], args[1], dbus.Int32(args[2]), "x" * args[3]))
        if verb == "execute":
            return bool(dde.Execute(args[0], args[1]))
        if verb == "advise":
            return bool(dde.Advise(args[0], args[1], dbus.Int32(args[2]), dbus.Boolean(args[3])))
        if verb == "unadvise":
            return bool(dde.Unadvise(args[0], args[1], dbus.Int32(args[2])))
        if verb == "advise_many":
            return sum(bool(dde.Advise("DATA", "%s%d" % (args[0], i), dbus.Int32(1), True))
                       for i in range(args[1]))
        if verb == "poke_many":
            return sum(bool(dde.Poke("DATA", args[0], dbus.Int32(1), str(i)))
                       for i in range(args[1]))
        raise ValueError("unknown command " + verb)

    pending = bytearray()

    def handle(command):
        if command[0] == "exit":
            loop.quit()
            return False
        if command[0] == "stall":
            emit({"reply": "stalled"})
            while True:
                time.sleep(3600)
        try:
            emit({"reply": run(command)})
        except dbus.DBusException as e:
            emit({"error": e.get_dbus_name()})
        return True

    def on_input(source, condition):
        # Raw reads: a buffered reader could hold lines the watch never sees.
        chunk = os.read(sys.stdin.fileno(), 1 << 16)
        if not chunk:
            loop.quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            if not handle(json.loads(line)):
                return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    emit({"name": bus.get_unique_name()})
    loop.run()


if __name__ == "__main__":
    main()
