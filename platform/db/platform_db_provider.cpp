/*
 * Turns a login's alias into a target through the aliases file and data folder, falling back to
 * the defaults when either is empty, and opens that target on its engine. Open resolves first and
 * only then calls OpenTarget, so a resolve failure never reaches an engine.
 */
#include "platform/db/platform_db_provider.h"

#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"

namespace qv {

bool TPlatformDbProvider::Resolve(const std::string& alias, TDbAliasTarget& target,
                                  TDbError& error) const {
  const std::string file = aliases_file_.empty() ? DefaultAliasesFile() : aliases_file_;
  const std::string folder = data_folder_.empty() ? DefaultDataFolder() : data_folder_;
  std::string message;
  if (ResolveDbAlias(alias, file, folder, target, message)) return true;
  // The error carries only the resolver's message; Clear drops anything an earlier call left in
  // it.
  error.Clear();
  error.Message = message;
  return false;
}

std::unique_ptr<IDbConnection> TPlatformDbProvider::Open(const TDbLogin& login, TDbError& error) {
  TDbAliasTarget target;
  if (!Resolve(login.Alias, target, error)) return nullptr;
  return OpenTarget(target, login, error);
}

std::unique_ptr<IDbConnection> TPlatformDbProvider::OpenTarget(const TDbAliasTarget& target,
                                                               const TDbLogin& login,
                                                               TDbError& error) {
  if (target.Engine == TDbEngine::kSqlite) {
    return TSqliteConnection::Open(target.Path, target.BusyTimeoutMs, error, login.Waits);
  }
  // Every engine other than SQLite goes to PostgreSQL, and the alias's busy timeout becomes its
  // lock timeout.
  return TPgConnection::Open(target.Connection, login.User, login.Password, target.BusyTimeoutMs,
                             error);
}

}  // namespace qv
