// TDbServer's batches: the data operations of one worker batch share one
// transaction, committed by EndBatch. A failure that ends the transaction
// abandons the batch: the operations still to come answer true without
// touching the database, and EndBatch reports the rollback so that the
// option list runs the batch's operations again, one by one.
#include <mutex>

#include "storage/db/db_server.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Runs a transaction statement; false when there is no connection.
bool RunControl(TDbDatabase& database, const char* sql, TDbError& error) {
  IDbConnection* connection = database.connection();
  if (!connection) {
    error.Clear();
    error.message = "The database is not open";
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

void TDbServer::BeginBatch() {
  Guard guard(Lock);
  batch_open_ = true;
  batch_thread_ = std::this_thread::get_id();
  batch_in_transaction_ = false;
  batch_failed_ = false;
  batch_depth_ = 0;
  batch_calls_ = 0;
  batch_kept_ = 0;
  batch_sensors_.clear();
  IDbConnection* connection = Database.connection();
  batch_pipelined_ = connection && connection->Pipelines();
  ClearPipeline();
}

bool TDbServer::EndBatch() {
  Guard guard(Lock);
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

void TDbServer::OpenBatchTransaction() {
  if (batch_failed_) throw TBatchAbandoned();
  if (batch_in_transaction_) return;
  IDbConnection* connection = Database.connection();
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

void TDbServer::CheckBatchSurvived(const TDbError& error) {
  IDbConnection* connection = Database.connection();
  if (!batch_in_transaction_) return;
  if (connection && connection->InTransaction() && !IsConnectionLost(error)) return;
  AbandonBatch();
}

void TDbServer::AbandonBatch() {
  batch_pending_.clear();
  batch_new_rows_.clear();
  batch_latest_.clear();
  if (batch_in_transaction_) {
    TDbError ignored;
    RunControl(Database, "ROLLBACK", ignored);
    batch_in_transaction_ = false;
  }
  batch_failed_ = true;
  throw TBatchAbandoned();
}

bool TDbServer::CommitBatchWork() {
  TDbError error;
  if (SendPending() && RunControl(Database, "COMMIT", error)) return true;
  RunControl(Database, "ROLLBACK", error);
  return false;
}

void TDbServer::CommitBatchInHand() {
  if (!batch_in_transaction_) return;
  const bool committed = CommitBatchWork();
  batch_in_transaction_ = false;
  if (committed) {
    batch_kept_ = batch_calls_;
    return;
  }
  batch_failed_ = true;
}

void TDbServer::KeepBatchSoFar() {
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

bool TDbServer::WriteBackup(const std::string& TableName, const std::string& Station,
                            const std::string& Sensor, const std::string& DataType,
                            const std::string& TimeTag, const std::string& Value, bool IsText,
                            std::string& InfoText, std::string& ErrorText) {
  KeepBatchSoFar();
  return BackupLog.Write(TableName, Station, Sensor, DataType, TimeTag, Value, IsText, InfoText,
                         ErrorText);
}

bool TDbServer::RunKeyedInsert(TDbQuery& query, const std::string& sql, const TDbParams& params,
                               TDbError& error) {
  IDbConnection* connection = Database.connection();
  if (!InBatch() || !connection || !AbortsOnFailure(*connection)) {
    return RunQuery(query, sql, params, false, error);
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

bool TDbServer::RunProc(TDbStoredProc& proc, TDbError& error, bool success_only) {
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

bool TDbServer::CachedSensor(const std::string& Station, const std::string& Sensor,
                             bool& known) const {
  if (!InBatch()) return false;
  const auto found = batch_sensors_.find(SensorKey(Station, Sensor));
  if (found == batch_sensors_.end()) return false;
  known = found->second;
  return true;
}

void TDbServer::CacheSensor(const std::string& Station, const std::string& Sensor, bool known) {
  if (InBatch()) batch_sensors_[SensorKey(Station, Sensor)] = known;
}

// ---- The data operations as members of a batch ----

bool TDbServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  return Batched([&] {
    return WriteDataValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

bool TDbServer::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  return Batched([&] {
    return WriteAlarmValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

bool TDbServer::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  return Batched([&] {
    return WriteGoesQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

bool TDbServer::StoreRtuQuality(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& QualityText,
                                std::string& InfoText, std::string& ErrorText) {
  return Batched([&] {
    return WriteRtuQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

bool TDbServer::StoreGoesBattery(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& BatteryText,
                                 std::string& InfoText, std::string& ErrorText) {
  return Batched([&] {
    return WriteGoesBattery(Station, DataType, TimeTag, BatteryText, InfoText, ErrorText);
  });
}

bool TDbServer::UpdateStationTime(const char* column, const std::string& Station, TimeValue Time,
                                  std::string& InfoText, std::string& ErrorText, const char* info,
                                  const char* failure) {
  return Batched(
      [&] { return WriteStationTime(column, Station, Time, InfoText, ErrorText, info, failure); });
}

}  // namespace qv
