"use strict";
// The OPC UA endpoint end to end (run by bench/opcua_e2e inside a private
// bus): qvruradodud with 10,000 items (100 stations x 100 sensors, a daily
// log option), fed at RATE readings per second by qvdecode; first without
// qvopcua, then with it and a node-opcua client subscribed to 1,000 of the
// items at a 100 ms sampling and publishing interval. Each reading's value
// is the time it was published (ms), so a notification tells its latency:
// published -> stored -> cache -> bus -> qvopcua -> client, an upper bound of
// the time from the reading stored to its notification. Prints the
// latencies (p50, p99), qvopcua's resident memory and the server's CPU per
// reading in both phases.
const path = require("path");
const fs = require("fs");
const { spawn, execFileSync } = require("child_process");
const root = path.resolve(__dirname, "..");
const { OPCUAClient, AttributeIds, ClientSubscription, ClientMonitoredItemGroup, TimestampsToReturn } =
  require(path.join(root, "opcua", "node_modules", "node-opcua"));
const { System, waitFor, sleep, freePort, timeTag } = require(path.join(root, "opcua", "test", "harness"));

const STATIONS = 100;
const SENSORS = 100;
const RATE = Number(process.env.QV_OPCUA_RATE || 1000);
const SECONDS = Number(process.env.QV_OPCUA_SECONDS || 20);
const SUBSCRIBED = 1000;

function itemName(i) {
  return `S${String(Math.floor(i / SENSORS)).padStart(3, "0")}.V${String(i % SENSORS).padStart(3, "0")}`;
}

function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]); // utime + stime
}

function memoryKb(pid, key) {
  const line = fs.readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith(key));
  return Number(line.split(/\s+/)[1]);
}

// Publishes RATE readings a second for SECONDS, one value a reading, items
// chosen round the 10,000; returns the count published.
async function feed(system, seconds) {
  let n = 0;
  const start = Date.now();
  const end = start + seconds * 1000;
  while (Date.now() < end) {
    const due = Math.floor(((Date.now() - start) / 1000) * RATE);
    const lines = [];
    const now = new Date();
    for (; n < due; ++n) {
      const item = itemName((n * 7919) % (STATIONS * SENSORS)).split(".");
      lines.push(`$GOESTIMED ${timeTag(now)},${item[0]}.${item[1]},${Date.now()}`);
    }
    if (lines.length) system.decode.stdin.write(lines.join("\n") + "\n");
    await sleep(5);
  }
  return n;
}

