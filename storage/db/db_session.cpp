/*
 * A session holds the provider, and a database opens its connection through an active session.
 * Queries and stored procedures then run statements on that database's connection and keep any
 * rows they return. The calls must come in order: session Open, then database Open, then query or
 * procedure runs. When a step before is missing, each later step fails with a text in TDbError.
 * Query runs and ExecProc drop the previous rows before running.
 */
#include "storage/db/db_session.h"

#include "text/text_helpers.h"

namespace qv {
namespace {

// Fills the error and returns false, so callers can return its result directly.
bool NotOpen(TDbError& error) {
  error.Clear();
  error.Message = "Database is not open";
  return false;
}

// "@IN_X" and "IN_X" name the same parameter.
std::string_view BareName(std::string_view name) {
  // "@IN_X" gives "IN_X"; an empty name stays empty.
  return !name.empty() && name.front() == '@' ? name.substr(1) : name;
}

}  // namespace

bool TDbSession::Open(TDbError& error) {
  IDbProvider* provider = provider_;
  if (!provider) {
    error.Clear();
    error.Message = "No database provider is installed";
    return false;
  }
  // A failed Open changes neither active_provider_ nor active_.
  active_provider_ = provider;
  active_ = true;
  return true;
}

void TDbDatabase::SetLogin(std::string_view user, std::string_view password) {
  login_.User = user;
  login_.Password = password;
}

bool TDbDatabase::Open(TDbSession& session, TDbError& error) {
  // The old connection is dropped first, so a failed reopen leaves Connected() false.
  connection_.reset();
  if (!session.Active() || !session.provider()) {
    error.Clear();
    error.Message = "Session is not active";
    return false;
  }
  connection_ = session.provider()->Open(login_, error);
  return connection_ != nullptr;
}

void TDbQuery::SetSql(std::string_view sql) {
  Close();
  sql_ = sql;
  params_.Clear();
}

bool TDbQuery::Run(std::string_view sql, const TDbParams& params, bool keep_rows, TDbError& error) {
  Close();
  if (!database_ || !database_->connection()) return NotOpen(error);
  // Rows are collected only when keep_rows is set, and only then does the query count as active.
  if (!database_->connection()->Execute(sql, params, keep_rows ? &rows_ : nullptr, error)) {
    return false;
  }
  active_ = keep_rows;
  return true;
}

bool TDbQuery::Open(TDbError& error) { return Run(sql_, params_, true, error); }

bool TDbQuery::ExecSql(TDbError& error) { return Run(sql_, params_, false, error); }

void TDbQuery::Close() {
  rows_.Clear();
  active_ = false;
}

bool TDbStoredProc::Prepare(std::string_view name, TDbError& error) {
  // Everything is reset first, so any failure leaves the procedure unprepared with an empty
  // parameter list.
  prepared_ = false;
  name_ = name;
  param_list_.clear();
  if (!database_ || !database_->connection()) return NotOpen(error);
  prepared_ = database_->connection()->DescribeProcedure(name, param_list_, error);
  return prepared_;
}

bool TDbStoredProc::ExecProc(TDbError& error) {
  rows_.Clear();
  if (!database_ || !database_->connection()) return NotOpen(error);
  TDbStatement call;
  return MakeCall(call, error) &&
         database_->connection()->CallProcedure(name_, call.Params, &rows_, error);
}

bool TDbStoredProc::MakeCall(TDbStatement& call, TDbError& error) const {
  if (!prepared_) {
    error.Clear();
    error.Message = "Stored procedure " + name_ + " is not prepared";
    return false;
  }
  call = TDbStatement{name_, {}, true};
  for (const TDbParams::Entry& entry : params_.entries()) {
    bool declared = false;
    for (const TDbProcParam& param : param_list_) {
      // Each set parameter must match a declared one once its "@" is stripped; otherwise the call
      // is refused before reaching the database.
      declared |= SameText(param.Name, BareName(entry.Name));
    }
    if (!declared) {
      error.Clear();
      error.Message = "Parameter " + entry.Name + " not found in " + name_;
      return false;
    }
    // The value is stored under the bare name, whatever form the caller set it under.
    call.Params.Set(BareName(entry.Name), entry.Value);
  }
  return true;
}

const TDbValue& TDbStoredProc::Output(std::string_view name) const {
  static const TDbValue kNone = TDbValue::Null(TDbType::kText);
  if (rows_.empty()) return kNone;
  const std::string_view bare = BareName(name);
  if (SameText(bare, "RETURN_VALUE")) {
    // An empty first row yields the null text.
    return rows_.row(0).empty() ? kNone : rows_.row(0).front();
  }
  return rows_.Value(0, bare);
}

}  // namespace qv
