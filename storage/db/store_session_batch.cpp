// TStoreSession's batches: the data operations of one worker batch share
// one transaction, committed by EndBatch. A failure that ends the
// transaction abandons the batch: the operations still to come answer true
// without touching the database, and EndBatch reports the rollback so that
// the option list runs the batch's operations again, one by one.
#include "storage/db/store_session.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Runs a transaction statement; false when there is no connection.
bool RunControl(TDbDatabase& database, const char* sql, TDbError& error) {
  IDbConnection* connection = database.connection();
  if (!connection) {
    error.Clear();
    error.Message = "The database is not open";
    return false;
  }
  return connection->Execute(sql, {}, nullptr, error);
}

bool AbortsOnFailure(const IDbConnection& connection) {
  return connection.EngineName() != "sqlite";
}

std::string SensorKey(const std::string& station, const std::string& sensor) {
  return station + '\x1f' + sensor;
}

}  // namespace

void TStoreSession::BeginBatch() {
  Guard guard(lock_);
  batch_open_ = true;
  batch_thread_ = std::this_thread::get_id();
  batch_in_transaction_ = false;
  batch_failed_ = false;
  batch_depth_ = 0;
  batch_calls_ = 0;
  batch_kept_ = 0;
  batch_sensors_.clear();
  IDbConnection* connection = database_.connection();
  batch_pipelined_ = connection && connection->Pipelines();
  ClearPipeline();
}

bool TStoreSession::EndBatch() {
  Guard guard(lock_);
  if (!batch_open_) return true;
  batch_open_ = false;
  batch_sensors_.clear();
  bool durable = !batch_failed_;
  if (batch_in_transaction_) {
    durable = CommitBatchWork() && durable;
    batch_in_transaction_ = false;
  }
  // Bets on new rows resume once a batch read only rows that were absent.
  if (durable && batch_read_rows_ && !batch_found_row_) read_before_insert_ = false;
  ClearPipeline();
  batch_failed_ = false;
  return durable;
}

void TStoreSession::OpenBatchTransaction() {
  if (batch_failed_) throw TBatchAbandoned();
  if (batch_in_transaction_) return;
  IDbConnection* connection = database_.connection();
  // Without a connection each statement fails as it would outside a batch.
  if (!connection) return;
  const char* begin = AbortsOnFailure(*connection) ? "BEGIN" : "BEGIN IMMEDIATE";
  TDbError error;
  if (!connection->Execute(begin, {}, nullptr, error)) {
    batch_failed_ = true;
    throw TBatchAbandoned();
  }
  batch_in_transaction_ = true;
}

void TStoreSession::CheckBatchSurvived(const TDbError& error) {
  IDbConnection* connection = database_.connection();
  if (!batch_in_transaction_) return;
  if (connection && connection->InTransaction() && !IsConnectionLost(error)) return;
  AbandonBatch();
}

void TStoreSession::AbandonBatch() {
  batch_pending_.clear();
  batch_new_rows_.clear();
  batch_latest_.clear();
  if (batch_in_transaction_) {
    TDbError ignored;
    RunControl(database_, "ROLLBACK", ignored);
    batch_in_transaction_ = false;
  }
  batch_failed_ = true;
  throw TBatchAbandoned();
}

bool TStoreSession::CommitBatchWork() {
  TDbError error;
  if (SendPending() && RunControl(database_, "COMMIT", error)) return true;
  RunControl(database_, "ROLLBACK", error);
  return false;
}

void TStoreSession::CommitBatchInHand() {
  if (!batch_in_transaction_) return;
  const bool committed = CommitBatchWork();
  batch_in_transaction_ = false;
  if (committed) {
    batch_kept_ = batch_calls_;
    return;
  }
  batch_failed_ = true;
}

void TStoreSession::KeepBatchSoFar() {
  if (!InBatch() || !batch_in_transaction_) return;
  const bool committed = CommitBatchWork();
  batch_in_transaction_ = false;
  if (!committed) {
    batch_failed_ = true;
    throw TBatchAbandoned();
  }
  // The operation in hand writes nothing more than its backup line.
  batch_kept_ = batch_calls_;
}

bool TStoreSession::RunKeyedInsert(TDbQuery& query, const std::string& sql, const TDbParams& params,
                                   TDbError& error) {
  IDbConnection* connection = database_.connection();
  if (!InBatch() || !connection || !AbortsOnFailure(*connection)) {
    return Run(query, sql, params, false, error);
  }
  OpenBatchTransaction();
  // The savepoint's outcome is read at once: the writes queued before it go first.
  if (PipelineOpen()) SendPendingOrAbandon();
  TDbError ignored;
  if (!connection->Execute("SAVEPOINT qv_keyed_insert", {}, nullptr, error)) {
    CheckBatchSurvived(error);
    return false;
  }
  query.SetSql(sql);
  query.Params() = params;
  const bool ok = query.ExecSql(error);
  const char* close =
      ok ? "RELEASE SAVEPOINT qv_keyed_insert" : "ROLLBACK TO SAVEPOINT qv_keyed_insert";
  if (!connection->Execute(close, {}, nullptr, ignored)) AbandonBatch();
  if (!ok) connection->Execute("RELEASE SAVEPOINT qv_keyed_insert", {}, nullptr, ignored);
  return ok;
}

bool TStoreSession::RunProc(TDbStoredProc& proc, TDbError& error, bool success_only) {
  const bool batched = InBatch();
  if (batched) OpenBatchTransaction();
  if (batched && PipelineOpen()) {
    TDbStatement call;
    if (success_only) return proc.MakeCall(call, error) && DeferWrite(std::move(call));
    SendPendingOrAbandon();
  }
  const bool ok = proc.ExecProc(error);
  if (!ok && batched) CheckBatchSurvived(error);
  return ok;
}

bool TStoreSession::CachedSensor(const std::string& Station, const std::string& Sensor,
                                 bool& known) const {
  if (!InBatch()) return false;
  const auto found = batch_sensors_.find(SensorKey(Station, Sensor));
  if (found == batch_sensors_.end()) return false;
  known = found->second;
  return true;
}

void TStoreSession::CacheSensor(const std::string& Station, const std::string& Sensor, bool known) {
  if (InBatch()) batch_sensors_[SensorKey(Station, Sensor)] = known;
}

}  // namespace qv
