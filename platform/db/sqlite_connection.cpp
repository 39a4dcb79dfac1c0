#include "platform/db/sqlite_connection.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/db/family_schema.h"
#include "storage/db/db_date_time.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// More distinct statements than this (texts with pasted names) empty the
// cache instead of growing it.
constexpr size_t kMaxCachedStatements = 64;

bool Fail(sqlite3* db, int code, DbError& error) {
  error.Clear();
  const int extended = db ? sqlite3_extended_errcode(db) : code;
  error.code = extended;
  if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
    error.code = kDbKeyViolation;
  }
  error.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return false;
}

bool FailWith(int code, std::string message, DbError& error) {
  error.Clear();
  error.code = code;
  error.message = std::move(message);
  return false;
}

bool IsDateTimeDecl(const char* decl) {
  if (!decl) return false;
  const std::string upper = UpperCase(decl);
  return upper.find("DATE") != std::string::npos || upper.find("TIME") != std::string::npos;
}

DbValue ColumnValue(sqlite3_stmt* stmt, int column) {
  const bool date_time = IsDateTimeDecl(sqlite3_column_decltype(stmt, column));
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return DbValue::Null(date_time ? DbType::kDateTime : DbType::kText);
    case SQLITE_INTEGER:
      return DbValue::Integer(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return date_time ? DbValue::DateTime(sqlite3_column_double(stmt, column))
                       : DbValue::Float(sqlite3_column_double(stmt, column));
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const std::string_view view(text ? text : "", sqlite3_column_bytes(stmt, column));
      double value = 0;
      if (date_time && IsoTextToDateTime(view, value)) return DbValue::DateTime(value);
      return DbValue::Text(view);
    }
  }
}

int BindValue(sqlite3_stmt* stmt, int index, const DbValue& value) {
  if (value.IsNull()) return sqlite3_bind_null(stmt, index);
  switch (value.type()) {
    case DbType::kFloat:
      return sqlite3_bind_double(stmt, index, value.AsFloat());
    case DbType::kInteger:
      return sqlite3_bind_int64(stmt, index, value.AsInteger());
    case DbType::kText:
    case DbType::kDateTime:
      break;
  }
  const std::string text = value.AsText();
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
}

}  // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string& path,
                                                         int busy_timeout_ms, DbError& error) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    Fail(db, rc, error);
    error.message = "Unable to open " + path + ": " + error.message;
    sqlite3_close_v2(db);
    return nullptr;
  }
  std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
  if (!connection->Configure(busy_timeout_ms, error)) return nullptr;
  return connection;
}

SqliteConnection::~SqliteConnection() {
  ClearCache();
  sqlite3_close_v2(db_);
}

bool SqliteConnection::Configure(int busy_timeout_ms, DbError& error) {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_timeout_ms);
  DbRows rows;
  if (!Execute("PRAGMA journal_mode=WAL", {}, &rows, error) ||
      !ExecuteScript("PRAGMA synchronous=FULL", error)) {
    return false;
  }
  return CreateSchemaWhenEmpty(error);
}

bool SqliteConnection::CreateSchemaWhenEmpty(DbError& error) {
  // The check and the creation share one write transaction, so two
  // connections opening a new file create the schema once.
  if (!ExecuteScript("BEGIN IMMEDIATE", error)) return false;
  DbRows rows;
  bool ok = Execute("SELECT count(*) FROM sqlite_master", {}, &rows, error);
  if (ok && !rows.empty() && rows.row(0)[0].AsInteger() == 0) {
    ok = ExecuteScript(FamilySchema(DbAliasTarget::Engine::kSqlite), error);
  }
  if (ok) return ExecuteScript("COMMIT", error);
  DbError ignored;
  ExecuteScript("ROLLBACK", ignored);
  return false;
}

void SqliteConnection::ClearCache() {
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement.stmt);
  cache_.clear();
}

SqliteConnection::Statement* SqliteConnection::Prepared(std::string_view sql, DbError& error) {
  auto found = cache_.find(std::string(sql));
  if (found != cache_.end()) return &found->second;
  if (cache_.size() >= kMaxCachedStatements) ClearCache();
  PositionalSql positional = ToPositionalSql(sql, SqlDialect{'?', false});
  Statement statement;
  const int rc = sqlite3_prepare_v2(db_, positional.text.c_str(),
                                    static_cast<int>(positional.text.size()), &statement.stmt,
                                    nullptr);
  if (rc != SQLITE_OK) {
    Fail(db_, rc, error);
    return nullptr;
  }
  if (!statement.stmt) {
    FailWith(SQLITE_MISUSE, "Empty statement", error);
    return nullptr;
  }
  statement.names = std::move(positional.names);
  return &cache_.emplace(std::string(sql), std::move(statement)).first->second;
}

bool SqliteConnection::Bind(const Statement& statement, const DbParams& params, DbError& error) {
  sqlite3_clear_bindings(statement.stmt);
  for (size_t i = 0; i < statement.names.size(); ++i) {
    const DbValue* value = params.Find(statement.names[i]);
    if (!value) {
      return FailWith(SQLITE_RANGE, "Parameter " + statement.names[i] + " has no value", error);
    }
    const int rc = BindValue(statement.stmt, static_cast<int>(i + 1), *value);
    if (rc != SQLITE_OK) return Fail(db_, rc, error);
  }
  return true;
}

bool SqliteConnection::Step(sqlite3_stmt* stmt, DbRows* rows, DbError& error) {
  const int columns = sqlite3_column_count(stmt);
  if (rows) {
    rows->Clear();
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(stmt, i));
    rows->SetColumns(std::move(names));
  }
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return Fail(db_, rc, error);
    if (!rows) continue;
    std::vector<DbValue> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(stmt, i));
    rows->AddRow(std::move(row));
  }
}

bool SqliteConnection::FileIsGone(DbError& error) {
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved) {
    return false;
  }
  // Writing on would land in a file that no one can open again.
  FailWith(SQLITE_CANTOPEN, "The database file was deleted or replaced", error);
  return true;
}

bool SqliteConnection::Execute(std::string_view sql, const DbParams& params, DbRows* rows,
                               DbError& error) {
  if (FileIsGone(error)) return false;
  Statement* statement = Prepared(sql, error);
  if (!statement) return false;
  const bool ok = Bind(*statement, params, error) && Step(statement->stmt, rows, error);
  sqlite3_reset(statement->stmt);
  return ok;
}

bool SqliteConnection::ExecuteScript(std::string_view script, DbError& error) {
  if (FileIsGone(error)) return false;
  const std::string text(script);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK || Fail(db_, rc, error);
}

bool SqliteConnection::DescribeProcedure(std::string_view name, std::vector<DbProcParam>&,
                                         DbError& error) {
  return FailWith(SQLITE_ERROR,
                  "Stored procedure " + std::string(name) +
                      " not found: stored procedures need a PostgreSQL database", error);
}

bool SqliteConnection::CallProcedure(std::string_view name, const DbParams& params, DbRows*,
                                     DbError& error) {
  std::vector<DbProcParam> ignored;
  (void)params;
  return DescribeProcedure(name, ignored, error);
}

bool SqliteConnection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace qv
