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
class TPgConnection : public IDbConnection {
 public:
  // Connects with the libpq connection string `conninfo`; a non-empty `user`
  // or `password` replaces the one it names. A statement waits at most
  // `lock_timeout_ms` for a lock that another connection holds.
  static std::unique_ptr<TPgConnection> Open(const std::string& conninfo, const std::string& user,
                                             const std::string& password, int lock_timeout_ms,
                                             TDbError& error);
  ~TPgConnection() override;

  bool Execute(std::string_view sql, const TDbParams& params, TDbRows* rows,
               TDbError& error) override;
  bool ExecuteScript(std::string_view script, TDbError& error) override;
  // Reads the procedure's (or function's) arguments from pg_proc; the name
  // compares ignoring case and may carry a schema ("hdb.qv_proc").
  bool DescribeProcedure(std::string_view name, std::vector<TDbProcParam>& params,
                         TDbError& error) override;
  // A procedure runs with CALL, a function with SELECT * FROM; output
  // arguments and result columns come back as rows.
  bool CallProcedure(std::string_view name, const TDbParams& params, TDbRows* rows,
                     TDbError& error) override;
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
    std::string call_text;             // "CALL s.p(\"a\" => $1)", "SELECT * FROM s.f(...)"
    std::vector<TDbProcParam> params;  // every declared argument
    std::vector<unsigned> arg_types;   // type of each $n
    std::vector<size_t> arg_params;    // index into params of each $n
  };

  explicit TPgConnection(pg_conn* conn) : conn_(conn) {}
  const Prepared* Prepare(const std::string& text, const std::vector<unsigned>& types,
                          TDbError& error);
  bool Run(const std::string& text, const std::vector<TDbValue>& values,
           std::vector<unsigned> types, TDbRows* rows, TDbError& error);
  bool Collect(pg_result* result, TDbRows* rows, TDbError& error);
  const Procedure* FindProcedure(std::string_view name, TDbError& error);
  bool Fail(pg_result* result, TDbError& error);

  pg_conn* conn_;
  std::unordered_map<std::string, TPositionalSql> translated_;
  std::unordered_map<std::string, Prepared> prepared_;
  std::unordered_map<std::string, Procedure> procedures_;
  int next_statement_ = 0;
};

}  // namespace qv

#endif  // QV_PLATFORM_DB_PG_CONNECTION_H_
