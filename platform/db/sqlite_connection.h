// The SQLite 3 engine of the database access layer.
#ifndef QV_PLATFORM_DB_SQLITE_CONNECTION_H_
#define QV_PLATFORM_DB_SQLITE_CONNECTION_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/db/db_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// A connection to one SQLite file in WAL mode with synchronous=FULL, so a
// statement that returned is on disk. Statements are prepared once per text
// and kept. Date-times are bound as ISO texts; columns declared with "DATE"
// or "TIME" in their type read back as date-times.
class TSqliteConnection : public IDbConnection {
 public:
  // Opens `path`, creating the file and its folder when missing; a database
  // without tables gets the family schema. `busy_timeout_ms` bounds the
  // wait for another writer's lock; a closed `waits` ends it at once (null:
  // the wait lasts its full time).
  static std::unique_ptr<TSqliteConnection> Open(const std::string& path, int busy_timeout_ms,
                                                 TDbError& error, const TWaitGate* waits = nullptr);
  ~TSqliteConnection() override;

  bool Execute(std::string_view sql, const TDbParams& params, TDbRows* rows,
               TDbError& error) override;
  bool ExecuteScript(std::string_view script, TDbError& error) override;
  // SQLite has no stored procedures: both fail.
  bool DescribeProcedure(std::string_view name, std::vector<TDbProcParam>& params,
                         TDbError& error) override;
  bool CallProcedure(std::string_view name, const TDbParams& params, TDbRows* rows,
                     TDbError& error) override;
  std::string_view EngineName() const override { return "sqlite"; }
  // SQLite rolls a transaction back by itself after some errors (disk
  // full, I/O): then the connection is back in autocommit.
  bool InTransaction() const override;

 private:
  struct Statement {
    sqlite3_stmt* Stmt = nullptr;
    std::vector<std::string> Names;
    // The statement ends a transaction (COMMIT, END).
    bool Commits = false;
  };

  TSqliteConnection(sqlite3* db, int busy_timeout_ms, const TWaitGate* waits)
      : db_(db), busy_timeout_(busy_timeout_ms), waits_(waits) {}
  bool Configure(TDbError& error);
  // SQLite's busy handler: true to try again after a short sleep, false to
  // give up (the time is up, or the gate closed).
  static int OnBusy(void* connection, int count);
  bool WaitWhileBusy(int count);
  bool CreateSchemaWhenEmpty(TDbError& error);
  Statement* Prepared(std::string_view sql, TDbError& error);
  bool Bind(const Statement& statement, const TDbParams& params, TDbError& error);
  bool Step(sqlite3_stmt* stmt, TDbRows* rows, TDbError& error);
  bool FileIsGone(TDbError& error);
  void ClearCache();

  sqlite3* db_;
  const std::chrono::milliseconds busy_timeout_;
  const TWaitGate* const waits_;
  // When the busy episode in hand began.
  std::chrono::steady_clock::time_point busy_since_{};
  // Looked up by the caller's text without copying it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> cache_;
};

}  // namespace qv

#endif  // QV_PLATFORM_DB_SQLITE_CONNECTION_H_
