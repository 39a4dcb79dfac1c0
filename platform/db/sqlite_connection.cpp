/*
 * Runs statements on one SQLite file. Each SQL text has its named parameters turned into ?
 * positions, is prepared once and cached, then is bound by name from the parameters, stepped into
 * rows, and reset with its bindings cleared. Open creates the folder, opens the file, installs a
 * busy handler that sleeps in growing steps until the timeout or a closed wait gate, switches to
 * WAL with full sync, and creates the family schema in an empty file. Before statements run, the
 * file is checked for having been deleted or replaced. Columns declared with DATE or TIME come
 * back as date-times, and stored procedures are always refused.
 */
#include "platform/db/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <thread>

#include "platform/db/family_schema.h"
#include "storage/db/db_date_time.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// More distinct statements than this (texts with pasted names) empty the
// cache instead of growing it.
constexpr size_t kMaxCachedStatements = 64;

// Uses the connection's extended code when there is a connection and the given code otherwise.
// Primary-key and unique violations both become kDbKeyViolation, so callers see one code for a
// duplicate key.
bool Fail(sqlite3* db, int code, TDbError& error) {
  error.Clear();
  const int extended = db ? sqlite3_extended_errcode(db) : code;
  error.Code = extended;
  if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
    error.Code = kDbKeyViolation;
  }
  error.Message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return false;
}

bool FailWith(int code, std::string message, TDbError& error) {
  error.Clear();
  error.Code = code;
  error.Message = std::move(message);
  return false;
}

// Whether `word` occurs in `text`, ignoring ASCII case (without copying:
// every column of every row read asks).
bool ContainsText(std::string_view text, std::string_view word) {
  // A word longer than the text never enters the loop and gives false.
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (SameText(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

bool IsDateTimeDecl(const char* decl) {
  if (!decl) return false;
  const std::string_view text(decl);
  // Any declared type containing DATE or TIME counts, so both "DATETIME" and "TIMESTAMP" do; an
  // expression column has no declared type and never does.
  return ContainsText(text, "DATE") || ContainsText(text, "TIME");
}

TDbValue ColumnValue(sqlite3_stmt* stmt, int column) {
  const bool date_time = IsDateTimeDecl(sqlite3_column_decltype(stmt, column));
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      // A null still reports its column's kind: date-time for a DATE/TIME column, text otherwise.
      return TDbValue::Null(date_time ? TDbType::kDateTime : TDbType::kText);
    case SQLITE_INTEGER:
      return TDbValue::Integer(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return date_time ? TDbValue::DateTime(sqlite3_column_double(stmt, column))
                       : TDbValue::Float(sqlite3_column_double(stmt, column));
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const std::string_view view(text ? text : "", sqlite3_column_bytes(stmt, column));
      double value = 0;
      // Text in a date-time column that does not parse as ISO text is returned as plain text.
      if (date_time && IsoTextToDateTime(view, value)) return TDbValue::DateTime(value);
      return TDbValue::Text(view);
    }
  }
}

int BindValue(sqlite3_stmt* stmt, int index, const TDbValue& value) {
  if (value.IsNull()) return sqlite3_bind_null(stmt, index);
  switch (value.type()) {
    case TDbType::kFloat:
      return sqlite3_bind_double(stmt, index, value.AsFloat());
    case TDbType::kInteger:
      return sqlite3_bind_int64(stmt, index, value.AsInteger());
    case TDbType::kText: {
      // Not copied: the parameters outlive the statement's steps, and
      // Execute clears the bindings before it returns.
      const std::string_view text = value.TextView();
      return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_STATIC);
    }
    case TDbType::kDateTime:
      break;
  }
  // The date-time is written as ISO text into a stack buffer, and SQLITE_TRANSIENT makes SQLite
  // copy it because the buffer ends with this call.
  char text[kIsoTextCapacity];
  const size_t size = WriteIsoText(value.AsDateTime(), text);
  return sqlite3_bind_text(stmt, index, text, static_cast<int>(size), SQLITE_TRANSIENT);
}

// "COMMIT" or "END" (with "TRANSACTION" or not), in any case.
bool IsCommit(std::string_view sql) {
  // Leading whitespace is skipped. For example, "  end transaction" matches, while "ENDING" and
  // "COMMITTED" do not, because a letter follows the word.
  const size_t start = sql.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = sql.substr(start);
  auto starts = [rest](std::string_view word) {
    return rest.size() >= word.size() && SameText(rest.substr(0, word.size()), word) &&
           (rest.size() == word.size() ||
            !std::isalnum(static_cast<unsigned char>(rest[word.size()])));
  };
  return starts("COMMIT") || starts("END");
}

}  // namespace

