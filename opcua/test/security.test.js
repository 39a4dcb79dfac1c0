"use strict";
// qvopcua opened on an address with Basic256Sha256 SignAndEncrypt, users
// from a file and anonymous access off, reached by a client on another
// address: the client runs in a network namespace of the suite's own and
// qvopcua in a second one, joined by a veth pair (as root, with ip(8));
// elsewhere both stay on loopback (127.0.0.2). Refused calls get their
// status codes.
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { OPCUACertificateManager } = require("node-opcua");
const { System, freePort, QVOPCUA } = require("./harness");

const PROBE = path.join(__dirname, "client_probe.js");

// Two namespaces joined by a veth pair: { server, client, serverAddress }
// or null where namespaces cannot be made.
function makeNamespaces() {
  if (typeof process.getuid !== "function" || process.getuid() !== 0) return null;
  const tag = `qvua${process.pid % 100000}`;
  const net = 10 + (process.pid % 200);
  const ns = { server: `${tag}s`, client: `${tag}c`, serverAddress: `10.231.${net}.1` };
  const ip = (...args) => execFileSync("ip", args, { stdio: "pipe" });
  try {
    ip("netns", "add", ns.server);
    ip("netns", "add", ns.client);
    ip("link", "add", `${tag}a`, "type", "veth", "peer", "name", `${tag}b`);
    ip("link", "set", `${tag}a`, "netns", ns.server);
    ip("link", "set", `${tag}b`, "netns", ns.client);
    ip("-n", ns.server, "addr", "add", `${ns.serverAddress}/30`, "dev", `${tag}a`);
    ip("-n", ns.client, "addr", "add", `10.231.${net}.2/30`, "dev", `${tag}b`);
    for (const [name, dev] of [[ns.server, `${tag}a`], [ns.client, `${tag}b`]]) {
      ip("-n", name, "link", "set", dev, "up");
      ip("-n", name, "link", "set", "lo", "up");
    }
    return ns;
  } catch (error) {
    removeNamespaces(ns);
    return null;
  }
}

function removeNamespaces(ns) {
  if (!ns) return;
  for (const name of [ns.server, ns.client]) spawnSync("ip", ["netns", "del", name]);
}

describe("qvopcua secured", { timeout: 180000 }, () => {
  const system = new System();
  const ns = makeNamespaces();
  const address = ns ? ns.serverAddress : "127.0.0.2";
  const pki = path.join(system.dir, "pki");
  const users = path.join(system.dir, "users");
  const clientPki = path.join(system.dir, "client-pki");
  const strangerPki = path.join(system.dir, "stranger-pki");
  let port;
  let url;

  function probe(options, pkiFolder = clientPki) {
    const command = ns ? "ip" : process.execPath;
    const args = ns ? ["netns", "exec", ns.client, process.execPath, PROBE] : [PROBE];
    const out = execFileSync(command, [...args, JSON.stringify({ url, pki: pkiFolder, ...options })],
                             { encoding: "utf8", env: system.env, timeout: 60000 });
    const line = out.split("\n").find((l) => l.startsWith("RESULT "));
    return JSON.parse(line.slice(7));
  }

  async function makeClientCertificate(folder) {
    const manager = new OPCUACertificateManager({ rootFolder: folder });
    await manager.initialize();
    await manager.createSelfSignedCertificate({
      applicationUri: "urn:quvanet:qvopcua-test-client", subject: "/CN=qvopcua-test-client", dns: ["localhost"],
      startDate: new Date(), validity: 30, outputFile: path.join(folder, "own", "certs", "client.pem"),
    });
  }

  before(async () => {
    console.log(`# client and endpoint on ${ns ? `network namespaces ${ns.client} and ${ns.server}` : "loopback"}`);
    await system.startSetup();
    await system.startServer();
    port = await freePort();
    url = `opc.tcp://${address}:${port}`;
    system.run(process.execPath, [QVOPCUA, "--make-certificate", "--pki", pki, "--listen", address]);
    execFileSync(process.execPath, [QVOPCUA, "--add-user", "operator", "--users", users], { input: "s3cret pass\n" });
    assert.equal(fs.statSync(users).mode & 0o777, 0o600);
    // The operator trusts one client by copying its certificate into
    // trusted/certs; another one it never saw.
    await makeClientCertificate(clientPki);
    await makeClientCertificate(strangerPki);
    fs.copyFileSync(path.join(clientPki, "own", "certs", "client.pem"),
                    path.join(pki, "trusted", "certs", "qvopcua-test-client.pem"));
    const args = ["--listen", address, "--hostname", address, "--port", String(port), "--pki", pki, "--users", users,
                  "--no-anonymous"];
    if (ns) {
      // The endpoint in its own namespace; the bus is a socket file, which
      // every namespace reaches.
      system.secured = system.start("ip", ["netns", "exec", ns.server, process.execPath, QVOPCUA, ...args], "qvopcua-secure");
      const { waitFor } = require("./harness");
      await waitFor(() => /listening on/.test(system.log(system.secured)) || system.secured.exitCode !== null, 30000, "qvopcua");
    } else {
      system.secured = await system.startEndpoint(args, "qvopcua-secure");
    }
    assert.match(system.log(system.secured), /Basic256Sha256 SignAndEncrypt, anonymous off, writes off, 1 users/);
  });

  after(async () => {
    await system.stopAll();
    removeNamespaces(ns);
  });

  it("offers no unsecured endpoint", () => {
    const result = probe({ secure: false, user: "operator", password: "s3cret pass" });
    assert.deepEqual(result.endpoints, ["SignAndEncrypt Basic256Sha256"], JSON.stringify(result));
    assert.match(result.session, /End point must exist/, JSON.stringify(result));
  });

  it("refuses a client whose certificate it does not trust", () => {
    const result = probe({ secure: true, user: "operator", password: "s3cret pass" }, strangerPki);
    assert.notEqual(result.connect, "Good", JSON.stringify(result));
    assert.ok(fs.readdirSync(path.join(pki, "rejected")).length > 0, "the certificate waits in rejected/");
  });

  it("refuses anonymous sessions and wrong passwords, serves the user, takes no writes", () => {
    const anonymous = probe({ secure: true });
    assert.equal(anonymous.connect, "Good", JSON.stringify(anonymous));
    // Anonymous is not offered, so a client cannot even ask for it.
    assert.ok(!anonymous.tokens.includes("Anonymous"), JSON.stringify(anonymous));
    assert.match(anonymous.session, /ANONYMOUS|BadIdentityToken/, JSON.stringify(anonymous));
    const wrong = probe({ secure: true, user: "operator", password: "guess" });
    assert.match(wrong.session, /BadUserAccessDenied/, JSON.stringify(wrong));
    const good = probe({ secure: true, user: "operator", password: "s3cret pass" });
    assert.deepEqual({ ...good, endpoints: undefined, tokens: undefined },
                     { connect: "Good", endpoints: undefined, tokens: undefined, session: "Good", read: "Good",
                       write: "BadNotWritable" });
  });

  it("will not start with a user file others may read", () => {
    fs.chmodSync(users, 0o644);
    const result = spawnSync(process.execPath, [QVOPCUA, "--port", String(port + 1), "--pki", pki, "--users", users],
                             { encoding: "utf8", env: system.env });
    fs.chmodSync(users, 0o600);
    assert.equal(result.status, 1);
    assert.match(result.stderr, /may be read by others/);
  });
});
