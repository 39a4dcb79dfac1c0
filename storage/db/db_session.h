// Sessions, databases opened by alias, parameterized queries and stored
// procedures: the objects a database store holds. They run on a
// IDbConnection that the session's IDbProvider opens (platform/db).
//
// Example:
//   TDbSession session(provider);         // opens through `provider`
//   TDbDatabase database;
//   database.SetAliasName("QVDATA");
//   database.SetLogin("user", "secret");
//   TDbError error;
//   if (!session.Open(error) || !database.Open(session, error)) return;
//   TDbQuery query(&database);
//   query.SetSql("SELECT * FROM QV_SITES WHERE STATION_ID = :Station");
//   query.Params().SetText("Station", "STN1");
//   if (query.Open(error) && !query.IsEmpty()) ...
//
// None of these objects is thread-safe; their owner serializes their use.
#ifndef QV_STORAGE_DB_DB_SESSION_H_
#define QV_STORAGE_DB_DB_SESSION_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/db/db_connection.h"

namespace qv {

// A named session; it decides which provider opens its databases.
class TDbSession {
 public:
  // A null `provider` fails every Open; the provider must outlive the session.
  explicit TDbSession(IDbProvider* provider = nullptr) : provider_(provider) {}

  void SetName(std::string_view name) { name_ = name; }
  const std::string& Name() const { return name_; }

  // Fails when no provider is installed.
  bool Open(TDbError& error);
  void Close() { active_ = false; }
  bool Active() const { return active_; }

  // The provider in use; nullptr before a successful Open.
  IDbProvider* provider() const { return active_provider_; }

 private:
  IDbProvider* provider_;
  IDbProvider* active_provider_ = nullptr;
  std::string name_;
  bool active_ = false;
};

// A database opened by alias with a user name and password.
class TDbDatabase {
 public:
  void SetAliasName(std::string_view alias) { login_.Alias = alias; }
  const std::string& AliasName() const { return login_.Alias; }
  void SetLogin(std::string_view user, std::string_view password);
  // The gate that ends the lock waits of the connections opened from now
  // on (see TWaitGate); it must outlive them. Null: none.
  void SetWaitGate(const TWaitGate* waits) { login_.Waits = waits; }

  // Opens (or reopens) the alias through the session's provider.
  bool Open(TDbSession& session, TDbError& error);
  void Close() { connection_.reset(); }
  bool Connected() const { return connection_ != nullptr; }

  // The open connection, or nullptr.
  IDbConnection* connection() const { return connection_.get(); }

 private:
  TDbLogin login_;
  std::unique_ptr<IDbConnection> connection_;
};

// A statement with named parameters on a database, keeping the rows it got.
class TDbQuery {
 public:
  explicit TDbQuery(TDbDatabase* database = nullptr) : database_(database) {}

  void SetDatabase(TDbDatabase* database) { database_ = database; }

  // Closes the query, replaces its text and clears its parameters.
  void SetSql(std::string_view sql);
  const std::string& Sql() const { return sql_; }
  TDbParams& Params() { return params_; }

  // Runs the statement and keeps its rows (none for a statement that
  // returns none). Fails when the database is not open.
  bool Open(TDbError& error);
  // Runs the statement and drops any rows.
  bool ExecSql(TDbError& error);
  // Runs `sql` with `params` as Open (`keep_rows`) or ExecSql would, without
  // copying either into the query: Sql() and Params() stay as they were.
  bool Run(std::string_view sql, const TDbParams& params, bool keep_rows, TDbError& error);
  // Drops the rows.
  void Close();

  bool Active() const { return active_; }
  const TDbRows& Rows() const { return rows_; }
  bool IsEmpty() const { return rows_.empty(); }
  // Column `name` of the first row; a null text when there is none.
  const TDbValue& Field(std::string_view name) const { return rows_.Value(0, name); }

 private:
  TDbDatabase* database_;
  std::string sql_;
  TDbParams params_;
  TDbRows rows_;
  bool active_ = false;
};

// A stored procedure on a database. Prepare reads its parameter list from
// the database; ExecProc calls it with the parameters set by name.
class TDbStoredProc {
 public:
  explicit TDbStoredProc(TDbDatabase* database = nullptr) : database_(database) {}

  void SetDatabase(TDbDatabase* database) { database_ = database; }

  // Looks the procedure up; its declared parameters replace ParamList().
  bool Prepare(std::string_view name, TDbError& error);
  bool Prepared() const { return prepared_; }
  const std::string& Name() const { return name_; }
  const std::vector<TDbProcParam>& ParamList() const { return param_list_; }

  // Values by parameter name; "@IN_X" names the same parameter as "IN_X".
  // A name the procedure does not declare is an error at ExecProc, so a
  // misspelt name does not pass silently.
  TDbParams& Params() { return params_; }

  // Calls the prepared procedure; its result rows, if any, land in Rows().
  bool ExecProc(TDbError& error);
  // The call ExecProc would make, for IDbConnection::ExecuteAll; false (and
  // nothing to call) where ExecProc fails before reaching the database.
  bool MakeCall(TDbStatement& call, TDbError& error) const;
  const TDbRows& Rows() const { return rows_; }

  // After ExecProc: the output named `name` ("@" optional). "RETURN_VALUE"
  // is the function's own result (the first column of its first row); a
  // null text when there is no such output.
  const TDbValue& Output(std::string_view name) const;

 private:
  TDbDatabase* database_;
  std::string name_;
  std::vector<TDbProcParam> param_list_;
  TDbParams params_;
  TDbRows rows_;
  bool prepared_ = false;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_SESSION_H_