async function main() {
  const system = new System();
  const ticks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  // Every sensor stored by a daily log option (the primary).
  const setup = ["[General]", "DecoderInUse = 1", "[Decoder]", "AppName = QVDecode", "[DataServer]",
    "OptionList = LOG1", "PrimaryName = QVLog", "[StorageOption LOG1]", "Enabled = TRUE", "StoreType = 3",
    "DatabaseName = QVLog", "LogFolder = LOG\\", "FileNamePicture = yyyymmdd.log", "TimedSensors = *",
    "RealtimeSensors = *", "[Values]", "SetupLoad = OK"];
  for (let i = 0; i < STATIONS * SENSORS; ++i) {
    const [station, sensor] = itemName(i).split(".");
    if (i % SENSORS === 0) setup.push(`[Station ${station}]`, "Enabled = YES");
    setup.push(`[Sensor ${station}:${sensor}]`, "Enable = TRUE", "Enabled = YES");
  }
  fs.writeFileSync(system.env.QVSETUP_FILE, setup.join("\n") + "\n");
  system.setup = system.start("qvsetup", [], "qvsetup");
  await waitFor(() => require(path.join(root, "opcua", "test", "harness")).hasOwner("net.quvanet.QVSetup"), 10000);
  system.decode = system.start("qvdecode", ["--stdin", "--stay", "--rate", "0"], "qvdecode", { stdin: true });
  await waitFor(() => require(path.join(root, "opcua", "test", "harness")).hasOwner("net.quvanet.QVDecode"), 10000);
  await system.startServer();
  const server = system.server.pid;
  // 10,000 items.
  const seed = [];
  const now = timeTag(new Date());
  for (let s = 0; s < STATIONS; ++s) {
    const pairs = [];
    for (let v = 0; v < SENSORS; ++v) pairs.push(itemName(s * SENSORS + v), "0");
    seed.push(`$GOESTIMED ${now},${pairs.join(",")}`);
  }
  system.decode.stdin.write(seed.join("\n") + "\n");
  const countItems = () => (system.run("gdbus", ["call", "--session", "--dest", "net.quvanet.QVRuraDodud",
    "--object-path", "/net/quvanet/QVRuraDodud/Cache", "--method", "net.quvanet.QVRuraDodud.Cache.Items", "DATA"])
    .match(/'S\d{3}\.V\d{3}'/g) || []).length;
  await waitFor(() => countItems() >= STATIONS * SENSORS, 120000, "10,000 items");
  await sleep(2000);

  // Phase 1: the server alone.
  let before = cpuTicks(server);
  const alone = await feed(system, SECONDS);
  await sleep(1000);
  const aloneCpu = (cpuTicks(server) - before) / ticks;

  // Phase 2: qvopcua and a client subscribed to 1,000 items.
  const port = await freePort();
  const endpoint = await system.startEndpoint(["--port", String(port), "--pki", `${system.dir}/pki`,
                                               "--users", `${system.dir}/users`]);
  const client = OPCUAClient.create({ endpointMustExist: false });
  await client.connect(`opc.tcp://127.0.0.1:${port}`);
  const session = await client.createSession();
  const subscription = ClientSubscription.create(session, {
    requestedPublishingInterval: 100, requestedMaxKeepAliveCount: 20, requestedLifetimeCount: 600,
    maxNotificationsPerPublish: 0, publishingEnabled: true,
  });
  const latencies = [];
  let measuring = false;
  const items = [];
  for (let i = 0; i < SUBSCRIBED; ++i) items.push({ nodeId: `ns=1;s=DATA.${itemName(i * 10)}`, attributeId: AttributeIds.Value });
  const group = ClientMonitoredItemGroup.create(subscription, items,
    { samplingInterval: 100, discardOldest: true, queueSize: 10 }, TimestampsToReturn.Both);
  group.on("changed", (item, dataValue) => {
    const sent = Number(dataValue.value.value);
    if (measuring && sent > 1e12) latencies.push(Date.now() - sent);
  });
  await sleep(2000);
  measuring = true;
  before = cpuTicks(server);
  const bridged = await feed(system, SECONDS);
  await sleep(1000);
  measuring = false;
  const bridgedCpu = (cpuTicks(server) - before) / ticks;
  const rss = memoryKb(endpoint.pid, "VmRSS");
  const peak = memoryKb(endpoint.pid, "VmHWM");
  await subscription.terminate();
  await session.close();
  await client.disconnect();
  await system.stopAll();

  latencies.sort((a, b) => a - b);
  const pct = (p) => (latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))] : NaN);
  const perReading = (cpu, n) => ((cpu / n) * 1e6).toFixed(1);
  console.log(`items ${STATIONS * SENSORS}, subscribed ${SUBSCRIBED} at 100 ms, ${RATE} readings/s for ${SECONDS} s a phase`);
  console.log(`notification latency (published -> client): p50 ${pct(0.5)} ms, p99 ${pct(0.99)} ms, ` +
              `max ${latencies[latencies.length - 1]} ms, ${latencies.length} notifications`);
  console.log(`qvopcua resident memory: ${(rss / 1024).toFixed(1)} MiB (peak ${(peak / 1024).toFixed(1)} MiB)`);
  console.log(`server CPU per reading: ${perReading(bridgedCpu, bridged)} us with qvopcua, ` +
              `${perReading(aloneCpu, alone)} us without (${bridged} and ${alone} readings)`);
}

main().then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