std::unique_ptr<TSqliteConnection> TSqliteConnection::Open(const std::string& path,
                                                           int busy_timeout_ms, TDbError& error,
                                                           const TWaitGate* waits) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // For "data/a.db" the folder "data" is created; a bare file name has no parent and nothing is
  // created. A creation error is ignored here and surfaces when the open fails.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Fail(db, rc, error);
    error.Message = "Unable to open " + path + ": " + error.Message;
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here.
    sqlite3_close_v2(db);
    return nullptr;
  }
  std::unique_ptr<TSqliteConnection> connection(new TSqliteConnection(db, busy_timeout_ms, waits));
  // On failure the unique_ptr destroys the connection, and the destructor closes the handle.
  if (!connection->Configure(error)) return nullptr;
  return connection;
}

int TSqliteConnection::OnBusy(void* connection, int count) {
  // A nonzero return makes SQLite retry the locked operation; zero makes it fail with SQLITE_BUSY.
  return static_cast<TSqliteConnection*>(connection)->WaitWhileBusy(count) ? 1 : 0;
}

// The steps of SQLite's own busy timeout, capped so that a closed gate is
// seen soon.
bool TSqliteConnection::WaitWhileBusy(int count) {
  static constexpr int kStepsMs[] = {1, 2, 5, 10, 15, 20};
  const auto now = std::chrono::steady_clock::now();
  // A count of 0 starts a new wait, so the timeout is measured from the first busy call of each
  // wait.
  if (count == 0) busy_since_ = now;
  if (waits_ && waits_->Closed()) return false;
  const auto left = busy_since_ + busy_timeout_ - now;
  if (left <= std::chrono::steady_clock::duration::zero()) return false;
  // The step grows with the count and stays at the last entry: count 0 sleeps 1 ms, count 3 sleeps
  // 10 ms, and count 9 sleeps 20 ms. With 3 ms of the timeout left, only 3 ms are slept.
  const int step_ms =
      kStepsMs[std::min<size_t>(static_cast<size_t>(count), std::size(kStepsMs) - 1)];
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(step_ms), left));
  // The gate is checked again after sleeping, so a gate closed during the sleep ends the wait.
  return !(waits_ && waits_->Closed());
}

TSqliteConnection::~TSqliteConnection() {
  // Cached statements are finalized first, because sqlite3_close_v2 defers the real close while
  // any statement is still open.
  ClearCache();
  sqlite3_close_v2(db_);
}

bool TSqliteConnection::Configure(TDbError& error) {
  // Extended codes let Fail tell primary-key and unique violations apart from other constraint
  // failures.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, &TSqliteConnection::OnBusy, this);
  TDbRows rows;
  if (!Execute("PRAGMA journal_mode=WAL", {}, &rows, error) ||
      !ExecuteScript("PRAGMA synchronous=FULL", error)) {
    return false;
  }
  return CreateSchemaWhenEmpty(error);
}

bool TSqliteConnection::CreateSchemaWhenEmpty(TDbError& error) {
  // The check and the creation share one write transaction, so two
  // connections opening a new file create the schema once.
  if (!ExecuteScript("BEGIN IMMEDIATE", error)) return false;
  TDbRows rows;
  bool ok = Execute("SELECT count(*) FROM sqlite_master", {}, &rows, error);
  // Any object in sqlite_master (a table, index, view or trigger) counts as an existing schema and
  // skips creation.
  if (ok && !rows.empty() && rows.row(0)[0].AsInteger() == 0) {
    ok = ExecuteScript(FamilySchema(TDbEngine::kSqlite), error);
  }
  if (ok) return ExecuteScript("COMMIT", error);
  TDbError ignored;
  // A rollback error is dropped so that `error` keeps the failure that caused the rollback.
  ExecuteScript("ROLLBACK", ignored);
  return false;
}

void TSqliteConnection::ClearCache() {
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement.Stmt);
  cache_.clear();
}

