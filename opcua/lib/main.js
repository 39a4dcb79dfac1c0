"use strict";
// qvopcua: the OPC UA endpoint of the QVRuraDodud realtime cache. A client
// of the server's bus interfaces only (lib/cache_bus.js); the address space
// mirrors the caches (lib/address_space.js), STATION.SENSOR variables read
// history from the primary SQL option (lib/history.js).
const fs = require("fs");
const os = require("os");
const path = require("path");
const {
  OPCUAServer, OPCUACertificateManager, MessageSecurityMode, SecurityPolicy, nodesets,
} = require("node-opcua");
const { CacheBus } = require("./cache_bus");
const { CacheAddressSpace } = require("./address_space");
const { History } = require("./history");
const { parseOptions, USAGE } = require("./options");
const users = require("./users");

const APPLICATION_URI = "urn:quvanet:qvopcua";
const LOOPBACK = "127.0.0.1";

function say(text) {
  process.stdout.write(`qvopcua: ${text}\n`);
}

// The certificate files of the PKI folder (node-opcua's layout).
function certificateFiles(pki) {
  return {
    certificate: path.join(pki, "own", "certs", "qvopcua.pem"),
    privateKey: path.join(pki, "own", "private", "private_key.pem"),
  };
}

async function certificateManager(pki) {
  const manager = new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: false });
  await manager.initialize();
  return manager;
}

// Makes the endpoint's own certificate (ten years, this host's names) once.
async function makeCertificate(options) {
  const manager = await certificateManager(options.pki);
  const files = certificateFiles(options.pki);
  // The key is the endpoint's secret: its user alone reads it.
  fs.chmodSync(path.dirname(files.privateKey), 0o700);
  fs.chmodSync(files.privateKey, 0o600);
  if (fs.existsSync(files.certificate)) {
    say(`certificate ${files.certificate} exists`);
    return;
  }
  const hostname = options.hostname || os.hostname();
  await manager.createSelfSignedCertificate({
    applicationUri: APPLICATION_URI,
    subject: `/CN=qvopcua@${hostname}/O=Quvanet`,
    dns: [...new Set([hostname, "localhost"])],
    ip: options.listen && /^[0-9.]+$/.test(options.listen) ? [options.listen] : [],
    startDate: new Date(),
    validity: 3650,
    outputFile: files.certificate,
  });
  say(`certificate ${files.certificate} made`);
}

function readPassword() {
  const text = fs.readFileSync(0, "latin1");
  return text.replace(/\r?\n$/, "");
}

async function run(options) {
  const secure = options.listen !== null;
  const listen = secure ? options.listen : LOOPBACK;
  const userFile = fs.existsSync(options.users) ? options.users : null;
  const known = userFile ? users.readUsers(userFile) : new Map();
  if (!options.anonymous && known.size === 0) {
    throw new Error(`anonymous access is off and ${options.users} names no user`);
  }
  const cacheBus = new CacheBus(options.bus);
  cacheBus.on("error", (error) => {
    say(`bus lost: ${error.message}`);
    process.exit(1);
  });
  cacheBus.on("warning", (error) => say(`bus: ${error.message || error.name}`));

  const serverOptions = {
    port: options.port,
    host: listen,
    hostname: options.hostname || (secure ? os.hostname() : LOOPBACK),
    allowAnonymous: options.anonymous,
    nodeset_filename: [nodesets.standard],
    buildInfo: { productName: "qvopcua", productUri: APPLICATION_URI, manufacturerName: "Quvanet" },
    serverInfo: { applicationUri: APPLICATION_URI, productUri: APPLICATION_URI,
                  applicationName: { text: "QVRuraDodud OPC UA endpoint" } },
    serverCapabilities: {
      maxSessions: 64,
      maxBrowseContinuationPoints: 10,
      maxHistoryContinuationPoints: 10,
      historyServerCapabilities: { accessHistoryDataCapability: true, maxReturnDataValues: 10000 },
    },
    userManager: { isValidUser: (name, password) => users.checkPassword(known, name, password) },
  };
  if (secure) {
    const files = certificateFiles(options.pki);
    if (!fs.existsSync(files.certificate) || !fs.existsSync(files.privateKey)) {
      throw new Error(`no certificate in ${options.pki}: run qvopcua --make-certificate --pki ${options.pki}`);
    }
    users.checkFileAccess(files.privateKey);
    Object.assign(serverOptions, {
      securityModes: [MessageSecurityMode.SignAndEncrypt],
      securityPolicies: [SecurityPolicy.Basic256Sha256],
      serverCertificateManager: await certificateManager(options.pki),
      certificateFile: files.certificate,
      privateKeyFile: files.privateKey,
    });
  } else {
    Object.assign(serverOptions, {
      securityModes: [MessageSecurityMode.None],
      securityPolicies: [SecurityPolicy.None],
      serverCertificateManager: await certificateManager(options.pki),
    });
  }
  // X509 user tokens name a user only when their certificate was put in
  // <pki>/user/trusted/certs: none is taken on sight.
  serverOptions.userCertificateManager = new OPCUACertificateManager({
    rootFolder: path.join(options.pki, "user"), automaticallyAcceptUnknownCertificate: false,
  });
  await serverOptions.userCertificateManager.initialize();
  const server = new OPCUAServer(serverOptions);
  await server.initialize();
  const addressSpace = server.engine.addressSpace;
  // No JavaScript property per child on its folder: with it, every new
  // variable walks all its siblings, and 10,000 items take half a minute.
  addressSpace.isFrugal = true;
  const history = new History(cacheBus);
  const cacheSpace = new CacheAddressSpace(addressSpace, cacheBus, { writes: options.writes, history });
  cacheBus.on("server", (up) => {
    say(up ? "server on the bus" : "server left the bus");
    if (up) cacheSpace.addSystemItems().catch((error) => say(`SYSTEM items: ${error.message}`));
  });
  await cacheBus.start();
  await server.start();
  say(`listening on ${server.getEndpointUrl()} (${listen}, security ${secure ? "Basic256Sha256 SignAndEncrypt" : "None"}, ` +
      `anonymous ${options.anonymous ? "on" : "off"}, writes ${options.writes ? "on" : "off"}, ${known.size} users)`);
  const stop = async () => {
    await server.shutdown(500);
    cacheBus.stop();
    process.exit(0);
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

async function main(argv) {
  let options;
  try {
    options = parseOptions(argv);
  } catch (error) {
    process.stderr.write(`qvopcua: ${error.message}\n${USAGE}`);
    return 2;
  }
  try {
    switch (options.action) {
      case "help": process.stdout.write(USAGE); return 0;
      case "certificate": await makeCertificate(options); return 0;
      case "add-user": users.setUser(options.users, options.user, readPassword()); return 0;
      default: await run(options); return null;
    }
  } catch (error) {
    process.stderr.write(`qvopcua: ${error.message}\n`);
    return 1;
  }
}

module.exports = { main };
