"use strict";
// The cache as OPC UA nodes: a folder per cache under Objects, named as the
// cache ("DATA"), a variable per item named as in the cache (node id
// "ns=1;s=DATA.<item>", the OPC DA item ID), and a folder "SYSTEM" with the
// DDE system topic's items. Items that appear later get their variable at
// once.
const { DataType, StatusCodes, AccessLevelFlag, Variant, DataValue } = require("node-opcua");
const { itemToDataValue, textToVariant, variantToText } = require("./values");

const NAMESPACE = "urn:quvanet:qvruradodud";
const WRITABLE_CACHE = "DATA";
const SYSTEM_ITEMS = ["Topics", "Formats", "SysItems"];

// A STATION.SENSOR item: a dot inside and not one of the server's own "$"
// items; its history is in the primary SQL option.
function isStationSensor(name) {
  return !name.startsWith("$") && name.indexOf(".") > 0 && name.indexOf(".") < name.length - 1;
}

// Bus error names of Write, and the status codes they answer.
const WRITE_ERRORS = {
  "net.quvanet.QVRuraDodud.Cache.Error.UnknownItem": StatusCodes.BadNodeIdUnknown,
  "net.quvanet.QVRuraDodud.Cache.Error.NotWritable": StatusCodes.BadNotWritable,
  "net.quvanet.QVRuraDodud.Cache.Error.UnknownCache": StatusCodes.BadNodeIdUnknown,
  "net.quvanet.QVRuraDodud.Cache.Error.TooLong": StatusCodes.BadOutOfRange,
  "org.freedesktop.DBus.Error.AccessDenied": StatusCodes.BadUserAccessDenied,
};

class CacheAddressSpace {
  // `options`: { writes: boolean, history: History (may be null) }.
  constructor(addressSpace, cacheBus, options) {
    this.addressSpace = addressSpace;
    this.namespace = addressSpace.getOwnNamespace();
    this.bus = cacheBus;
    this.writes = !!options.writes;
    this.history = options.history || null;
    this.folders = new Map(); // cache name (upper case) -> folder node
    this.variables = new Map(); // "CACHE.ITEM" upper case -> { node, item }
    cacheBus.on("synced", (cache, items) => this.applyAll(cache, items));
    cacheBus.on("changed", (cache, items) => this.applyChanges(cache, items));
    cacheBus.on("server", (up) => this.serverChanged(up));
  }

  folderOf(cache) {
    const key = cache.toUpperCase();
    let folder = this.folders.get(key);
    if (!folder) {
      folder = this.namespace.addFolder(this.addressSpace.rootFolder.objects, {
        browseName: cache,
        nodeId: `s=${cache}`,
      });
      this.folders.set(key, folder);
    }
    return folder;
  }

  applyAll(cache, items) {
    for (const item of items) this.apply(cache, item);
  }

  applyChanges(cache, items) {
    for (const item of items) this.apply(cache, item);
  }

  // Sets the item's variable (made when new); a state equal to the one
  // held (a write's answer already applied) changes nothing.
  apply(cache, item) {
    const key = `${cache}.${item.name}`.toUpperCase();
    const entry = this.variables.get(key);
    if (!entry) {
      this.variables.set(key, { node: this.addVariable(cache, item), item });
      return;
    }
    const held = entry.item;
    if (held.value === item.value && held.time === item.time && held.quality === item.quality) return;
    entry.item = item;
    entry.node.setValueFromSource(textToVariant(item.value), itemToDataValue(item).statusCode, new Date(item.time));
  }

  addVariable(cache, item) {
    const writable = this.writes && cache.toUpperCase() === WRITABLE_CACHE;
    const historizing = !!this.history && isStationSensor(item.name);
    let access = AccessLevelFlag.CurrentRead;
    if (writable) access |= AccessLevelFlag.CurrentWrite;
    if (historizing) access |= AccessLevelFlag.HistoryRead;
    const node = this.namespace.addVariable({
      componentOf: this.folderOf(cache),
      browseName: item.name,
      nodeId: `s=${cache}.${item.name}`,
      dataType: DataType.Variant,
      accessLevel: access,
      userAccessLevel: access,
      historizing,
      minimumSamplingInterval: 0,
    });
    const key = `${cache}.${item.name}`.toUpperCase();
    node.setValueFromSource(textToVariant(item.value), itemToDataValue(item).statusCode, new Date(item.time));
    const options = {
      timestamped_get: () => node.$dataValue,
      timestamped_set: (dataValue, callback) => this.write(cache, key, dataValue, callback),
    };
    if (historizing) {
      options.historyRead = (context, details, indexRange, encoding, continuation, callback) =>
        this.history.read(context, `${item.name}`, details, continuation, callback);
    }
    node.bindVariable(options, true);
    return node;
  }

  // A client's write: the server sets the cache item, and the node takes
  // the item as it became. A refused write leaves the node as it was.
  write(cache, key, dataValue, callback) {
    const entry = this.variables.get(key);
    const keep = () => {
      const held = itemToDataValue(entry.item);
      dataValue.value = held.value;
      dataValue.statusCode = held.statusCode;
      dataValue.sourceTimestamp = held.sourceTimestamp;
    };
    if (!this.bus.serverUp) {
      keep();
      return callback(null, StatusCodes.BadCommunicationError);
    }
    this.bus.write(cache, entry.item.name, variantToText(dataValue.value)).then(
      (item) => {
        entry.item = item;
        const now = itemToDataValue(item);
        dataValue.value = now.value;
        dataValue.statusCode = now.statusCode;
        dataValue.sourceTimestamp = now.sourceTimestamp;
        callback(null, StatusCodes.Good);
      },
      (error) => {
        keep();
        callback(null, WRITE_ERRORS[error.name] || StatusCodes.BadInternalError);
      });
  }

  // While the server is away every variable reads Bad, last value kept
  // ("BadNoCommunication"); the next full read brings them back.
  serverChanged(up) {
    if (up) return;
    for (const entry of this.variables.values()) {
      entry.item = { ...entry.item, quality: -1 };
      entry.node.setValueFromSource(entry.node.$dataValue.value, StatusCodes.BadNoCommunication);
    }
  }

  // The SYSTEM folder: the DDE system topic's items, read once.
  async addSystemItems() {
    const folder = this.folderOf("SYSTEM");
    for (const name of SYSTEM_ITEMS) {
      const text = await this.bus.systemItem(name);
      if (text === null) continue;
      const nodeId = `s=SYSTEM.${name}`;
      if (this.addressSpace.findNode(`ns=${this.namespace.index};${nodeId}`)) continue;
      this.namespace.addVariable({
        componentOf: folder,
        browseName: name,
        nodeId,
        dataType: DataType.String,
        accessLevel: AccessLevelFlag.CurrentRead,
        userAccessLevel: AccessLevelFlag.CurrentRead,
        value: new Variant({ dataType: DataType.String, value: text }),
      });
    }
  }
}

module.exports = { CacheAddressSpace, NAMESPACE, isStationSensor, DataValue };
