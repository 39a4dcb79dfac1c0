"use strict";
// Where tshark is installed: an exchange of node-opcua's client with
// qvopcua, captured on loopback, decodes as standard OPC UA (hello, secure
// channel, session, read).
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, execFileSync, spawnSync } = require("child_process");
const net = require("net");
const path = require("path");
const { OPCUAClient, AttributeIds } = require("node-opcua");
const { System, freePort, waitFor } = require("./harness");

const tshark = spawnSync("sh", ["-c", "command -v tshark"]).status === 0;

// Opens and closes a TCP connection to the port.
function knock(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => socket.end());
    socket.on("close", resolve);
    socket.on("error", resolve);
  });
}

describe("qvopcua on the wire", { timeout: 120000, skip: tshark ? false : "tshark is not installed" }, () => {
  const system = new System();
  let port;

  before(async () => {
    await system.startSetup();
    await system.startServer();
    port = await freePort();
    await system.startEndpoint(["--port", String(port), "--pki", `${system.dir}/pki`, "--users", `${system.dir}/users`]);
  });

  after(async () => {
    await system.stopAll();
  });

  it("decodes a captured exchange as OPC UA", async () => {
    const capture = path.join(system.dir, "exchange.pcapng");
    // -P -l prints a line per captured packet as it comes, beside the file.
    const tsharkProcess = spawn("tshark", ["-i", "lo", "-f", `tcp port ${port}`, "-w", capture, "-P", "-l"],
                                { stdio: ["ignore", "pipe", "pipe"] });
    let printed = "";
    tsharkProcess.stdout.on("data", (chunk) => { printed += chunk; });
    let said = "";
    tsharkProcess.stderr.on("data", (chunk) => { said += chunk; });
    await waitFor(() => /Capturing on/.test(said), 20000, "tshark");
    // "Capturing on" comes before the capture is live: knock on the port
    // until a knock is seen, so the exchange below is captured from its start.
    await waitFor(async () => {
      await knock(port);
      await new Promise((resolve) => setTimeout(resolve, 100));
      return printed.length > 0;
    }, 20000, "tshark to see a packet");
    const client = OPCUAClient.create({ endpointMustExist: false });
    await client.connect(`opc.tcp://127.0.0.1:${port}`);
    const session = await client.createSession();
    const dv = await session.read({ nodeId: "ns=1;s=DATA.$STATUS", attributeId: AttributeIds.Value });
    assert.equal(dv.statusCode.name, "Good");
    await session.close();
    await client.disconnect();
    await new Promise((resolve) => setTimeout(resolve, 500));
    const ended = new Promise((resolve) => tsharkProcess.once("exit", resolve));
    tsharkProcess.kill("SIGINT");
    await ended;
    const decoded = execFileSync("tshark", ["-r", capture, "-d", `tcp.port==${port},opcua`, "-Y", "opcua"],
                                 { encoding: "utf8" });
    for (const message of ["Hello message", "Acknowledge message", "OpenSecureChannel", "CreateSessionRequest",
                           "ActivateSessionResponse", "ReadRequest", "ReadResponse", "CloseSessionRequest"]) {
      assert.ok(decoded.includes(message), `${message} not in:\n${decoded}`);
    }
  });
});
