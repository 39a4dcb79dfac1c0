// The PostgreSQL engine of the database access layer, through libpq.
#ifndef QV_PLATFORM_DB_PG_CONNECTION_H_
#define QV_PLATFORM_DB_PG_CONNECTION_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/db/db_connection.h"

struct pg_conn;
struct pg_result;

namespace qv {

// A connection to one PostgreSQL database. Named parameters become $n and
// travel apart from the statement text; each statement is prepared on the
// server once per text and parameter types. Texts are exchanged as LATIN1
// unless the connection string names another client_encoding, so every
// 8-bit text round-trips.
class PgConnection : public DbConnection {
 public:
  // Connects with the libpq connection string `conninfo`; a non-empty `user`
  // or `password` replaces the one it names. A statement waits at most
  // `lock_timeout_ms` for a lock that another connection holds.
  static std::unique_ptr<PgConnection> Open(const std::string& conninfo, const std::string& user,
                                            const std::string& password, int lock_timeout_ms,
                                            DbError& error);
  ~PgConnection() override;

  bool Execute(std::string_view sql, const DbParams& params, DbRows* rows,
               DbError& error) override;
  bool ExecuteScript(std::string_view script, DbError& error) override;
  // Reads the procedure's (or function's) arguments from pg_proc; the name
  // compares ignoring case and may carry a schema ("hdb.qv_proc").
  bool DescribeProcedure(std::string_view name, std::vector<DbProcParam>& params,
                         DbError& error) override;
  // A procedure runs with CALL, a function with SELECT * FROM; output
  // arguments and result columns come back as rows.
  bool CallProcedure(std::string_view name, const DbParams& params, DbRows* rows,
                     DbError& error) override;
  std::string_view EngineName() const override { return "postgresql"; }
  // A failed statement aborts a PostgreSQL transaction: only an idle one
  // in a transaction block counts.
  bool InTransaction() const override;

 private:
  struct Prepared {
    std::string name;
    int params = 0;
  };
  struct Procedure {
    std::string call_text;                 // "CALL s.p(\"a\" => $1)", "SELECT * FROM s.f(...)"
    std::vector<DbProcParam> params;       // every declared argument
    std::vector<unsigned> arg_types;       // type of each $n
    std::vector<size_t> arg_params;        // index into params of each $n
  };

  explicit PgConnection(pg_conn* conn) : conn_(conn) {}
  const Prepared* Prepare(const std::string& text, const std::vector<unsigned>& types,
                          DbError& error);
  bool Run(const std::string& text, const std::vector<DbValue>& values,
           std::vector<unsigned> types, DbRows* rows, DbError& error);
  bool Collect(pg_result* result, DbRows* rows, DbError& error);
  const Procedure* FindProcedure(std::string_view name, DbError& error);
  bool Fail(pg_result* result, DbError& error);

  pg_conn* conn_;
  std::unordered_map<std::string, PositionalSql> translated_;
  std::unordered_map<std::string, Prepared> prepared_;
  std::unordered_map<std::string, Procedure> procedures_;
  int next_statement_ = 0;
};

}  // namespace qv

#endif  // QV_PLATFORM_DB_PG_CONNECTION_H_
