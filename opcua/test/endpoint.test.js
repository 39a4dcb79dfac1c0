"use strict";
// qvopcua against the real server and stand-ins on a private bus, driven by
// node-opcua's client as a SCADA system would: browse, read every item,
// subscribe to readings as they are published, write, read history, and
// reconnect after qvopcua and after the server restart.
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("child_process");
const {
  OPCUAClient, HistoryReadRequest, AttributeIds, StatusCodes, DataType, TimestampsToReturn, ClientSubscription,
  ClientMonitoredItemGroup, ReadRawModifiedDetails, BrowseDirection, NodeClass, MessageSecurityMode,
  SecurityPolicy, DataChangeFilter, DataChangeTrigger, DeadbandType,
} = require("node-opcua");
const { System, waitFor, sleep, freePort, timeTag } = require("./harness");

const NS = "ns=1;s=";

function client() {
  return OPCUAClient.create({
    endpointMustExist: false,
    securityMode: MessageSecurityMode.None,
    securityPolicy: SecurityPolicy.None,
    connectionStrategy: { maxRetry: 20, initialDelay: 200, maxDelay: 1000 },
  });
}

async function browseNames(session, nodeId) {
  const names = [];
  let result = await session.browse({ nodeId, browseDirection: BrowseDirection.Forward,
                                      referenceTypeId: "HierarchicalReferences", includeSubtypes: true,
                                      resultMask: 63, nodeClassMask: 0 });
  for (;;) {
    for (const ref of result.references || []) names.push(ref.browseName.name);
    if (!result.continuationPoint || result.continuationPoint.length === 0) break;
    result = await session.browseNext(result.continuationPoint, false);
  }
  return names;
}

