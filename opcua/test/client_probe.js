"use strict";
// A client of one endpoint, run as its own process (inside another network
// namespace when the suite makes one): argv[2] is a JSON object
// { url, secure, pki, user, password, write }. Prints one JSON line: what
// the connection, the session, a read and a write answered.
const {
  OPCUAClient, OPCUACertificateManager, MessageSecurityMode, SecurityPolicy, AttributeIds, DataType,
  UserTokenType,
} = require("node-opcua");
const path = require("path");

async function probe(options) {
  const result = {};
  const manager = new OPCUACertificateManager({ rootFolder: options.pki, automaticallyAcceptUnknownCertificate: true });
  await manager.initialize();
  const client = OPCUAClient.create({
    applicationName: "qvopcua-test-client",
    applicationUri: "urn:quvanet:qvopcua-test-client",
    clientCertificateManager: manager,
    certificateFile: path.join(options.pki, "own", "certs", "client.pem"),
    privateKeyFile: path.join(options.pki, "own", "private", "private_key.pem"),
    securityMode: options.secure ? MessageSecurityMode.SignAndEncrypt : MessageSecurityMode.None,
    securityPolicy: options.secure ? SecurityPolicy.Basic256Sha256 : SecurityPolicy.None,
    endpointMustExist: true,
    connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
  });
  try {
    await client.connect(options.url);
    result.connect = "Good";
    const endpoints = await client.getEndpoints();
    result.endpoints = [...new Set(endpoints.map(
      (e) => `${MessageSecurityMode[e.securityMode]} ${e.securityPolicyUri.split("#")[1]}`))];
    result.tokens = [...new Set(endpoints.flatMap((e) => (e.userIdentityTokens || []).map(
      (t) => UserTokenType[t.tokenType])))];
  } catch (error) {
    result.connect = error.message;
    return result;
  }
  try {
    const identity = options.user
      ? { type: UserTokenType.UserName, userName: options.user, password: options.password }
      : { type: UserTokenType.Anonymous };
    const session = await client.createSession(identity);
    result.session = "Good";
    const read = await session.read({ nodeId: "ns=1;s=DATA.$STATUS", attributeId: AttributeIds.Value });
    result.read = read.statusCode.name;
    result.write = (await session.write({ nodeId: "ns=1;s=DATA.$DBSTATUS", attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.String, value: "from afar" } } })).name;
    await session.close();
  } catch (error) {
    result.session = error.message;
  }
  await client.disconnect();
  return result;
}

probe(JSON.parse(process.argv[2])).then(
  (result) => { process.stdout.write(`RESULT ${JSON.stringify(result)}\n`); process.exit(0); },
  (error) => { process.stdout.write(`RESULT ${JSON.stringify({ error: error.message })}\n`); process.exit(0); });