TSqliteConnection::Statement* TSqliteConnection::Prepared(std::string_view sql, TDbError& error) {
  auto found = cache_.find(sql);
  if (found != cache_.end()) return &found->second;
  // A full cache is emptied entirely, so the 65th distinct text finalizes all 64 statements.
  // Pointers into the map survive inserts but not this clearing, so a Statement* must not be kept
  // past the next Prepared call.
  if (cache_.size() >= kMaxCachedStatements) ClearCache();
  // Names[i] is the parameter name at position ?i+1, and Bind relies on that order.
  TPositionalSql positional = ToPositionalSql(sql, TSqlDialect{'?', false});
  Statement statement;
  const int rc =
      sqlite3_prepare_v2(db_, positional.Text.c_str(), static_cast<int>(positional.Text.size()),
                         &statement.Stmt, nullptr);
  if (rc != SQLITE_OK) {
    Fail(db_, rc, error);
    return nullptr;
  }
  // Text holding only whitespace or comments prepares with SQLITE_OK but yields no statement.
  if (!statement.Stmt) {
    FailWith(SQLITE_MISUSE, "Empty statement", error);
    return nullptr;
  }
  statement.Names = std::move(positional.Names);
  statement.Commits = IsCommit(sql);
  // The cache is keyed by the text as given, not the translated one, so the lookup above needs no
  // translation.
  return &cache_.emplace(std::string(sql), std::move(statement)).first->second;
}

bool TSqliteConnection::Bind(const Statement& statement, const TDbParams& params, TDbError& error) {
  // Every parameter is bound again below (or the call fails); Execute
  // cleared the previous values.
  for (size_t i = 0; i < statement.Names.size(); ++i) {
    const TDbValue* value = params.Find(statement.Names[i]);
    if (!value) {
      return FailWith(SQLITE_RANGE, "Parameter " + statement.Names[i] + " has no value", error);
    }
    const int rc = BindValue(statement.Stmt, static_cast<int>(i + 1), *value);
    // Binding stops at the first failing parameter, and Execute's clearing undoes the ones already
    // bound.
    if (rc != SQLITE_OK) return Fail(db_, rc, error);
  }
  return true;
}

bool TSqliteConnection::Step(sqlite3_stmt* stmt, TDbRows* rows, TDbError& error) {
  // Column names are set even when no row comes back, so an empty result still has its columns.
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
    // Without a target, the statement is still stepped to SQLITE_DONE so that its writes happen.
    if (!rows) continue;
    std::vector<TDbValue> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(stmt, i));
    rows->AddRow(std::move(row));
  }
}

bool TSqliteConnection::FileIsGone(TDbError& error) {
  int moved = 0;
  // A failed file control counts as "not moved", and the statement runs.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved) {
    return false;
  }
  // Writing on would land in a file that no one can open again.
  FailWith(SQLITE_CANTOPEN, "The database file was deleted or replaced", error);
  return true;
}

bool TSqliteConnection::Execute(std::string_view sql, const TDbParams& params, TDbRows* rows,
                                TDbError& error) {
  Statement* statement = Prepared(sql, error);
  if (!statement) return false;
  // The file is looked at (a stat of its path) before each statement
  // outside a transaction and before a COMMIT: the statements between
  // write into the transaction, which the COMMIT's look still refuses.
  const bool check = !InTransaction() || statement->Commits;
  if (check && FileIsGone(error)) return false;
  const bool ok = Bind(*statement, params, error) && Step(statement->Stmt, rows, error);
  // The reset happens on failure as well, ending the statement's run so that the next call starts
  // from the beginning.
  sqlite3_reset(statement->Stmt);
  // No binding may point into `params` once the call returns.
  sqlite3_clear_bindings(statement->Stmt);
  return ok;
}

bool TSqliteConnection::ExecuteScript(std::string_view script, TDbError& error) {
  // Every script call checks the file, even inside a transaction.
  if (FileIsGone(error)) return false;
  const std::string text(script);
  // sqlite3_exec runs the script's statements in order and stops at the first error; the
  // statements before it stay done.
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK || Fail(db_, rc, error);
}

bool TSqliteConnection::DescribeProcedure(std::string_view name, std::vector<TDbProcParam>&,
                                          TDbError& error) {
  // This always fails, whatever the name is.
  return FailWith(SQLITE_ERROR,
                  "Stored procedure " + std::string(name) +
                      " not found: stored procedures need a PostgreSQL database",
                  error);
}

bool TSqliteConnection::CallProcedure(std::string_view name, const TDbParams& params, TDbRows*,
                                      TDbError& error) {
  std::vector<TDbProcParam> ignored;
  (void)params;
  return DescribeProcedure(name, ignored, error);
}

// Autocommit is off only while a BEGIN is open.
bool TSqliteConnection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace qv
