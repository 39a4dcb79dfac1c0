// TStoreSession: what a database store holds of its database. The login
// (alias, user, password), the session and the database opened by alias,
// the two queries the store runs its statements on, the retries' pause, and
// the worker's batches: from BeginBatch to EndBatch the statements of the
// batch's thread share one transaction, and on an engine that pipelines its
// writes wait in a queue and go out together (store_session_pipeline.cpp).
//
// Locking: the store's `Lock` guards every member, the batch's among them. It must be re-entrant:
// the store holds it around each operation, operations call one another, and BeginBatch, EndBatch,
// Open and Close take it again. So it stays a recursive mutex, which clang's analysis cannot model.
#ifndef QV_STORAGE_DB_STORE_SESSION_H_
#define QV_STORAGE_DB_STORE_SESSION_H_

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/db/data_statements.h"
#include "storage/db/db_session.h"

namespace qv {

class TStoreSession {
 public:
  // Closed; `provider` opens the alias (null: the process's default).
  TStoreSession(std::recursive_mutex& lock, IDbProvider* provider);
  ~TStoreSession();
  TStoreSession(const TStoreSession&) = delete;
  TStoreSession& operator=(const TStoreSession&) = delete;

  // ---- Login and connection ----

  void SetLogin(const std::string& alias, const std::string& user, const std::string& password);
  const std::string& AliasName() const { return alias_; }
  // Names the session after `app` and the alias (once) and hands the login
  // to the database.
  void Name(const std::string& app);
  // Commits a batch in hand, then (re)opens session and database.
  bool Open(TDbError& error);
  // Commits a batch in hand, then closes database and session.
  void Close();
  bool Connected();
  TDbDatabase& Database() { return database_; }
  // Runs the statements that change data and the existence checks.
  TDbQuery& Commands() { return command_query_; }
  // Runs the reading statements and the connection check.
  TDbQuery& Reads() { return read_query_; }

  // ---- Waits ----

  // The pause between failed attempts of a write (one second unless
  // replaced); tests replace it so that they do not sleep.
  void SetRetryPause(std::function<void()> pause) { retry_pause_ = std::move(pause); }
  void PauseBeforeRetry() {
    if (retry_pause_) retry_pause_();
  }
  // Ends the lock waits of the connection and the retry pauses.
  void AbandonWaits() { waits_.Close(); }
  bool WaitsAbandoned() const { return waits_.Closed(); }

  // ---- Statements ----

  // Runs `sql` with `params` on `query` (closed, text replaced, parameters
  // set); keeps the rows when `open`. In a pipelined batch a write is queued.
  bool Run(TDbQuery& query, const std::string& sql, const TDbParams& params, bool open,
           TDbError& error);
  // Calls a prepared procedure; in a batch, inside its transaction after
  // the writes queued before it, and a failure that ends the transaction
  // abandons the batch. When the caller reads nothing but the success
  // (`success_only`), a pipelined batch queues the call like a write: true,
  // and its failure abandons the batch when it goes out.
  bool RunProc(TDbStoredProc& proc, TDbError& error, bool success_only = false);
  // An insert whose key violation the caller answers with an update: on
  // engines where a failed statement aborts the transaction, a batch runs
  // it under a savepoint.
  bool RunKeyedInsert(TDbQuery& query, const std::string& sql, const TDbParams& params,
                      TDbError& error);
  // The insert, or on its key violation (`updated`) the update, of a row.
  bool InsertOrUpdate(const std::string& insert, const std::string& update, const TDbParams& params,
                      bool& updated, TDbError& error);
  // A write that only the latest :Timetag of its `row` decides (a station
  // time moving forward, a sensor's last value): a pipelined batch keeps
  // one of them per row and statement.
  bool RunLatestWrite(const std::string& row, const std::string& sql, const TDbParams& params,
                      TDbError& error);
  // Runs `statements` in order with `params`; stops at the first failure.
  bool RunAll(std::initializer_list<const char*> statements, const TDbParams& params,
              TDbError& error);
  // RunAll in one transaction (a savepoint inside one already open): all of
  // them take effect, or, when one fails (its error in `error`), none.
  bool RunAllOrNothing(std::initializer_list<const char*> statements, const TDbParams& params,
                       TDbError& error);
  // The texts of `column` of the rows of `sql`.
  bool RunList(const std::string& sql, const TDbParams& params, const char* column,
               std::vector<std::string>& list, TDbError& error);
  // Column `index` (from 1) of the first row of `sql`; 0 when there is none,
  // it is null, out of range or an error occurs.
  float LookUpNumber(const char* sql, const TDbParams& params, int index);

