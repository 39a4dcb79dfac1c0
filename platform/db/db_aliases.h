// Database aliases: which engine and which database an alias name opens.
//
// The aliases file is read from $QV_ALIASES, else from
// $XDG_CONFIG_HOME/qvruradodud/aliases.conf (XDG_CONFIG_HOME defaulting to
// ~/.config). It holds one section per alias:
//
//   # A line that starts with "#" or ";" is a comment.
//   [QVDATA]
//   engine = sqlite
//   # A relative path is taken in the data folder.
//   path = qvdata.db
//   # Milliseconds a statement waits for a lock held by another connection
//   # before it fails (both engines; default 5000).
//   busy_timeout = 5000
//
//   [HDB]
//   engine = postgresql
//   # A libpq connection string; the storage option's user name and
//   # password, when given, replace its user and password.
//   connection = host=/run/postgresql dbname=hdb
//
// Alias names compare ignoring ASCII case. An alias that is not listed opens
// the SQLite file "<alias>.db" in the data folder: $QV_DATA_DIR, else
// $XDG_DATA_HOME/qvruradodud (XDG_DATA_HOME defaulting to ~/.local/share).
#ifndef QV_PLATFORM_DB_DB_ALIASES_H_
#define QV_PLATFORM_DB_DB_ALIASES_H_

#include <string>
#include <string_view>

namespace qv {

// The database engine behind an alias.
enum class TDbEngine { kSqlite, kPostgresql };

// Where an alias leads.
struct TDbAliasTarget {
  TDbEngine Engine = TDbEngine::kSqlite;
  // SQLite: the database file (absolute once resolved).
  std::string Path;
  // How long a statement waits for a lock another connection holds before
  // it fails (SQLite's busy timeout, PostgreSQL's lock_timeout).
  int BusyTimeoutMs = 5000;
  // PostgreSQL: the libpq connection string.
  std::string Connection;
};

// The aliases file in force: $QV_ALIASES or the XDG config location.
std::string DefaultAliasesFile();
// The data folder for unlisted aliases and relative SQLite paths.
std::string DefaultDataFolder();

// Resolves `alias` through the file `aliases_file` (a missing file lists
// nothing) and the data folder. Fails with a message for a malformed entry
// or an alias that cannot name a file ("", ".", "..", or one holding "/",
// "\\" or a control character).
bool ResolveDbAlias(std::string_view alias, const std::string& aliases_file,
                    const std::string& data_folder, TDbAliasTarget& target, std::string& error);

}  // namespace qv

#endif  // QV_PLATFORM_DB_DB_ALIASES_H_
