/*
 * Holds the store's connection and runs its statements. The constructor ties both queries to the
 * one database and sets a one-second retry pause on the wait gate; Name hands the login to the
 * database, so it must run before Open. Run is the path every statement takes: on the batch's
 * thread it first opens the batch transaction, in a pipelined batch it queues writes and sends the
 * queue before a read, and after a failure it checks that the batch survived. InsertOrUpdate,
 * RunAll, RunAllOrNothing, RunList and LookUpNumber are all built on Run.
 */
#include "storage/db/store_session.h"

#include <chrono>

#include "storage/db/db_transaction.h"

namespace qv {

using Guard = std::lock_guard<std::recursive_mutex>;

TStoreSession::TStoreSession(std::recursive_mutex& lock, IDbProvider* provider)
    : lock_(lock),
      session_(provider),
      command_query_(&database_),
      read_query_(&database_),
      retry_pause_([this] { waits_.Pause(std::chrono::seconds(1)); }) {}

TStoreSession::~TStoreSession() {
  Guard guard(lock_);
  // The database closes before the session it was opened on.
  database_.Close();
  session_.Close();
}

// Takes no lock; the values reach the database only when Name runs.
void TStoreSession::SetLogin(const std::string& alias, const std::string& user,
                             const std::string& password) {
  alias_ = alias;
  user_ = user;
  password_ = password;
}

void TStoreSession::Name(const std::string& app) {
  Guard guard(lock_);
  // A name set earlier is kept; otherwise app Poller and alias MAIN give PollerMAINSession.
  if (session_.Name().empty()) session_.SetName(app + alias_ + "Session");
  database_.SetAliasName(alias_);
  database_.SetLogin(user_, password_);
  database_.SetWaitGate(&waits_);
}

bool TStoreSession::Open(TDbError& error) {
  Guard guard(lock_);
  // A batch still in hand is committed before the queries close, so its work is not lost on
  // reopening.
  CommitBatchInHand();
  command_query_.Close();
  read_query_.Close();
  // The database opens only once the session has opened.
  return session_.Open(error) && database_.Open(session_, error);
}

void TStoreSession::Close() {
  Guard guard(lock_);
  CommitBatchInHand();
  command_query_.Close();
  read_query_.Close();
  database_.Close();
  session_.Close();
}

bool TStoreSession::Connected() {
  Guard guard(lock_);
  return database_.Connected() && session_.Active();
}

bool TStoreSession::Run(TDbQuery& query, const std::string& sql, const TDbParams& params, bool open,
                        TDbError& error) {
  const bool batched = InBatch();
  if (batched) OpenBatchTransaction();
  // In a pipelined batch a write (open false) is queued and answered true at once; a read first
  // sends the queued writes so that it sees them, abandoning the batch if that fails.
  if (batched && PipelineOpen()) {
    if (!open) return DeferWrite(sql, params);
    SendPendingOrAbandon();
  }
  const bool ok = query.Run(sql, params, open, error);
  // A failure inside a batch may have ended its transaction, so the batch's state is checked.
  if (!ok && batched) CheckBatchSurvived(error);
  return ok;
}

bool TStoreSession::InsertOrUpdate(const std::string& insert, const std::string& update,
                                   const TDbParams& params, bool& updated, TDbError& error) {
  updated = false;
  if (Run(command_query_, insert, params, false, error)) return true;
  // Only a key violation leads to the update; any other error returns false with updated still
  // false.
  if (error.Code != kDbKeyViolation) return false;
  updated = true;
  return Run(command_query_, update, params, false, error);
}

bool TStoreSession::RunLatestWrite(const std::string& row, const std::string& sql,
                                   const TDbParams& params, TDbError& error) {
  if (InBatch()) OpenBatchTransaction();
  // A pipelined batch keeps only the latest write per row through DeferLatest instead of running
  // it now.
  if (PipelineOpen()) return DeferLatest(row, sql, params);
  return Run(command_query_, sql, params, false, error);
}

bool TStoreSession::RunAll(std::initializer_list<const char*> statements, const TDbParams& params,
                           TDbError& error) {
  for (const char* sql : statements) {
    // Stops at the first failure; earlier statements are not undone here.
    if (!Run(command_query_, sql, params, false, error)) return false;
  }
  return true;
}

bool TStoreSession::RunAllOrNothing(std::initializer_list<const char*> statements,
                                    const TDbParams& params, TDbError& error) {
  TDbTransaction work(database_);
  return work.Begin(error) && RunAll(statements, params, error) && work.Commit(error);
}

bool TStoreSession::RunList(const std::string& sql, const TDbParams& params, const char* column,
                            std::vector<std::string>& list, TDbError& error) {
  list.clear();
  const bool ok = Run(read_query_, sql, params, true, error);
  if (ok) {
    const TDbRows& rows = read_query_.Rows();
    // One text per row, in row order.
    for (size_t r = 0; r < rows.size(); ++r) list.push_back(rows.Value(r, column).AsText());
  }
  read_query_.Close();
  return ok;
}

float TStoreSession::LookUpNumber(const char* sql, const TDbParams& params, int index) {
  Guard guard(lock_);
  TDbError error;
  float result = 0;
  if (Run(read_query_, sql, params, true, error) && !read_query_.IsEmpty()) {
    const auto& row = read_query_.Rows().row(0);
    // index counts from 1: index 2 reads row[1], while 0 or an index past the row's size leaves
    // the result at 0.
    if (index >= 1 && static_cast<size_t>(index) <= row.size() && !row[index - 1].IsNull()) {
      result = static_cast<float>(row[index - 1].AsFloat());
    }
  }
  read_query_.Close();
  return result;
}

}  // namespace qv