  // ---- Batches (store_session_batch.cpp) ----

  // Thrown inside an operation when its batch's transaction is gone; the
  // operation's Batched wrapper catches it.
  struct TBatchAbandoned {};
  void BeginBatch();
  // Commits the batch's transaction: true when it is durable. False when
  // the batch was rolled back: its operations after BatchOperationsKept()
  // must run again one by one; until EndBatch they did nothing and
  // answered true.
  bool EndBatch();
  size_t BatchOperationsKept() const { return batch_kept_; }
  // Runs a data operation as one of the batch's: counted, skipped once the
  // batch is abandoned (it runs again after EndBatch), answering true then.
  // Every public data operation of a store runs in it, once per call.
  template <typename Operation>
  bool Batched(Operation operation);
  // A batch is open and this is its thread.
  bool InBatch() const { return batch_open_ && std::this_thread::get_id() == batch_thread_; }
  // Before a write to the backup log, which no rollback takes back: the
  // batch so far is committed, or abandoned (throws) when that fails.
  void KeepBatchSoFar();
  // Sensor look-ups answered within the batch.
  bool CachedSensor(const std::string& Station, const std::string& Sensor, bool& known) const;
  void CacheSensor(const std::string& Station, const std::string& Sensor, bool known);

  // ---- Pipelined batches (store_session_pipeline.cpp) ----

  // A batch on a pipelining engine is in its transaction.
  bool PipelineOpen() const;
  // Decides insert or update of a value row of `table` from what the batch
  // knows, and queues the write: a row the batch wrote is updated; one it
  // has not seen is inserted on the bet that it is new, unless the last
  // bets lost. False when the row must be read first.
  bool BatchDecidesRow(const TValueTable& table, const TDbParams& keys, const TDbValue& value,
                       bool IsText, bool& existed);
  // After the value row was read: the write that follows makes it exist.
  void NoteValueRow(const std::string& TableName, const TDbParams& keys, bool exists);
  // The sensor's last-value time as the batch left it; false when unknown.
  bool BatchLastValueTime(const TDbParams& keys, double& last) const;
  void NoteLastValueTime(const TDbParams& keys, double last);

 private:
  void OpenBatchTransaction();
  void CheckBatchSurvived(const TDbError& error);
  [[noreturn]] void AbandonBatch();
  void CommitBatchInHand();
  bool DeferWrite(const std::string& sql, const TDbParams& params);
  bool DeferWrite(TDbStatement statement);
  bool DeferLatest(const std::string& row, const std::string& sql, const TDbParams& params);
  bool SendPending();
  void SendPendingOrAbandon();
  bool CommitBatchWork();
  void ClearPipeline();

  std::recursive_mutex& lock_;
  std::string alias_, user_, password_;
  // Closed by AbandonWaits from any thread; outlives the connections.
  TWaitGate waits_;
  TDbDatabase database_;
  TDbSession session_;
  TDbQuery command_query_;
  TDbQuery read_query_;
  std::function<void()> retry_pause_;

  bool batch_open_ = false;
  bool batch_in_transaction_ = false;
  bool batch_failed_ = false;
  int batch_depth_ = 0;
  size_t batch_calls_ = 0;
  size_t batch_kept_ = 0;
  std::thread::id batch_thread_;
  std::unordered_map<std::string, bool> batch_sensors_;

  bool batch_pipelined_ = false;
  std::vector<TDbStatement> batch_pending_;
  // Indexes in batch_pending_ of the inserts taken for new rows.
  std::vector<size_t> batch_new_rows_;
  // Index in batch_pending_ of each row's latest queued write (DeferLatest).
  std::unordered_map<std::string, size_t> batch_latest_;
  // Value rows known to exist now, by table and key.
  std::unordered_set<std::string> batch_rows_;
  // Last-value times by station and sensor.
  std::unordered_map<std::string, double> batch_last_times_;
  // After a lost bet the batches read a row before writing it, until one
  // reads only rows that are not there.
  bool read_before_insert_ = false;
  bool batch_read_rows_ = false;
  bool batch_found_row_ = false;
};

template <typename Operation>
bool TStoreSession::Batched(Operation operation) {
  if (!InBatch()) return operation();
  if (batch_depth_ == 0) ++batch_calls_;
  if (batch_failed_) return true;
  ++batch_depth_;
  try {
    const bool result = operation();
    --batch_depth_;
    return result;
  } catch (const TBatchAbandoned&) {
    if (--batch_depth_ > 0) throw;
    return true;
  }
}

}  // namespace qv

#endif  // QV_STORAGE_DB_STORE_SESSION_H_
