// Sessions, databases opened by alias, parameterized queries and stored
// procedures: the objects a database store holds. They run on a
// DbConnection that the session's DbProvider opens (platform/db).
//
// Example:
//   DbSession session;                   // uses DefaultDbProvider()
//   DbDatabase database;
//   database.SetAliasName("QVDATA");
//   database.SetLogin("user", "secret");
//   DbError error;
//   if (!session.Open(error) || !database.Open(session, error)) return;
//   DbQuery query(&database);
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
class DbSession {
 public:
  // A null `provider` means DefaultDbProvider(), looked up at Open.
  explicit DbSession(DbProvider* provider = nullptr) : provider_(provider) {}

  void SetName(std::string_view name) { name_ = name; }
  const std::string& Name() const { return name_; }

  // Fails when no provider is installed.
  bool Open(DbError& error);
  void Close() { active_ = false; }
  bool Active() const { return active_; }

  // The provider in use; nullptr before a successful Open.
  DbProvider* provider() const { return active_provider_; }

 private:
  DbProvider* provider_;
  DbProvider* active_provider_ = nullptr;
  std::string name_;
  bool active_ = false;
};

// A database opened by alias with a user name and password.
class DbDatabase {
 public:
  void SetAliasName(std::string_view alias) { login_.alias = alias; }
  const std::string& AliasName() const { return login_.alias; }
  void SetLogin(std::string_view user, std::string_view password);

  // Opens (or reopens) the alias through the session's provider.
  bool Open(DbSession& session, DbError& error);
  void Close() { connection_.reset(); }
  bool Connected() const { return connection_ != nullptr; }

  // The open connection, or nullptr.
  DbConnection* connection() const { return connection_.get(); }

 private:
  DbLogin login_;
  std::unique_ptr<DbConnection> connection_;
};

// A statement with named parameters on a database, keeping the rows it got.
class DbQuery {
 public:
  explicit DbQuery(DbDatabase* database = nullptr) : database_(database) {}

  void SetDatabase(DbDatabase* database) { database_ = database; }

  // Closes the query, replaces its text and clears its parameters.
  void SetSql(std::string_view sql);
  const std::string& Sql() const { return sql_; }
  DbParams& Params() { return params_; }

  // Runs the statement and keeps its rows (none for a statement that
  // returns none). Fails when the database is not open.
  bool Open(DbError& error);
  // Runs the statement and drops any rows.
  bool ExecSql(DbError& error);
  // Drops the rows.
  void Close();

  bool Active() const { return active_; }
  const DbRows& Rows() const { return rows_; }
  bool IsEmpty() const { return rows_.empty(); }
  // Column `name` of the first row; a null text when there is none.
  const DbValue& Field(std::string_view name) const { return rows_.Value(0, name); }

 private:
  bool Run(DbRows* rows, DbError& error);

  DbDatabase* database_;
  std::string sql_;
  DbParams params_;
  DbRows rows_;
  bool active_ = false;
};

// A stored procedure on a database. Prepare reads its parameter list from
// the database; ExecProc calls it with the parameters set by name.
class DbStoredProc {
 public:
  explicit DbStoredProc(DbDatabase* database = nullptr) : database_(database) {}

  void SetDatabase(DbDatabase* database) { database_ = database; }

  // Looks the procedure up; its declared parameters replace ParamList().
  bool Prepare(std::string_view name, DbError& error);
  bool Prepared() const { return prepared_; }
  const std::string& Name() const { return name_; }
  const std::vector<DbProcParam>& ParamList() const { return param_list_; }

  // Values by parameter name; "@IN_X" names the same parameter as "IN_X".
  // A name the procedure does not declare is an error at ExecProc, so a
  // misspelt name does not pass silently.
  DbParams& Params() { return params_; }

  // Calls the prepared procedure; its result rows, if any, land in Rows().
  bool ExecProc(DbError& error);
  const DbRows& Rows() const { return rows_; }

  // After ExecProc: the output named `name` ("@" optional). "RETURN_VALUE"
  // is the function's own result (the first column of its first row); a
  // null text when there is no such output.
  const DbValue& Output(std::string_view name) const;

 private:
  DbDatabase* database_;
  std::string name_;
  std::vector<DbProcParam> param_list_;
  DbParams params_;
  DbRows rows_;
  bool prepared_ = false;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_SESSION_H_
