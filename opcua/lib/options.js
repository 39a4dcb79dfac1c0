"use strict";
// The command line of qvopcua.
const USAGE = `usage: qvopcua [options]
  --bus session|system|ADDRESS   the bus of the server (session)
  --port N                       the endpoint's TCP port (4840)
  --listen ADDRESS               listen on ADDRESS with Basic256Sha256
                                 SignAndEncrypt only (default: 127.0.0.1,
                                 security None)
  --pki DIR                      certificates (/var/lib/qvopcua/pki)
  --users FILE                   user names and passwords (/etc/qvopcua/users)
  --no-anonymous                 refuse anonymous sessions
  --writes                       let clients write items of DATA
  --hostname NAME                the host name in the endpoint URL
  --make-certificate             make the certificate in --pki and end
  --add-user NAME                add NAME to --users (password on standard
                                 input) and end
  --help
`;

function parseOptions(argv) {
  const options = {
    bus: "session",
    port: 4840,
    listen: null,
    pki: "/var/lib/qvopcua/pki",
    users: "/etc/qvopcua/users",
    anonymous: true,
    writes: false,
    hostname: null,
    action: "run",
    user: null,
  };
  const value = (i) => {
    if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
    return argv[i + 1];
  };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    switch (arg) {
      case "--bus": options.bus = value(i++); break;
      case "--port": {
        options.port = Number(value(i++));
        if (!Number.isInteger(options.port) || options.port < 1 || options.port > 65535) {
          throw new Error(`not a port: ${argv[i]}`);
        }
        break;
      }
      case "--listen": options.listen = value(i++); break;
      case "--pki": options.pki = value(i++); break;
      case "--users": options.users = value(i++); break;
      case "--no-anonymous": options.anonymous = false; break;
      case "--writes": options.writes = true; break;
      case "--hostname": options.hostname = value(i++); break;
      case "--make-certificate": options.action = "certificate"; break;
      case "--add-user": options.action = "add-user"; options.user = value(i++); break;
      case "--help": options.action = "help"; break;
      default: throw new Error(`unknown option: ${arg}`);
    }
  }
  return options;
}

module.exports = { parseOptions, USAGE };
