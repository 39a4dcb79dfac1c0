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
  error.Clear();
  error.message = message;
  return false;
}

std::unique_ptr<IDbConnection> TPlatformDbProvider::Open(const TDbLogin& login, TDbError& error) {
  TDbAliasTarget target;
  if (!Resolve(login.alias, target, error)) return nullptr;
  return OpenTarget(target, login, error);
}

std::unique_ptr<IDbConnection> TPlatformDbProvider::OpenTarget(const TDbAliasTarget& target,
                                                               const TDbLogin& login,
                                                               TDbError& error) {
  if (target.engine == TDbAliasTarget::Engine::kSqlite) {
    return TSqliteConnection::Open(target.path, target.busy_timeout_ms, error, login.waits);
  }
  return TPgConnection::Open(target.connection, login.user, login.password, target.busy_timeout_ms,
                             error);
}

}  // namespace qv
