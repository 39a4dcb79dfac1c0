// The database access layer as the stores see it: a connection that runs
// statements with named parameters and calls stored procedures, and a
// provider that opens connections by alias. The engines (SQLite,
// PostgreSQL) implement these in platform/db; the stores include no engine
// header.
#ifndef QV_STORAGE_DB_DB_CONNECTION_H_
#define QV_STORAGE_DB_DB_CONNECTION_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/db/db_params.h"
#include "storage/db/db_value.h"

namespace qv {

// The code every engine reports for a primary-key or unique violation.
inline constexpr int kDbKeyViolation = 9729;

// What went wrong in a database operation: the engine's code (SQLite's
// extended result code; for PostgreSQL its SQLSTATE packed as the server
// packs it; kDbKeyViolation for a key violation of either), the engine's
// SQLSTATE where it has one, and its message.
struct TDbError {
  int Code = 0;
  std::string State;
  std::string Message;

  void Clear() { *this = TDbError(); }
};

// True when the error says the connection itself is gone (SQLSTATE class 08,
// or the server shutting down): repeating the statement cannot succeed
// before a reconnect.
inline bool IsConnectionLost(const TDbError& error) {
  return error.State.rfind("08", 0) == 0 || error.State == "57P01" || error.State == "57P02" ||
         error.State == "57P03";
}

// The rows a statement returned, all of them.
class TDbRows {
 public:
  void Clear();
  void SetColumns(std::vector<std::string> columns);
  void AddRow(std::vector<TDbValue> row) { rows_.push_back(std::move(row)); }

  const std::vector<std::string>& columns() const { return columns_; }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const std::vector<TDbValue>& row(size_t index) const { return rows_[index]; }

  // Index of the column named `name` ignoring ASCII case; -1 when none.
  int ColumnIndex(std::string_view name) const;
  // The value of column `name` in row `index`; a null text when the row or
  // the column does not exist.
  const TDbValue& Value(size_t index, std::string_view name) const;

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<TDbValue>> rows_;
};

// Which way a stored procedure's parameter passes a value.
enum class TDbParamDirection { kIn, kOut, kInOut };

// A parameter of a stored procedure as the database declares it.
struct TDbProcParam {
  std::string Name;
  TDbType Type = TDbType::kText;
  TDbParamDirection Direction = TDbParamDirection::kIn;
};

// One statement of IDbConnection::ExecuteAll: a statement with named
// parameters, or, when `Procedure`, a call of the stored procedure named
// `Sql` with its parameters as CallProcedure takes them.
struct TDbStatement {
  std::string Sql;
  TDbParams Params;
  bool Procedure = false;
};

// One open connection. Not thread-safe: its owner serializes the calls.
// Each statement commits on its own (autocommit); a statement reported as
// done is durable.
class IDbConnection {
 public:
  virtual ~IDbConnection() = default;

  // Runs `sql` with named ":Name" parameters taken from `params` by name
  // (values never become SQL text). Rows, if any, go to `rows` when given.
  // A parameter used in `sql` but missing from `params` is an error.
  virtual bool Execute(std::string_view sql, const TDbParams& params, TDbRows* rows,
                       TDbError& error) = 0;

  // Runs a script of statements without parameters (schema creation).
  virtual bool ExecuteScript(std::string_view script, TDbError& error) = 0;

  // The declared parameters of the stored procedure `name`, from the
  // database's catalogue. Fails when there is no such procedure or the
  // engine has none.
  virtual bool DescribeProcedure(std::string_view name, std::vector<TDbProcParam>& params,
                                 TDbError& error) = 0;

  // Calls the stored procedure `name`; each declared input parameter takes
  // the value of the same name in `params` (ignoring case), or a null.
  virtual bool CallProcedure(std::string_view name, const TDbParams& params, TDbRows* rows,
                             TDbError& error) = 0;

  // Runs `statements` in order inside the caller's open transaction, in as
  // few round trips as the engine allows (Pipelines()). Stops at the first
  // failure: `failed` is its index and `error` its error, and none after it
  // took effect. `rows`, when given, gets one entry per statement that
  // succeeded. Outside a transaction an engine that pipelines may take back
  // the statements before a failure as well.
  virtual bool ExecuteAll(const std::vector<TDbStatement>& statements, std::vector<TDbRows>* rows,
                          size_t& failed, TDbError& error);
  // Whether ExecuteAll saves round trips over one Execute per statement.
  virtual bool Pipelines() const { return false; }

  // "sqlite" or "postgresql".
  virtual std::string_view EngineName() const = 0;

  // Whether a transaction begun with "BEGIN" is open and can still commit
  // (a failed statement left it usable). Engines that cannot tell say
  // false, so their callers treat any failure inside it as its end.
  virtual bool InTransaction() const { return false; }
};

// Lets another thread end the waits of a database's user: while it is
// open, a busy or locked database is waited for as long as the connection
// allows and retries pause as they should; once closed, every such wait
// ends at once and none begins, so that operations fail quickly instead
// (a shutdown whose time is up). Closing is for good. Any thread.
class TWaitGate {
 public:
  void Close() { closed_.store(true); }
  bool Closed() const { return closed_.load(); }
  // Sleeps for `time` in short steps; false, at once, when the gate is or
  // becomes closed.
  bool Pause(std::chrono::milliseconds time) const;

 private:
  std::atomic<bool> closed_{false};
};

// Login data for opening an alias, and the gate that ends the new
// connection's lock waits (null: they last their full time).
struct TDbLogin {
  std::string Alias;
  std::string User;
  std::string Password;
  const TWaitGate* Waits = nullptr;
};

// Opens connections by alias name.
class IDbProvider {
 public:
  virtual ~IDbProvider() = default;

  // A new connection for `login`, or nullptr with `error` set.
  virtual std::unique_ptr<IDbConnection> Open(const TDbLogin& login, TDbError& error) = 0;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_CONNECTION_H_
