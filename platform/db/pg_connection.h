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
  // Pipeline mode, in runs of at most 100 statements each closed by a sync
  // and read to its end before the next is sent, so that neither side's
  // socket buffer can fill up while the other waits (pg_pipeline.cpp).
  bool ExecuteAll(const std::vector<TDbStatement>& statements, std::vector<TDbRows>* rows,
                  size_t& failed, TDbError& error) override;
  bool Pipelines() const override { return true; }
  std::string_view EngineName() const override { return "postgresql"; }
  // A failed statement aborts a PostgreSQL transaction: only an idle one
  // in a transaction block counts.
  bool InTransaction() const override;

 private:
  struct Prepared {
    std::string Name;
    int Params = 0;
  };
  struct Procedure {
    std::string CallText;              // "CALL s.p(\"a\" => $1)", "SELECT * FROM s.f(...)"
    std::vector<TDbProcParam> Params;  // every declared argument
    std::vector<unsigned> ArgTypes;    // type of each $n
    std::vector<size_t> ArgParams;     // index into Params of each $n
  };

  // A statement ready to send: its prepared form and its parameter texts.
  struct Bound {
    const Prepared* Statement = nullptr;
    std::vector<std::string> Texts;
    std::vector<bool> Nulls;
    std::vector<const char*> Pointers() const;
  };

  explicit TPgConnection(pg_conn* conn) : conn_(conn) {}
  const Prepared* Prepare(const std::string& text, const std::vector<unsigned>& types,
                          TDbError& error);
  // Prepare, and once more with untyped texts sent as text when the server
  // cannot settle their type.
  const Prepared* PrepareTyped(const std::string& text, std::vector<unsigned> types,
                               TDbError& error);
  bool Bind(std::string_view sql, const TDbParams& params, Bound& bound, TDbError& error);
  bool BindCall(std::string_view name, const TDbParams& params, Bound& bound, TDbError& error);
  bool BindValues(const std::string& text, const std::vector<TDbValue>& values,
                  std::vector<unsigned> types, Bound& bound, TDbError& error);
  bool Run(const std::string& text, const std::vector<TDbValue>& values,
           std::vector<unsigned> types, TDbRows* rows, TDbError& error);
  bool RunBound(const Bound& bound, TDbRows* rows, TDbError& error);
  // One pipeline: statements [begin, end) and a sync (pg_pipeline.cpp).
  bool BindRun(const std::vector<TDbStatement>& statements, size_t begin, size_t end,
               std::vector<Bound>& bound, size_t& failed, TDbError& error);
  bool RunPipeline(const std::vector<TDbStatement>& statements, size_t begin, size_t end,
                   std::vector<TDbRows>* rows, size_t& failed, TDbError& error);
  bool DrainPipeline(size_t begin, std::vector<TDbRows>* rows, size_t& failed, TDbError& error);
  // Reads what is left of a run (`synced`: its sync went out) and leaves
  // pipeline mode; false when the connection cannot be used again.
  bool LeavePipeline(bool synced, size_t statements);
  // Gives the connection up as lost: `error` (and that of every later
  // operation) says so, and no later operation reaches libpq. False.
  bool GiveUp(TDbError& error);
  // False, with the error of a connection given up, once it is.
  bool Usable(TDbError& error) const;
  bool Collect(pg_result* result, TDbRows* rows, TDbError& error);
  const Procedure* FindProcedure(std::string_view name, TDbError& error);
  bool Fail(pg_result* result, TDbError& error);

  pg_conn* conn_;
  std::unordered_map<std::string, TPositionalSql> translated_;
  std::unordered_map<std::string, Prepared> prepared_;
  std::unordered_map<std::string, Procedure> procedures_;
  int next_statement_ = 0;
  // While a pipeline's statements are being prepared, the cache of prepared
  // statements keeps them all.
  bool binding_run_ = false;
  // Set when a pipelined run left the connection in a state no statement
  // can run in; the owner's reconnect replaces the connection.
  bool given_up_ = false;
};

}  // namespace qv

#endif  // QV_PLATFORM_DB_PG_CONNECTION_H_
