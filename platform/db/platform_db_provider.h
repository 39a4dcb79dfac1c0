// The platform's database provider: opens aliases on SQLite or PostgreSQL.
#ifndef QV_PLATFORM_DB_PLATFORM_DB_PROVIDER_H_
#define QV_PLATFORM_DB_PLATFORM_DB_PROVIDER_H_

#include <memory>
#include <string>

#include "platform/db/db_aliases.h"
#include "storage/db/db_connection.h"

namespace qv {

// Resolves each alias anew at every Open (so an edited aliases file applies
// at the next connection) and opens it on its engine.
class TPlatformDbProvider : public IDbProvider {
 public:
  // Empty texts mean DefaultAliasesFile() and DefaultDataFolder(), read at
  // each Open.
  explicit TPlatformDbProvider(std::string aliases_file = {}, std::string data_folder = {})
      : aliases_file_(std::move(aliases_file)), data_folder_(std::move(data_folder)) {}

  std::unique_ptr<IDbConnection> Open(const TDbLogin& login, TDbError& error) override;

  // Opens a resolved target directly (the schema tool, tests).
  static std::unique_ptr<IDbConnection> OpenTarget(const TDbAliasTarget& target,
                                                   const TDbLogin& login, TDbError& error);

  // Where `alias` leads, with the same rules as Open.
  bool Resolve(const std::string& alias, TDbAliasTarget& target, TDbError& error) const;

 private:
  std::string aliases_file_;
  std::string data_folder_;
};

}  // namespace qv

#endif  // QV_PLATFORM_DB_PLATFORM_DB_PROVIDER_H_
