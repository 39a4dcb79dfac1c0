"use strict";
// The user file of the endpoint: one user a line, "name:scrypt:N:salt:hash"
// (salt and hash in hex; scrypt with cost N, block size 8, 64-byte key);
// blank lines and lines starting with "#" are skipped. The file must belong
// to the user the endpoint runs as and be readable by nobody else.
const crypto = require("crypto");
const fs = require("fs");

const COST = 16384;
const KEY_LENGTH = 64;

function hashLine(name, password) {
  if (!/^[A-Za-z0-9._@-]{1,64}$/.test(name)) throw new Error(`not a user name: ${name}`);
  const salt = crypto.randomBytes(16);
  const hash = crypto.scryptSync(password, salt, KEY_LENGTH, { N: COST });
  return `${name}:scrypt:${COST}:${salt.toString("hex")}:${hash.toString("hex")}`;
}

// Refuses a file others may read or that another user owns.
function checkFileAccess(file) {
  const stat = fs.statSync(file);
  if ((stat.mode & 0o077) !== 0) {
    throw new Error(`${file} may be read by others (mode ${(stat.mode & 0o777).toString(8)}); chmod 600 it`);
  }
  if (typeof process.getuid === "function" && stat.uid !== process.getuid()) {
    throw new Error(`${file} belongs to another user (uid ${stat.uid})`);
  }
}

// name -> { cost, salt, hash }.
function readUsers(file) {
  checkFileAccess(file);
  const users = new Map();
  for (const line of fs.readFileSync(file, "latin1").split(/\r?\n/)) {
    if (!line.trim() || line.startsWith("#")) continue;
    const [name, scheme, cost, salt, hash] = line.split(":");
    if (scheme !== "scrypt" || !hash) throw new Error(`${file}: a line that is not name:scrypt:N:salt:hash`);
    users.set(name, { cost: Number(cost), salt: Buffer.from(salt, "hex"), hash: Buffer.from(hash, "hex") });
  }
  return users;
}

function checkPassword(users, name, password) {
  const user = users.get(name);
  if (!user || typeof password !== "string") return false;
  const hash = crypto.scryptSync(password, user.salt, user.hash.length, { N: user.cost });
  return crypto.timingSafeEqual(hash, user.hash);
}

// Adds or replaces a user in the file (made 0600 when new).
function setUser(file, name, password) {
  const kept = fs.existsSync(file)
    ? fs.readFileSync(file, "latin1").split(/\r?\n/).filter((l) => l && !l.startsWith(`${name}:`))
    : ["# qvopcua users: name:scrypt:N:salt:hash (qvopcua --add-user NAME)"];
  kept.push(hashLine(name, password));
  fs.writeFileSync(file, kept.join("\n") + "\n", { mode: 0o600 });
  fs.chmodSync(file, 0o600);
}

module.exports = { readUsers, checkPassword, setUser, checkFileAccess };
