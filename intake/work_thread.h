// TWorkThread: the one background thread that writes queued readings into
// the storage options. It pops input records oldest first, chooses the
// storage operation by source and kind, calls it on the option list and
// posts what happened into the output buffer. Between batches it runs the
// daily maintenance and a health check, and after repeated failures pauses,
// reconnects the options and resumes.
#ifndef QV_INTAKE_WORK_THREAD_H_
#define QV_INTAKE_WORK_THREAD_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "env/env.h"
#include "intake/batch_checkpoint.h"
#include "intake/handled_reading.h"
#include "intake/input_queue.h"
#include "intake/output_buffer.h"
#include "intake/worker_batch_setting.h"
#include "intake/worker_shared.h"
#include "storage/setup_lookup.h"
#include "storage/storage_groups.h"
#include "sync/auto_reset_event.h"
#include "sync/data_available_event.h"
#include "text/time_value.h"

namespace qv {

// Everything the worker works with; all of it must outlive the worker.
struct TWorkerContext {
  TInputStationSensorBuffer* Input = nullptr;
  TOutputBuffer* Output = nullptr;
  TDataAvailableEvent* DataAvailable = nullptr;
  TRuraDodudGroups* Groups = nullptr;
  TWorkerShared* Shared = nullptr;
  IWorkerHost* Host = nullptr;
  // The clock that says when a day is over (the daily maintenance); without
  // one no day ends. It also takes back the free memory after a deep
  // backlog has drained.
  TEnv* Clock = nullptr;
  // Single setup values ("Sensor:STN:SEN,IsText"); null reads as "FALSE".
  std::shared_ptr<ISetupLookup> Lookup;
  // Quality and battery records are stored only when their log is enabled.
  bool GoesQualityLogEnabled = false;
  bool RtuQualityLogEnabled = false;
  // How long the reconnect path keeps storage paused before reconnecting.
  std::chrono::milliseconds ReconnectPause{2000};
  // Most records one batch takes from the queue (those already queued; the
  // worker never waits for more). 0: no batches, record by record.
  int BatchLimit = WorkerBatchLimitSetting();
  // Whether healthy idle passes write the options' backup logs back.
  bool ReplayBackupLogs = true;
  // Told the highest journal sequence of each finished batch; may be null.
  IBatchCheckpoint* Checkpoint = nullptr;
  // Told every data value handled, with its outcome; may be null.
  IHandledReadingSink* Readings = nullptr;
};

class TWorkThread {
 public:
  // Created suspended: nothing runs before Start.
  explicit TWorkThread(TWorkerContext context);
  // Stops and joins the thread if it still runs.
  ~TWorkThread();
  TWorkThread(const TWorkThread&) = delete;
  TWorkThread& operator=(const TWorkThread&) = delete;

  // Starts the thread (once).
  void Start();
  // Asks the loop to end after the record in hand, wakes it and waits for
  // the thread to end. Records still queued stay in the queue for the next
  // worker (a parameter refresh); nothing is posted about them.
  void Stop();
  // The stop of a shutdown: records still queued are stored for at most
  // `drain_time` (not while storage is paused), then the loop ends after the
  // record in hand; whatever is left (held records included, and the rest
  // of a batch whose record-by-record retry the end cut short) is posted
  // with its count. When the time is up the options give up their waits
  // (TRuraDodudGroups::AbandonWaits): a locked or slow database cannot
  // stretch the stop beyond the record in hand. Waits for the thread to
  // end; `wait_step`, when given, runs on the calling thread meanwhile, at
  // least every 10 ms.
  void StopDraining(std::chrono::milliseconds drain_time,
                    const std::function<void()>& wait_step = {});
  bool Running() const { return thread_.joinable(); }

  // Day of the last daily maintenance (0 until the first idle pass).
  DayNumber LastMaintenanceDay() const { return last_maintenance_day_.load(); }

  // Disconnects and connects every storage option, then the acquisition
  // applications; resets the failure count on success. Worker thread.
  void ReconnectStorage();

