"use strict";
// The system under test for the endpoint's suites: a private folder with
// the sample setup and its SQLite database, the qvsetup stand-in, the
// qvruradodud server, a qvdecode stand-in that publishes the readings the
// test writes to it, and qvopcua processes, all on the test's own bus
// (run under dbus-run-session). QV_BUILD_DIR names the build folder.
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const ROOT = path.resolve(__dirname, "..", "..");
const BUILD = path.resolve(process.env.QV_BUILD_DIR || path.join(ROOT, "build", "release"));
const QVOPCUA = path.join(ROOT, "opcua", "bin", "qvopcua");

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `condition` (may be async) until true or `ms` passed.
async function waitFor(condition, ms = 10000, what = "condition") {
  const end = Date.now() + ms;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function hasOwner(name) {
  try {
    const out = execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", `string:${name}`], { encoding: "utf8" });
    return /boolean true/.test(out);
  } catch {
    return false;
  }
}

class System {
  constructor() {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), "qvopcua-test-"));
    this.processes = [];
    this.env = {
      ...process.env,
      QV_DATA_DIR: path.join(this.dir, "data"),
      QV_ALIASES: path.join(this.dir, "aliases.conf"),
      QVSETUP_FILE: path.join(this.dir, "qvsetup.ini"),
      PATH: `${path.join(BUILD, "tools")}:${path.join(BUILD, "app")}:${process.env.PATH}`,
      HOME: this.dir, // node-opcua's default folders of the clients
    };
    fs.mkdirSync(this.env.QV_DATA_DIR);
    fs.writeFileSync(this.env.QV_ALIASES, "");
    fs.copyFileSync(path.join(ROOT, "examples", "qvsetup.ini"), this.env.QVSETUP_FILE);
  }

  run(program, args) {
    return execFileSync(program, args, { env: this.env, cwd: this.dir, encoding: "utf8" });
  }

  // Starts a program; its output goes to <dir>/<log>.log.
  start(program, args, log, options = {}) {
    const out = fs.openSync(path.join(this.dir, `${log}.log`), "a");
    const child = spawn(program, args, {
      env: { ...this.env, ...(options.env || {}) }, cwd: this.dir,
      stdio: [options.stdin ? "pipe" : "ignore", out, out],
    });
    child.logFile = path.join(this.dir, `${log}.log`);
    this.processes.push(child);
    return child;
  }

  log(child) {
    return fs.readFileSync(child.logFile, "utf8");
  }

  async startSetup() {
    this.run("qvdb", ["create", "QVData"]);
    this.run("qvdb", ["load", "QVData", this.env.QVSETUP_FILE]);
    this.setup = this.start("qvsetup", [], "qvsetup");
    await waitFor(() => hasOwner("net.quvanet.QVSetup"), 10000, "qvsetup");
    this.decode = this.start("qvdecode", ["--stdin", "--stay"], "qvdecode", { stdin: true });
    await waitFor(() => hasOwner("net.quvanet.QVDecode"), 10000, "qvdecode");
  }

  // How many times the decoder stand-in was subscribed to its last tag.
  decoderSubscriptions() {
    return (this.log(this.decode).match(/subscribed .*\$BATTERY/g) || []).length;
  }

  async startServer() {
    const subscribed = this.decoderSubscriptions();
    this.serverStarts = (this.serverStarts || 0) + 1;
    this.server = this.start("qvruradodud", ["--headless", "--detail", "low"], `qvruradodud-${this.serverStarts}`);
    await waitFor(() => hasOwner("net.quvanet.QVRuraDodud"), 20000, "qvruradodud");
    // The refresh subscribes to the decoder: readings flow from then on.
    await waitFor(() => this.decoderSubscriptions() > subscribed, 20000, "the refresh");
  }

  async stopServer() {
    const server = this.server;
    const ended = new Promise((resolve) => server.once("exit", resolve));
    server.kill("SIGTERM");
    await ended;
    await waitFor(() => !hasOwner("net.quvanet.QVRuraDodud"), 10000, "the server to leave");
  }

  // Publishes "$GOESTIMED <text>" readings through the decoder stand-in.
  publish(lines) {
    for (const line of lines) this.decode.stdin.write(`$GOESTIMED ${line}\n`);
  }

  // Starts qvopcua with `args`; resolves once it listens.
  async startEndpoint(args, log = "qvopcua") {
    const child = this.start(process.execPath, [QVOPCUA, ...args], log);
    await waitFor(() => /listening on/.test(this.log(child)) || child.exitCode !== null, 30000, "qvopcua");
    if (child.exitCode !== null) throw new Error(`qvopcua ended: ${this.log(child)}`);
    return child;
  }

  async stop(child) {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await ended;
  }

  async stopAll() {
    for (const child of this.processes.slice().reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await Promise.race([new Promise((resolve) => child.once("exit", resolve)), sleep(5000)]);
        if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      }
    }
  }
}

// A free TCP port on the loopback address.
function freePort() {
  const net = require("net");
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// "mm/dd/yyyy hh:mm:ss" of a local clock time, and its instant.
function timeTag(date) {
  const p = (n) => String(n).padStart(2, "0");
  return `${p(date.getMonth() + 1)}/${p(date.getDate())}/${date.getFullYear()} ` +
         `${p(date.getHours())}:${p(date.getMinutes())}:${p(date.getSeconds())}`;
}

module.exports = { System, waitFor, sleep, freePort, timeTag, hasOwner, ROOT, BUILD, QVOPCUA };