// The cache as the server answers it on the bus: name -> [value, ms, quality].
function busItems(system) {
  const out = system.run("gdbus", ["call", "--session", "--dest", "net.quvanet.QVRuraDodud",
    "--object-path", "/net/quvanet/QVRuraDodud/Cache", "--method", "net.quvanet.QVRuraDodud.Cache.Items", "DATA"]);
  const items = new Map();
  const re = /\('((?:[^'\\]|\\.)*)', '((?:[^'\\]|\\.)*)', (?:int64 )?(-?\d+), (?:uint16 )?(\d+)\)/g;
  for (let m = re.exec(out); m; m = re.exec(out)) items.set(m[1], [m[2], Number(m[3]), Number(m[4])]);
  return items;
}

function expectedValue(text) {
  return /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(text) ? Number(text) : text;
}

describe("qvopcua", { timeout: 240000 }, () => {
  const system = new System();
  let port;
  let endpoint;
  let opc;
  let session;
  const base = new Date();
  base.setMilliseconds(0);
  base.setHours(base.getHours() - 2);
  const at = (seconds) => new Date(base.getTime() + seconds * 1000);

  before(async () => {
    await system.startSetup();
    await system.startServer();
    // A first reading of each sensor makes its item.
    system.publish([`${timeTag(at(0))},CREEK1.WL,1.0,CREEK1.TA,2.0,CREEK2.WL,3.0,LAKE3.WL,4.0,LAKE3.PC,5.0`]);
    port = await freePort();
    endpoint = await system.startEndpoint(["--port", String(port), "--writes", "--pki", `${system.dir}/pki`,
                                           "--users", `${system.dir}/users`]);
    opc = client();
    await opc.connect(`opc.tcp://127.0.0.1:${port}`);
    session = await opc.createSession();
    await waitFor(async () => (await browseNames(session, `${NS}DATA`)).includes("LAKE3.PC"), 15000, "the first items");
  });

  after(async () => {
    if (session) await session.close().catch(() => {});
    if (opc) await opc.disconnect().catch(() => {});
    await system.stopAll();
  });

  it("browses a folder per cache and a variable per item", async () => {
    const objects = await browseNames(session, "ns=0;i=85");
    assert.ok(objects.includes("DATA") && objects.includes("SYSTEM"), objects.join(","));
    const data = await browseNames(session, `${NS}DATA`);
    for (const name of ["$STATUS", "$ERROR", "$DBSTATUS", "$HEALTH.STATE", "CREEK1.WL", "LAKE3.PC"]) {
      assert.ok(data.includes(name), `${name} missing from ${data.join(",")}`);
    }
    assert.deepEqual((await browseNames(session, `${NS}SYSTEM`)).sort(), ["Formats", "SysItems", "Topics"]);
    const topics = await session.read({ nodeId: `${NS}SYSTEM.Topics`, attributeId: AttributeIds.Value });
    assert.equal(topics.value.value, "SYSTEM\tDATA");
  });

  it("reads every item as the cache holds it", async () => {
    const bus = busItems(system);
    const names = (await browseNames(session, `${NS}DATA`)).filter((n) => !n.startsWith("$HEALTH") && n !== "$STATUS");
    assert.ok(names.length >= 7);
    const values = await session.read(names.map((n) => ({ nodeId: `${NS}DATA.${n}`, attributeId: AttributeIds.Value })));
    names.forEach((name, i) => {
      const [text, ms, quality] = bus.get(name);
      assert.equal(quality, 192, name);
      assert.equal(values[i].statusCode.value, StatusCodes.Good.value, name);
      assert.deepEqual(values[i].value.value, expectedValue(text), name);
      assert.equal(values[i].sourceTimestamp.getTime(), ms, name);
    });
    const wl = values[names.indexOf("CREEK1.WL")];
    assert.equal(wl.value.dataType, DataType.Double);
    assert.equal(wl.sourceTimestamp.getTime(), at(0).getTime());
  });

  it("notifies every published reading of the subscribed items, in order, with time and quality", async () => {
    const subscription = ClientSubscription.create(session, {
      requestedPublishingInterval: 100, requestedMaxKeepAliveCount: 20, requestedLifetimeCount: 600,
      maxNotificationsPerPublish: 0, publishingEnabled: true,
    });
    const items = ["CREEK1.WL", "CREEK1.TA", "CREEK2.WL", "LAKE3.WL"];
    const group = ClientMonitoredItemGroup.create(subscription,
      items.map((n) => ({ nodeId: `${NS}DATA.${n}`, attributeId: AttributeIds.Value })),
      { samplingInterval: 0, discardOldest: false, queueSize: 1000,
        // Every reading, also one that repeats the value with a new time.
        filter: new DataChangeFilter({ trigger: DataChangeTrigger.StatusValueTimestamp,
                                       deadbandType: DeadbandType.None }) },
      TimestampsToReturn.Both);
    const seen = new Map(items.map((n) => [n, []]));
    group.on("changed", (item, dataValue) => {
      seen.get(item.itemToMonitor.nodeId.value.slice(5)).push(dataValue);
    });
    await waitFor(() => items.every((n) => seen.get(n).length === 1), 10000, "the initial values");
    // 50 readings of four sensors, one of them a text where a number belongs.
    const published = new Map(items.map((n) => [n, []]));
    const lines = [];
    for (let i = 1; i <= 50; ++i) {
      const pairs = [];
      items.forEach((n, k) => {
        const value = n === "LAKE3.WL" && i === 25 ? "oops" : `${i}.${k}`;
        pairs.push(n, value);
        published.get(n).push({ value, time: at(i).getTime() });
      });
      lines.push(`${timeTag(at(i))},${pairs.join(",")}`);
    }
    system.publish(lines);
    await waitFor(() => items.every((n) => seen.get(n).length === 51), 20000, "the notifications").catch((e) => {
      throw new Error(`${e.message}: ${items.map((n) => `${n} ${seen.get(n).length}`).join(", ")}`);
    });
    for (const n of items) {
      const got = seen.get(n).slice(1);
      got.forEach((dv, i) => {
        const want = published.get(n)[i];
        assert.deepEqual(dv.value.value, expectedValue(want.value), `${n} #${i}`);
        assert.equal(dv.sourceTimestamp.getTime(), want.time, `${n} #${i} time`);
        const bad = want.value === "oops";
        assert.equal(dv.statusCode.value, bad ? StatusCodes.Bad.value : StatusCodes.Good.value, `${n} #${i} status`);
      });
    }
    await subscription.terminate();
  });

  it("shows items created later without a restart", async () => {
    system.publish([`${timeTag(at(100))},WEIR5.Q,7.25`]);
    await waitFor(async () => (await browseNames(session, `${NS}DATA`)).includes("WEIR5.Q"), 10000, "WEIR5.Q");
    const dv = await session.read({ nodeId: `${NS}DATA.WEIR5.Q`, attributeId: AttributeIds.Value });
    assert.equal(dv.value.value, 7.25);
  });

  it("writes an item through the server's change path", async () => {
    const status = await session.write({ nodeId: `${NS}DATA.$DBSTATUS`, attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.String, value: "Shift change 25 °C" } } });
    assert.equal(status.name, "Good");
    const dv = await session.read({ nodeId: `${NS}DATA.$DBSTATUS`, attributeId: AttributeIds.Value });
    assert.equal(dv.value.value, "Shift change 25 °C");
    assert.equal(busItems(system).get("$DBSTATUS")[0], "Shift change 25 °C");
    const dde = system.run("gdbus", ["call", "--session", "--dest", "net.quvanet.QVRuraDodud", "--object-path",
      "/net/quvanet/QVRuraDodud/DDE", "--method", "net.quvanet.QVRuraDodud.DDE.Request", "DATA", "$DBSTATUS", "1"]);
    assert.match(dde, /Shift change 25 °C/);
    // A number written is stored as its text and read back as a number.
    assert.equal((await session.write({ nodeId: `${NS}DATA.CREEK1.PC`, attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.Double, value: 1 } } })).name, "BadNodeIdUnknown");
    assert.equal((await session.write({ nodeId: `${NS}DATA.LAKE3.PC`, attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.Double, value: 2.5 } } })).name, "Good");
    assert.equal(busItems(system).get("LAKE3.PC")[0], "2.5");
    assert.equal((await session.write({ nodeId: `${NS}SYSTEM.Topics`, attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.String, value: "x" } } })).name, "BadNotWritable");
  });

  async function historyRead(nodeId, details, continuationPoint = null) {
    const response = await session.historyRead(new HistoryReadRequest({
      historyReadDetails: details, timestampsToReturn: TimestampsToReturn.Source, releaseContinuationPoints: false,
      nodesToRead: [{ nodeId, continuationPoint }],
    }));
    return response.results[0];
  }

  it("reads history from the SQL option with continuation points", async () => {
    const details = new ReadRawModifiedDetails({ startTime: at(1), endTime: at(50), numValuesPerNode: 7,
                                                 isReadModified: false, returnBounds: false });
    const values = [];
    let point = null;
    let pages = 0;
    do {
      const result = await historyRead(`${NS}DATA.CREEK1.WL`, details, point);
      assert.ok(result.statusCode.isGood(), result.statusCode.toString());
      values.push(...result.historyData.dataValues);
      point = result.continuationPoint && result.continuationPoint.length ? result.continuationPoint : null;
      ++pages;
    } while (point && pages < 20);
    assert.equal(pages, 8);
    assert.equal(values.length, 50);
    values.forEach((dv, i) => {
      assert.equal(dv.sourceTimestamp.getTime(), at(i + 1).getTime());
      assert.equal(dv.value.value, Number(`${i + 1}.0`));
    });
    const none = await historyRead(`${NS}DATA.$STATUS`, details);
    assert.equal(none.statusCode.name, "BadHistoryOperationUnsupported");
    const bogus = await historyRead(`${NS}DATA.CREEK1.WL`, details, Buffer.alloc(16, 7));
    assert.equal(bogus.statusCode.name, "BadContinuationPointInvalid");
  });

  it("serves again after qvopcua and after the server restart", async () => {
    await system.stop(endpoint);
    endpoint = await system.startEndpoint(["--port", String(port), "--writes", "--pki", `${system.dir}/pki`,
                                           "--users", `${system.dir}/users`], "qvopcua2");
    await waitFor(async () => {
      const dv = await session.read({ nodeId: `${NS}DATA.CREEK1.WL`, attributeId: AttributeIds.Value }).catch(() => null);
      return dv && dv.statusCode.isGood();
    }, 30000, "the client's reconnect");
    await system.stopServer();
    await waitFor(async () => {
      const dv = await session.read({ nodeId: `${NS}DATA.CREEK1.WL`, attributeId: AttributeIds.Value });
      return dv.statusCode.name === "BadNoCommunication";
    }, 10000, "BadNoCommunication");
    await system.startServer();
    system.publish([`${timeTag(at(200))},CREEK1.WL,99.5`]);
    let last = null;
    await waitFor(async () => {
      last = await session.read({ nodeId: `${NS}DATA.CREEK1.WL`, attributeId: AttributeIds.Value });
      return last.statusCode.isGood() && last.value.value === 99.5;
    }, 20000, "the new reading after the restart").catch((e) => {
      throw new Error(`${e.message}: ${last}`);
    });
  });
});
