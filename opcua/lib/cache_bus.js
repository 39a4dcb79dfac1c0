"use strict";
// The server's cache interface for bridges (net.quvanet.QVRuraDodud.Cache),
// as a client sees it: the whole cache, the numbered batches of changes,
// writes and history rows. It keeps a mirror of each cache in step: it
// subscribes to ItemsChanged first, then asks for Items, drops the changes
// the answer already holds, and asks again after a gap in the numbers or
// when the server comes back on the bus.
const { EventEmitter } = require("events");
const dbus = require("@homebridge/dbus-native");

const SERVICE = "net.quvanet.QVRuraDodud";
const PATH = "/net/quvanet/QVRuraDodud/Cache";
const INTERFACE = "net.quvanet.QVRuraDodud.Cache";
const DDE_PATH = "/net/quvanet/QVRuraDodud/DDE";
const DDE_INTERFACE = "net.quvanet.QVRuraDodud.DDE";

// An item of the bus: [name, value, timeMs, quality].
function toItem(raw) {
  return { name: raw[0], value: raw[1], time: Number(raw[2]), quality: Number(raw[3]) };
}

// The bus client options for `bus`: "session", "system" or an address.
function busOptions(bus) {
  if (bus === "system") {
    return { busAddress: process.env.DBUS_SYSTEM_BUS_ADDRESS || "unix:path=/var/run/dbus/system_bus_socket" };
  }
  const address = bus === "session" || !bus ? process.env.DBUS_SESSION_BUS_ADDRESS : bus;
  if (!address) throw new Error("no session bus address (DBUS_SESSION_BUS_ADDRESS)");
  // Abstract sockets need no native module: Node reaches them with a
  // leading zero byte.
  const abstract = /^unix:abstract=([^,;]+)/.exec(address);
  if (abstract) return { socket: "\u0000" + abstract[1] };
  return { busAddress: address };
}

class CacheBus extends EventEmitter {
  // Events: "synced" (cacheName, items) after every full read; "changed"
  // (cacheName, items) for changes in order; "server" (up: boolean);
  // "error" (Error) for a lost bus connection.
  constructor(bus) {
    super();
    this.busName = bus;
    this.synced = new Map(); // cache name -> { expected, syncing, buffer }
    this.serverUp = false;
  }

  // Connects, subscribes and reads every cache; resolves once read (or
  // once it is known that no server runs: it is read when it comes).
  async start() {
    this.bus = dbus.createClient(busOptions(this.busName));
    this.bus.connection.on("error", (error) => this.emit("error", error));
    this.bus.connection.on("end", () => this.emit("error", new Error("the bus connection ended")));
    this.bus.connection.on("message", (message) => this.onMessage(message));
    await this.call(this.bus.addMatch.bind(this.bus),
      `type='signal',sender='${SERVICE}',path='${PATH}',interface='${INTERFACE}',member='ItemsChanged'`);
    await this.call(this.bus.addMatch.bind(this.bus),
      `type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='${SERVICE}'`);
    const owner = await this.invokeDbus("NameHasOwner", "s", [SERVICE]);
    if (owner) await this.serverCameUp();
  }

  stop() {
    if (this.bus) this.bus.connection.end();
  }

  call(fn, ...args) {
    return new Promise((resolve, reject) => fn(...args, (error, result) => (error ? reject(error) : resolve(result))));
  }

  invokeDbus(member, signature, body) {
    return new Promise((resolve, reject) => {
      this.bus.invoke({ destination: "org.freedesktop.DBus", path: "/org/freedesktop/DBus",
                        interface: "org.freedesktop.DBus", member, signature, body },
                      (error, ...result) => (error ? reject(error) : resolve(result[0])));
    });
  }

  // Calls a member of the cache interface; resolves with the reply's
  // arguments, rejects with { name, message } of a D-Bus error.
  invoke(member, signature, body, path = PATH, iface = INTERFACE) {
    return new Promise((resolve, reject) => {
      this.bus.invoke({ destination: SERVICE, path, interface: iface, member, signature, body },
                      (error, ...result) => (error ? reject(error) : resolve(result)));
    });
  }

  async serverCameUp() {
    this.serverUp = true;
    this.emit("server", true);
    const [names] = await this.invoke("Caches", "", []);
    for (const name of names) await this.resync(name);
  }

  onMessage(message) {
    if (message.type !== 4) return; // signals only
    if (message.interface === INTERFACE && message.member === "ItemsChanged") {
      const [cache, first, items] = message.body;
      this.onChanges(cache, Number(first), items.map(toItem));
    } else if (message.member === "NameOwnerChanged" && message.body[0] === SERVICE) {
      const up = message.body[2] !== "";
      if (up) {
        this.serverCameUp().catch((error) => this.emit("warning", error));
      } else {
        this.serverUp = false;
        this.synced.clear();
        this.emit("server", false);
      }
    }
  }

  onChanges(cache, first, items) {
    const state = this.synced.get(cache);
    if (!state) return; // not read yet: Items will hold these
    if (state.syncing) {
      state.buffer.push([first, items]);
      return;
    }
    if (first > state.expected) {
      // Changes were lost on the way: read the whole cache again.
      this.resync(cache).catch((error) => this.emit("warning", error));
      return;
    }
    const fresh = items.slice(state.expected - first);
    if (fresh.length === 0) return;
    state.expected = first + items.length;
    this.emit("changed", cache, fresh);
  }

  async resync(cache) {
    const state = { expected: 0, syncing: true, buffer: [] };
    this.synced.set(cache, state);
    const [sequence, raw] = await this.invoke("Items", "s", [cache]);
    state.expected = Number(sequence) + 1;
    state.syncing = false;
    this.emit("synced", cache, raw.map(toItem));
    for (const [first, items] of state.buffer.splice(0)) this.onChanges(cache, first, items);
  }

  // Writes `text` into an item; resolves with the item as it became.
  async write(cache, item, text) {
    const [raw] = await this.invoke("Write", "sss", [cache, item, text]);
    return toItem(raw);
  }

  // One page of history rows of STATION.SENSOR `item` between start and
  // end (ms since 1970 UTC, inclusive), after the row (afterTime,
  // afterSource); resolves with { rows: [{ time, value, source }], more }.
  async history(item, start, end, afterTime, afterSource, maxRows) {
    const [rows, more] = await this.invoke("History", "sxxxsu",
      [item, start, end, afterTime, afterSource, maxRows]);
    return { rows: rows.map((r) => ({ time: Number(r[0]), value: r[1], source: r[2] })), more };
  }

  // The text of a DDE SYSTEM topic item ("Topics", "Formats", "SysItems").
  async systemItem(name) {
    const [ack, text] = await this.invoke("Request", "ssi", ["SYSTEM", name, 1], DDE_PATH, DDE_INTERFACE);
    return ack ? text : null;
  }
}

module.exports = { CacheBus, busOptions };