 private:
  void Execute();
  void MainLoop();
  // True once the loop must end: a stop was asked for and no drain of the
  // queue is due (none asked for, its time is up, storage is paused or the
  // queue is empty).
  bool StopDue() const;
  // True once a shutdown's drain is over (its time is up or storage is
  // paused): work in hand ends between two records.
  bool DrainOver() const;
  // Records not stored that a shutdown's stop reports: queued, held by the
  // intake, and those of a batch whose retry was cut short.
  int RecordsLeft() const;
  // Handles queued records; false when a stop was asked for.
  bool DrainQueue();
  // After each record: true when the batch should stop for an idle pass
  // although records wait (repeated failures, a new day).
  bool IdlePassDue();
  // After a batch: the health check is due although records wait.
  bool BusyIdlePassDue() const;
  // Whether the last reconnect ended long enough ago for another one (its
  // pause included) while records wait.
  bool BusyReconnectSpaced() const;
  // Today by the context's clock; 0 without one.
  DayNumber Today() const;
  // One record outside any batch: popped, stored, its texts posted.
  void HandleOneRecord();
  // One batch: the records already queued, up to the limit, stored between
  // the options' BeginBatch and EndBatch; their texts are posted after the
  // batch ended, in order. A batch an option rolled back is stored again,
  // record by record, on that option. True when an idle pass is due.
  bool RunBatch();
  // Whether the batch in hand may take another record.
  bool BatchMayGrow(size_t taken) const;
  // Stores a popped record (its detail line, then its operations); an
  // exception costs only this record.
  void HandleRecord(const TInputSensorItem& record);
  // Tells the checkpoint the highest journal sequence of `records`.
  void ReportCheckpoint(const std::vector<std::unique_ptr<TInputSensorItem>>& records);
  // Sends the texts held back during a batch to the output buffer.
  void FlushHeldTexts();
  // Tells the readings sink of a handled data value: at once outside a
  // batch, after it inside one.
  void NoteHandledReading(const TInputSensorItem& record, bool is_text, TStoreOutcome outcome);
  void FlushHeldReadings();
  void Dispatch(const TInputSensorItem& record);
  void StoreDataValue(const TInputSensorItem& record);
  // Counts consecutive failures from the second; a success resets them.
  void CountStoreResult(bool ok);
  void StoreAlarmValue(const TInputSensorItem& record);
  void StoreQuality(const TInputSensorItem& record, bool battery);
  // `time` is the record's time tag as text ("%j"), formatted once per record.
  void UpdateLastUpdate(const TInputSensorItem& record, const std::string& time);
  void UpdateLastPoll(const TInputSensorItem& record, const std::string& time);
  void IdlePass();
  // Once the queue is empty after it held many records, the allocator's
  // free memory goes back to the system.
  void ReleaseMemoryAfterBacklog();
  // Writes a bounded number of readings back from the options' backup
  // logs and posts what came back.
  void ReplayBackupLogs();
  // Reports, once each time, that the setup application can no longer be
  // reached (level 1) and that it is reached again.
  void NoteSetupReachability();
  void TogglePauseStore();
  bool IsTextSensor(const TInputSensorItem& record);

  // Posts a line; informational lines marked `mark` only above that detail.
  void PostStatus(std::string text, TMessageLevel level);
  void PostDetail(int mark, const std::string& text, TMessageLevel level = mlInformation);
  // Posts a reading's error text (level 1) and message text (information
  // about one reading, mlReadingInfo), each when not empty.
  void PostTexts(std::string info, std::string error);
  void PostStopping();
  bool ShowsDetailAbove(int mark) const;

  TWorkerContext context_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // Set with stopping_ by StopDraining: the end of the drain, and whether
  // the records left are reported.
  std::atomic<std::chrono::steady_clock::time_point> drain_until_{};
  std::atomic<bool> report_left_{false};
  std::atomic<DayNumber> last_maintenance_day_{0};
  // Set when Execute ends.
  TAutoResetEvent ended_;
  // Worker thread only.
  // Records of a batch in hand that a shutdown's end left unstored.
  int cut_short_ = 0;
  bool left_batch_early_ = false;
  // The last idle pass wrote readings back from a backup log: more may wait.
  bool replay_more_ = false;
  bool setup_unreachable_ = false;                          // as last reported
  std::chrono::steady_clock::time_point last_reconnect_{};  // when it ended
  int records_since_day_check_ = 0;
  // The most records waiting (queued and held) since the free memory was
  // last given back.
  int deepest_queue_ = 0;
  std::chrono::steady_clock::time_point last_idle_pass_{};
  // Texts of the batch in hand, posted when it ended.
  bool holding_texts_ = false;
  std::vector<TOutputMessage> held_texts_;
  // Data values of the batch in hand, told when it is durable.
  std::vector<THandledReading> held_readings_;
};

}  // namespace qv

#endif  // QV_INTAKE_WORK_THREAD_H_
