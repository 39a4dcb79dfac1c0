/*
 * Maps an alias name to a database engine and target. ReadSection scans the aliases file line by
 * line, hands each "key = value" line of the matching section to ApplyKey, and records whether
 * that section was seen. ResolveDbAlias then either falls back to "<alias>.db" in the data folder
 * or checks the listed entry and makes a relative SQLite path absolute. EnvOr supplies every
 * default location and treats an empty variable like an unset one.
 */
#include "platform/db/db_aliases.h"

#include <cstdlib>
#include <fstream>

#include "storage/db/db_value.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

std::string HomeFolder(std::string_view sub) {
  return EnvOr("HOME", "/tmp") + "/" + std::string(sub);
}

bool IsFileName(std::string_view alias) {
  if (alias.empty() || alias == "." || alias == "..") return false;
  for (char c : alias) {
    // Separators and control bytes are refused so that an unlisted alias cannot reach outside the
    // data folder; the cast keeps bytes above 0x7F from counting as negative and being refused.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  // An absolute name is kept as it is: "/var/lib/x.db" stays, while "sub/qv.db" in "/data" becomes
  // "/data/sub/qv.db".
  if (!name.empty() && name.front() == '/') return name;
  return folder + "/" + name;
}

// Applies one "key = value" line of the alias's section.
bool ApplyKey(std::string_view key, std::string_view value, TDbAliasTarget& target,
              std::string& error) {
  if (SameText(key, "engine")) {
    if (SameText(value, "sqlite")) {
      target.Engine = TDbEngine::kSqlite;
    } else if (SameText(value, "postgresql")) {
      target.Engine = TDbEngine::kPostgresql;
    } else {
      error = "unknown engine \"" + std::string(value) + "\"";
      return false;
    }
  } else if (SameText(key, "path")) {
    target.Path = value;
  } else if (SameText(key, "connection")) {
    target.Connection = value;
  } else if (SameText(key, "busy_timeout")) {
    int64_t ms = 0;
    // Accepts 0 to 3600000 ms (one hour), which also keeps the cast to int in range.
    if (!TextToInt64(value, ms) || ms < 0 || ms > 3600000) {
      error = "busy_timeout is not a number of milliseconds";
      return false;
    }
    target.BusyTimeoutMs = static_cast<int>(ms);
  } else {
    error = "unknown key \"" + std::string(key) + "\"";
    return false;
  }
  return true;
}

// Reads the alias's section; `found` tells whether it was listed.
bool ReadSection(std::string_view alias, const std::string& file, TDbAliasTarget& target,
                 bool& found, std::string& error) {
  found = false;
  std::ifstream in(file);
  // A missing or unreadable file is not an error: it lists no alias, so found stays false.
  if (!in) return true;
  std::string line;
  bool in_section = false;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Only whole lines are comments: a connection string may hold a "#".
    const std::string_view text = TrimLine(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    if (text.front() == '[' && text.back() == ']') {
      // The name between the brackets is trimmed and compared ignoring case, so "[ Hdb ]" opens
      // the section for "HDB", and any other header closes it. The |= keeps a later section from
      // clearing found, and an alias listed twice gets both sections applied.
      in_section = SameText(TrimLine(text.substr(1, text.size() - 2)), alias);
      found |= in_section;
      continue;
    }
    // Lines outside the alias's section are never parsed, so a fault in another alias's entry does
    // not fail this one.
    if (!in_section) continue;
    const size_t equals = text.find('=');
    std::string why;
    if (equals == std::string_view::npos) {
      why = "expected key = value";
    } else if (ApplyKey(TrimLine(text.substr(0, equals)), TrimLine(text.substr(equals + 1)), target,
                        why)) {
      continue;
    }
    // number counts every line from 1, comments and blank lines included, so the message names the
    // file's real line, e.g. "aliases.conf:2: unknown engine ...".
    error = file + ":" + std::to_string(number) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultAliasesFile() {
  const std::string config = EnvOr("XDG_CONFIG_HOME", HomeFolder(".config"));
  return EnvOr("QV_ALIASES", config + "/qvruradodud/aliases.conf");
}

std::string DefaultDataFolder() {
  const std::string data = EnvOr("XDG_DATA_HOME", HomeFolder(".local/share"));
  return EnvOr("QV_DATA_DIR", data + "/qvruradodud");
}

bool ResolveDbAlias(std::string_view alias, const std::string& aliases_file,
                    const std::string& data_folder, TDbAliasTarget& target, std::string& error) {
  // A fresh target keeps values from an earlier resolve out and supplies the defaults (sqlite,
  // 5000 ms) for anything a section leaves unset.
  target = TDbAliasTarget();
  bool found = false;
  if (!ReadSection(alias, aliases_file, target, found, error)) return false;
  if (!found) {
    if (!IsFileName(alias)) {
      error = "Alias \"" + std::string(alias) + "\" is not listed and cannot name a database file";
      return false;
    }
    target.Path = InFolder(data_folder, std::string(alias) + ".db");
    return true;
  }
  if (target.Engine == TDbEngine::kSqlite) {
    if (target.Path.empty()) {
      error = "Alias \"" + std::string(alias) + "\" names no path";
      return false;
    }
    target.Path = InFolder(data_folder, target.Path);
  } else if (target.Connection.empty()) {
    error = "Alias \"" + std::string(alias) + "\" names no connection";
    return false;
  }
  return true;
}

}  // namespace qv
