"use strict";
// Where tshark is installed: an exchange of node-opcua's client with
// qvopcua, captured on loopback, decodes as standard OPC UA (hello, secure
// channel, session, read).
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, execFileSync, spawnSync } = require("child_process");
const path = require("path");
const { OPCUAClient, AttributeIds } = require("node-opcua");
const { System, freePort, waitFor } = require("./harness");

const tshark = spawnSync("sh", ["-c", "command -v tshark"]).status === 0;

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
    const tsharkProcess = spawn("tshark", ["-i", "lo", "-f", `tcp port ${port}`, "-w", capture],
                                { stdio: ["ignore", "ignore", "pipe"] });
    let said = "";
    tsharkProcess.stderr.on("data", (chunk) => { said += chunk; });
    await waitFor(() => /Capturing on/.test(said), 20000, "tshark");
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
