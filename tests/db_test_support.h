// Real databases for the suites: a throwaway SQLite file, or a private
// schema on the PostgreSQL server of scripts/with-services (QV_TEST_PG).
#ifndef QV_TESTS_DB_TEST_SUPPORT_H_
#define QV_TESTS_DB_TEST_SUPPORT_H_

#include <memory>
#include <set>
#include <string>

#include "platform/db/platform_db_provider.h"
#include "storage/db/db_connection.h"

namespace qv {

enum class TestEngine { kSqlite, kPostgresql };

// The name GoogleTest prints for a parameterized engine.
std::string TestEngineName(TestEngine engine);

// One database holding the family schema, reachable under the alias
// "QVTEST" through provider(). SQLite: an unlisted alias in a fresh temporary
// data folder, so the provider creates it. PostgreSQL: a schema of its own
// on the test server, dropped again at the end.
class TestDatabase {
 public:
  TestDatabase() = default;
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // False with `why` when the engine is not available (QV_TEST_PG unset) or
  // the database could not be made.
  bool Create(TestEngine engine, std::string& why);

  TestEngine engine() const { return engine_; }
  const std::string& alias() const { return alias_; }
  const std::string& folder() const { return folder_; }
  // SQLite: the database file.
  std::string sqlite_path() const { return folder_ + "/" + alias_ + ".db"; }
  // PostgreSQL: the schema that holds the tables.
  const std::string& pg_schema() const { return schema_; }
  TPlatformDbProvider& provider() { return *provider_; }

  // A new connection to the test database; fails the test on error.
  std::unique_ptr<IDbConnection> Connect();

  // Lists the alias in the aliases file with extra settings (for example
  // "busy_timeout = 100").
  void ListAlias(const std::string& extra_lines);

 private:
  TestEngine engine_ = TestEngine::kSqlite;
  std::string alias_ = "QVTEST";
  std::string folder_;
  std::string schema_;
  std::string pg_connection_;
  std::unique_ptr<TPlatformDbProvider> provider_;
};

// SQL that has a trigger refuse the statement `event` ("INSERT", "UPDATE"
// or "DELETE") on `table` with "refused by the test" when `condition` holds
// (over NEW or OLD; "TRUE" refuses every row), and SQL that drops it again.
// One such trigger per table and event.
std::string RefusingTriggerSql(TestEngine engine, const std::string& table,
                               const std::string& event, const std::string& condition);
std::string DropRefusingTriggerSql(TestEngine engine, const std::string& table,
                                   const std::string& event);

// The values (as whole numbers) of every row of QV_DATA1; empty when the
// database cannot be read.
std::set<int> StoredDataValues(TestDatabase& db);

// The last comma field (as a whole number) of every line of every file in
// `folder`: the values of a log or backup log; empty without the folder.
std::set<int> LoggedValues(const std::string& folder);

// PostgreSQL server control of scripts/with-services (QV_PG_CTL,
// QV_PG_DATA); false when the script did not provide it.
bool PgServerControlAvailable();
bool StopPgServer();
bool StartPgServer();

}  // namespace qv

#endif  // QV_TESTS_DB_TEST_SUPPORT_H_
