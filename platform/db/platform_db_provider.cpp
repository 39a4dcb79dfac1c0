#include "platform/db/platform_db_provider.h"

#include <mutex>

#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"

namespace qv {

bool PlatformDbProvider::Resolve(const std::string& alias, DbAliasTarget& target,
                                 DbError& error) const {
  const std::string file = aliases_file_.empty() ? DefaultAliasesFile() : aliases_file_;
  const std::string folder = data_folder_.empty() ? DefaultDataFolder() : data_folder_;
  std::string message;
  if (ResolveDbAlias(alias, file, folder, target, message)) return true;
  error.Clear();
  error.message = message;
  return false;
}

std::unique_ptr<DbConnection> PlatformDbProvider::Open(const DbLogin& login, DbError& error) {
  DbAliasTarget target;
  if (!Resolve(login.alias, target, error)) return nullptr;
  return OpenTarget(target, login, error);
}

std::unique_ptr<DbConnection> PlatformDbProvider::OpenTarget(const DbAliasTarget& target,
                                                             const DbLogin& login,
                                                             DbError& error) {
  if (target.engine == DbAliasTarget::Engine::kSqlite) {
    return SqliteConnection::Open(target.path, target.busy_timeout_ms, error);
  }
  return PgConnection::Open(target.connection, login.user, login.password,
                            target.busy_timeout_ms, error);
}

void InstallPlatformDbProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    static PlatformDbProvider provider;
    SetDefaultDbProvider(&provider);
  });
}

}  // namespace qv
