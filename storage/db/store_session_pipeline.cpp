// TStoreSession's batches on an engine that pipelines (PostgreSQL): the
// batch's writes are queued and sent together, before its next read and
// before its commit, in one round trip per hundred statements. The reads
// the batch can answer itself are not sent: whether a value row exists
// (the batch wrote it, or bets that a row it has not seen is new) and the
// sensor's last-value time once read. A later reading of a key thus sees
// an earlier one of the same batch, as it would in the database.
//
// A queued write that fails, or an insert taken for new that finds its row,
// abandons the batch: the transaction is rolled back and the option list
// stores the batch's readings again one by one, which gives each exactly
// its result without batches. After a lost bet the following batches read
// each unseen row before writing it, until a batch reads only absent rows.
#include "storage/db/store_session.h"

namespace qv {
namespace {

// A value row: its table and its key as the engine receives it.
std::string RowKey(const std::string& table, const TDbParams& keys) {
  std::string key = table;
  for (const TDbParams::Entry& entry : keys.entries()) key += '\x1f' + entry.Value.AsText();
  return key;
}

std::string LastValueKey(const TDbParams& keys) {
  const TDbValue* station = keys.Find("Station");
  const TDbValue* sensor = keys.Find("Sensor");
  return (station ? station->AsText() : "") + '\x1f' + (sensor ? sensor->AsText() : "");
}

double TimeOf(const TDbParams& params) {
  const TDbValue* time = params.Find("Timetag");
  return time ? time->AsDateTime() : 0;
}

}  // namespace

bool TStoreSession::PipelineOpen() const {
  return batch_pipelined_ && batch_in_transaction_ && InBatch();
}

bool TStoreSession::DeferWrite(const std::string& sql, const TDbParams& params) {
  return DeferWrite(TDbStatement{sql, params, false});
}

bool TStoreSession::DeferWrite(TDbStatement statement) {
  batch_pending_.push_back(std::move(statement));
  return true;
}

bool TStoreSession::DeferLatest(const std::string& row, const std::string& sql,
                                const TDbParams& params) {
  const auto found = batch_latest_.find(row);
  if (found != batch_latest_.end() && batch_pending_[found->second].Sql == sql) {
    TDbStatement& queued = batch_pending_[found->second];
    if (TimeOf(params) >= TimeOf(queued.Params)) queued.Params = params;
    return true;
  }
  batch_latest_[row] = batch_pending_.size();
  return DeferWrite(sql, params);
}

bool TStoreSession::SendPending() {
  if (batch_pending_.empty()) return true;
  IDbConnection* connection = database_.connection();
  std::vector<TDbRows> rows;
  size_t failed = 0;
  TDbError error;
  bool ok = connection && connection->ExecuteAll(batch_pending_, &rows, failed, error);
  for (size_t index : batch_new_rows_) ok = ok && !rows[index].empty();
  if (!ok && !batch_new_rows_.empty()) read_before_insert_ = true;
  batch_pending_.clear();
  batch_new_rows_.clear();
  batch_latest_.clear();
  return ok;
}

void TStoreSession::SendPendingOrAbandon() {
  if (!SendPending()) AbandonBatch();
}

bool TStoreSession::BatchDecidesRow(const TValueTable& table, const TDbParams& keys,
                                    const TDbValue& value, bool IsText, bool& existed) {
  const std::string row = RowKey(table.Name, keys);
  existed = batch_rows_.count(row) > 0;
  if (!existed && read_before_insert_) return false;
  // The insert of a row taken for new does nothing when the row is there,
  // and returns a row only when it inserted. On a table without that key
  // the statement fails: the batch is then stored one by one, and the next
  // ones read before they insert.
  if (!existed) batch_new_rows_.push_back(batch_pending_.size());
  const std::string& sql = existed ? table.Update : table.InsertIfNew;
  DeferWrite(sql, ValueWriteParams(keys, value, IsText, existed));
  batch_rows_.insert(row);
  return true;
}

// After the row was read: whatever it said, the write that follows makes
// the row exist.
void TStoreSession::NoteValueRow(const std::string& TableName, const TDbParams& keys, bool exists) {
  if (!PipelineOpen()) return;
  batch_read_rows_ = true;
  batch_found_row_ = batch_found_row_ || exists;
  batch_rows_.insert(RowKey(TableName, keys));
}

bool TStoreSession::BatchLastValueTime(const TDbParams& keys, double& last) const {
  const auto found = batch_last_times_.find(LastValueKey(keys));
  if (found == batch_last_times_.end()) return false;
  last = found->second;
  return true;
}

void TStoreSession::NoteLastValueTime(const TDbParams& keys, double last) {
  if (PipelineOpen()) batch_last_times_[LastValueKey(keys)] = last;
}

void TStoreSession::ClearPipeline() {
  batch_pending_.clear();
  batch_latest_.clear();
  batch_new_rows_.clear();
  batch_rows_.clear();
  batch_last_times_.clear();
  batch_read_rows_ = false;
  batch_found_row_ = false;
}

}  // namespace qv
