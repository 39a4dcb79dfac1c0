#include "intake/work_thread.h"

#include <algorithm>
#include <exception>

#include "text/formatter.h"
#include "text/scanner.h"

namespace qv {
namespace {

constexpr std::chrono::milliseconds kWaitStep{20};
// How often a draining stop looks at the clock and runs its wait step.
constexpr std::chrono::milliseconds kStopStep{10};
// While records wait, the least time from the end of one reconnect to the
// pause of the next: each pause holds every option for 2 s, and one after
// every busy idle pass (each second) would leave the worker storing for a
// fraction of the time while a database stays away.
constexpr std::chrono::seconds kBusyReconnectSpacing{5};
// How often a long batch looks at the clock for a new day.
constexpr int kRecordsPerDayCheck = 256;
// Under a steady stream the health check still runs this often, between
// batches.
constexpr std::chrono::seconds kBusyIdlePassSpacing{1};
// Readings written back from the backup logs in one idle pass.
constexpr size_t kReplayBudget = 500;
// The backup logs are written back only while fewer live records than this
// wait: after an outage the live stream keeps the worker, and the replay
// takes the time left over. A replay beside a stream the worker only just
// keeps up with would fill the input queue until it refuses readings.
constexpr int kReplayWhileQueuedBelow = 1000;
// Once a full queue's worth of records waited (queued and held), their
// draining gives the free memory back: some 7 MB of records and texts per
// full queue, kept by the allocator otherwise until the process ends.
constexpr int kReleaseMemoryAfterDepth = TInputStationSensorBuffer::kCapacity;

constexpr char kSetupUnreachable[] =
    "Error 8: QV Setup cannot be reached; the setup values last received stay in use";
constexpr char kSetupReachedAgain[] = "QV Setup reached again";

std::string TimeText(TimeValue t) { return FormatText("%j", t); }

}  // namespace

TWorkThread::TWorkThread(TWorkerContext context) : context_(std::move(context)) {}

TWorkThread::~TWorkThread() { Stop(); }

void TWorkThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TWorkThread::Stop() {
  stopping_.store(true);
  context_.DataAvailable->SignalDataAvailable();
  if (thread_.joinable()) thread_.join();
}

void TWorkThread::StopDraining(std::chrono::milliseconds drain_time,
                               const std::function<void()>& wait_step) {
  const auto deadline = std::chrono::steady_clock::now() + drain_time;
  drain_until_.store(deadline);
  report_left_.store(true);
  stopping_.store(true);
  context_.DataAvailable->SignalDataAvailable();
  bool abandoned = false;
  while (thread_.joinable() && !ended_.WaitFor(kStopStep)) {
    if (wait_step) wait_step();
    if (!abandoned && std::chrono::steady_clock::now() >= deadline) {
      context_.Groups->AbandonWaits();
      abandoned = true;
    }
  }
  Stop();
}

bool TWorkThread::StopDue() const {
  if (!stopping_.load()) return false;
  if (context_.Shared->PauseStore.load() || !context_.Input->HasItems()) return true;
  return std::chrono::steady_clock::now() >= drain_until_.load();
}

bool TWorkThread::DrainOver() const {
  if (!stopping_.load() || !report_left_.load()) return false;
  return context_.Shared->PauseStore.load() ||
         std::chrono::steady_clock::now() >= drain_until_.load();
}

int TWorkThread::RecordsLeft() const {
  return context_.Input->Count() + context_.Input->HeldCount() + cut_short_;
}

bool TWorkThread::ShowsDetailAbove(int mark) const {
  return ShowsDetail(context_.Shared->DetailLevel.load(), mark);
}

void TWorkThread::PostStatus(std::string text, TMessageLevel level) {
  if (holding_texts_) {
    held_texts_.push_back(TOutputMessage{std::move(text), level});
    return;
  }
  context_.Output->Push(std::move(text), level);
}

void TWorkThread::FlushHeldTexts() {
  holding_texts_ = false;
  context_.Output->PushAll(held_texts_);
}

void TWorkThread::PostDetail(int mark, const std::string& text, TMessageLevel level) {
  if (ShowsDetailAbove(mark)) PostStatus(text, level);
}

void TWorkThread::PostTexts(std::string info, std::string error) {
  if (!error.empty()) PostStatus(std::move(error), mlError);
  if (!info.empty()) PostStatus(std::move(info), mlReadingInfo);
}

void TWorkThread::Execute() {
  PostDetail(kDetailMarkHigh, "Data storage thread started.", mlHeadline);
  try {
    MainLoop();
  } catch (const std::exception& e) {
    PostStatus(e.what(), mlError);
  }
  PostDetail(kDetailMarkHigh, "Data storage thread stopped.", mlHeadline);
  ended_.Set();
}

void TWorkThread::MainLoop() {
  for (;;) {
    // A batch left for an early idle pass goes on without waiting.
    const bool backlog = (left_batch_early_ && context_.Input->HasItems()) || replay_more_;
    left_batch_early_ = false;
    replay_more_ = false;
    const bool woken = backlog || context_.DataAvailable->WaitFor(kWaitStep);
    // The stop flag is looked at after every wait, also one that timed out:
    // a stop whose wake-up was lost (the window closing) must still end it.
    if (StopDue()) {
      // Stopped between batches: nothing is in hand, but say what stays.
      if (RecordsLeft() > 0) PostStopping();
      return;
    }
    if (!woken && !stopping_.load()) continue;
    if (!DrainQueue()) return;
    ReleaseMemoryAfterBacklog();
    // A draining stop skips the maintenance and the health check (and the
    // reconnect they may start).
    if (!stopping_.load()) IdlePass();
  }
}

// At a shutdown, the stopping message, then how many records stay unstored
// (queued, or held by the intake for the queue), so that an operator knows
// what to import again. A refresh's stop says nothing: its records wait for
// the next worker.
void TWorkThread::PostStopping() {
  if (!report_left_.load()) return;
  PostDetail(kDetailMarkMed,
             "Data storage thread stopping... All unprocessed messages will be lost.");
  const int left = RecordsLeft();
  if (left > 0) {
    PostStatus(
        FormatText("Data storage thread stopped with %i unprocessed records not stored.", left),
        mlError);
  }
}

bool TWorkThread::DrainQueue() {
  while (context_.Input->HasItems()) {
    if (StopDue()) {
      PostStopping();
      return false;
    }
    if (context_.Shared->PauseStore.load()) {
      // Paused: the records stay queued; wake now and then to look again.
      context_.DataAvailable->WaitFor(kWaitStep);
      continue;
    }
    deepest_queue_ =
        std::max(deepest_queue_, context_.Input->Count() + context_.Input->HeldCount());
    bool idle_pass_due = false;
    if (context_.BatchLimit > 0) {
      idle_pass_due = RunBatch() || BusyIdlePassDue();
    } else {
      HandleOneRecord();
      idle_pass_due = IdlePassDue();
    }
    if (idle_pass_due) {
      left_batch_early_ = true;
      return true;
    }
  }
  return true;
}

void TWorkThread::ReleaseMemoryAfterBacklog() {
  if (deepest_queue_ < kReleaseMemoryAfterDepth || context_.Input->HasItems() ||
      context_.Input->HeldCount() > 0) {
    return;
  }
  deepest_queue_ = 0;
  if (context_.Clock != nullptr) context_.Clock->ReleaseFreeMemory();
}

void TWorkThread::HandleOneRecord() {
  std::vector<std::unique_ptr<TInputSensorItem>> taken(1);
  if (!context_.Input->Pop(taken[0])) return;
  HandleRecord(*taken[0]);
  NoteSetupReachability();
  ReportCheckpoint(taken);
}

bool TWorkThread::BatchMayGrow(size_t taken) const {
  return taken < static_cast<size_t>(context_.BatchLimit) && !StopDue() &&
         !context_.Shared->PauseStore.load() && context_.Input->HasItems();
}

bool TWorkThread::RunBatch() {
  TWorkerShared& shared = *context_.Shared;
  const int failures_before = shared.StoreFailureCount.load();
  const bool last_ok_before = shared.LastStoreOK.load();
  const bool unreachable_before = setup_unreachable_;
  std::vector<std::unique_ptr<TInputSensorItem>> batch;
  holding_texts_ = true;
  context_.Groups->BeginBatch();
  bool idle_pass_due = false;
  while (!idle_pass_due && BatchMayGrow(batch.size())) {
    std::unique_ptr<TInputSensorItem> record;
    if (!context_.Input->Pop(record)) break;
    HandleRecord(*record);
    NoteSetupReachability();
    batch.push_back(std::move(record));
    idle_pass_due = IdlePassDue();
  }
  if (!context_.Groups->EndBatch()) {
    // Rolled back by an option: what was said of the batch no longer holds.
    held_texts_.clear();
    held_readings_.clear();
    shared.StoreFailureCount.store(failures_before);
    shared.LastStoreOK.store(last_ok_before);
    setup_unreachable_ = unreachable_before;
    // One by one, each record may wait for the database again: a shutdown
    // whose drain is over ends the retry between two records. The records
    // not retried are not finished: they stay in the journal and are
    // counted with those left in the queue.
    context_.Groups->StartReplay();
    size_t retried = 0;
    for (; retried < batch.size() && !DrainOver(); ++retried) {
      HandleRecord(*batch[retried]);
      NoteSetupReachability();
    }
    context_.Groups->EndReplay();
    cut_short_ += static_cast<int>(batch.size() - retried);
    batch.resize(retried);
  }
  FlushHeldTexts();
  FlushHeldReadings();
  ReportCheckpoint(batch);
  return idle_pass_due;
}

void TWorkThread::ReportCheckpoint(const std::vector<std::unique_ptr<TInputSensorItem>>& records) {
  if (!context_.Checkpoint) return;
  uint64_t last = 0;
  for (const auto& record : records) {
    if (record && record->JournalSequence > last) last = record->JournalSequence;
  }
  if (last > 0) context_.Checkpoint->BatchStored(last);
}

// Under a steady stream the queue may never empty: repeated failures, a
// new day and the spacing of the health check then end the drain early, so
// that the reconnect, the daily maintenance and the check still come.
bool TWorkThread::IdlePassDue() {
  const TWorkerShared& shared = *context_.Shared;
  // While the storage stays down the failed readings go to the backup log
  // quickly; a reconnect (with its pause) is tried at most every few seconds.
  if (shared.StoreFailureCount.load() > 3 && !shared.Reconnecting.load() && BusyReconnectSpaced()) {
    return true;
  }
  if (++records_since_day_check_ < kRecordsPerDayCheck) return false;
  records_since_day_check_ = 0;
  return last_maintenance_day_.load() < Today();
}

bool TWorkThread::BusyReconnectSpaced() const {
  return std::chrono::steady_clock::now() - last_reconnect_ >= kBusyReconnectSpacing;
}

DayNumber TWorkThread::Today() const {
  return context_.Clock != nullptr ? DayNumberOf(context_.Clock->Now()) : 0;
}

bool TWorkThread::BusyIdlePassDue() const {
  return context_.Input->HasItems() &&
         std::chrono::steady_clock::now() - last_idle_pass_ >= kBusyIdlePassSpacing;
}

void TWorkThread::HandleRecord(const TInputSensorItem& record) {
  try {
    if (ShowsDetailAbove(kDetailMarkHigh)) {
      PostStatus("Pop from input data buffer:   " +
                     FormatText("%p:  %j - %p %p ", record.Station, record.TimeTag,
                                SourceName(record.Source), KindName(record.Kind)),
                 mlInformation);
    }
    Dispatch(record);
  } catch (const std::exception& e) {
    PostStatus(e.what(), mlError);
  }
}

void TWorkThread::Dispatch(const TInputSensorItem& record) {
  switch (record.Source) {
    case rsRtu:
    case rsMBRtu:
      switch (record.Kind) {
        case rkData:
          return StoreDataValue(record);
        case rkQuality:
          return StoreQuality(record, false);
        case rkAlarm:
          return StoreAlarmValue(record);
        case rkLastUpdate:
          return UpdateLastUpdate(record, TimeText(record.TimeTag));
        case rkBattery:
          return StoreQuality(record, true);
        case rkLastPoll:
          return UpdateLastPoll(record, TimeText(record.TimeTag));
      }
      return;
    case rsDecode:
      switch (record.Kind) {
        case rkData:
          return StoreDataValue(record);
        case rkQuality:
          return StoreQuality(record, false);
        case rkBattery:
          return StoreQuality(record, true);
        default:
          return;  // alarms, last update and last poll are not stored
      }
    case rsCalc:
      return StoreDataValue(record);
    case rsAlarm:
      return StoreAlarmValue(record);
  }
}

bool TWorkThread::IsTextSensor(const TInputSensorItem& record) {
  std::string text = "FALSE";
  if (context_.Lookup && !context_.Lookup->GetSetupValue(
                             SetupKey("Sensor", record.Station, record.Sensor, "IsText"), text)) {
    text = "FALSE";
  }
  bool is_text = false;
  if (!ScanText(text, "%b", is_text)) is_text = false;
  return is_text;
}

void TWorkThread::StoreDataValue(const TInputSensorItem& record) {
  std::string info, error;
  try {
    const bool is_text = IsTextSensor(record);
    const std::string time = TimeText(record.TimeTag);
    if (ShowsDetailAbove(kDetailMarkHigh)) {
      PostStatus(FormatText("Start to update data value: \"%p.%p\" for %j is \"%p\"",
                            record.Station, record.Sensor, record.TimeTag, record.Value),
                 mlInformation);
    }
    const TStoreOutcome outcome = context_.Groups->StoreReading(
        record.Station, record.Sensor, record.DataType, time, record.Value, is_text, info, error);
    // A reading the filter turned away on purpose, or one of a sensor the
    // primary option holds no place for, is no store failure.
    if (outcome != TStoreOutcome::kDeclined) CountStoreResult(outcome == TStoreOutcome::kStored);
    NoteHandledReading(record, is_text, outcome);
    // Moved to the output: the texts of an exception below start empty.
    PostTexts(std::move(info), std::move(error));
    info.clear();
    error.clear();
    UpdateLastPoll(record, time);
    if (!record.SkipLastUpdate) UpdateLastUpdate(record, time);
  } catch (const std::exception& e) {
    PostTexts(info, error.empty() ? e.what() : error + "\r\n" + e.what());
  }
}

void TWorkThread::NoteHandledReading(const TInputSensorItem& record, bool is_text,
                                     TStoreOutcome outcome) {
  if (!context_.Readings) return;
  held_readings_.push_back(THandledReading{record.Station, record.Sensor, record.Value,
                                           record.TimeTag, is_text, outcome});
  if (!holding_texts_) FlushHeldReadings();
}

void TWorkThread::FlushHeldReadings() {
  if (held_readings_.empty()) return;
  std::vector<THandledReading> readings;
  readings.swap(held_readings_);
  context_.Readings->ReadingsHandled(readings);
}

void TWorkThread::CountStoreResult(bool ok) {
  TWorkerShared& shared = *context_.Shared;
  if (!ok && !shared.LastStoreOK.load()) {
    shared.StoreFailureCount.fetch_add(1);
  } else {
    shared.StoreFailureCount.store(0);
  }
  shared.LastStoreOK.store(ok);
}

void TWorkThread::StoreAlarmValue(const TInputSensorItem& record) {
  std::string info, error;
  try {
    const bool is_text = IsTextSensor(record);
    if (ShowsDetailAbove(kDetailMarkHigh)) {
      PostStatus(FormatText("Start to update alarm data value: \"%p.%p\" for %j is \"%p\"",
                            record.Station, record.Sensor, record.TimeTag, record.Value),
                 mlInformation);
    }
    const bool ok = context_.Groups->StoreAlarmValue(record.Station, record.Sensor, record.DataType,
                                                     TimeText(record.TimeTag), record.Value,
                                                     is_text, info, error);
    if (ok && !info.empty()) PostDetail(kDetailMarkHigh, info);
    if (!ok && !error.empty()) PostStatus(error, mlError);
  } catch (const std::exception& e) {
    PostTexts(info, error.empty() ? e.what() : error + "\r\n" + e.what());
  }
}

void TWorkThread::StoreQuality(const TInputSensorItem& record, bool battery) {
  const bool goes = record.Source == rsDecode;
  if (!(goes ? context_.GoesQualityLogEnabled : context_.RtuQualityLogEnabled)) return;
  if (ShowsDetailAbove(kDetailMarkHigh)) {
    PostStatus(goes ? FormatText("Start to GOESQC update: \"%p.%p\" for %j", record.Station,
                                 record.Sensor, record.TimeTag)
                    : FormatText("Start to RTUQC update: \"%p.%p\" for %j", record.Station,
                                 record.Value, record.TimeTag),
               mlInformation);
  }
  std::string info, error;
  bool ok = false;
  try {
    const std::string time = TimeText(record.TimeTag);
    TRuraDodudGroups& groups = *context_.Groups;
    if (goes) {
      ok = battery ? groups.StoreGoesBattery(record.Station, record.DataType, time, record.Value,
                                             info, error)
                   : groups.StoreGoesQuality(record.Station, record.DataType, time, record.Value,
                                             info, error);
    } else {
      ok = battery ? groups.StoreRtuBattery(record.Station, record.DataType, time, record.Value,
                                            info, error)
                   : groups.StoreRtuQuality(record.Station, record.DataType, time, record.Value,
                                            info, error);
    }
  } catch (const std::exception& e) {
    error += error.empty() ? e.what() : std::string("\r\n") + e.what();
  }
  if (ok && !info.empty()) PostDetail(kDetailMarkHigh, info);
  if (!ok && !error.empty()) PostStatus(error, mlError);
}

void TWorkThread::UpdateLastUpdate(const TInputSensorItem& record, const std::string& time) {
  if (ShowsDetailAbove(kDetailMarkHigh)) {
    PostStatus(FormatText("Start to update LastUpdate: %p for %j", record.Station, record.TimeTag),
               mlInformation);
  }
  std::string info, error;
  context_.Groups->UpdateLastUpdate(record.Station, time, info, error);
  PostTexts(std::move(info), std::move(error));
}

void TWorkThread::UpdateLastPoll(const TInputSensorItem& record, const std::string& time) {
  if (ShowsDetailAbove(kDetailMarkHigh)) {
    PostStatus(FormatText("Start to update LastPoll: %p for %j", record.Station, record.TimeTag),
               mlInformation);
  }
  std::string info, error;
  context_.Groups->UpdateLastPoll(record.Station, time, info, error);
  PostTexts(std::move(info), std::move(error));
}

void TWorkThread::IdlePass() {
  TWorkerShared& shared = *context_.Shared;
  last_idle_pass_ = std::chrono::steady_clock::now();
  const DayNumber today = Today();
  if (last_maintenance_day_.load() < today) {
    std::string info, error;
    if (context_.Groups->DailyMaintenance(info, error)) {
      if (!info.empty()) PostDetail(kDetailMarkHigh, info);
    } else if (!error.empty()) {
      PostStatus(error, mlError);
    }
    last_maintenance_day_.store(today);
  }

  std::string info, error;
  const bool healthy = context_.Groups->CheckConnections(info, error);
  if (healthy) {
    if (!info.empty()) PostDetail(kDetailMarkHigh, info);
  } else {
    shared.StoreFailureCount.fetch_add(1);
    if (!error.empty()) PostStatus(error, mlError);
  }
  if (healthy && shared.StoreFailureCount.load() <= 3) {
    if (context_.ReplayBackupLogs && context_.Input->Count() < kReplayWhileQueuedBelow) {
      ReplayBackupLogs();
    }
    return;
  }
  if (shared.Reconnecting.load()) return;
  // Under a steady stream the failed readings keep going to the backup logs
  // at full speed between two reconnects.
  if (context_.Input->HasItems() && !BusyReconnectSpaced()) return;

  TogglePauseStore();
  const auto until = std::chrono::steady_clock::now() + context_.ReconnectPause;
  while (std::chrono::steady_clock::now() < until && !stopping_.load()) {
    std::this_thread::sleep_for(kWaitStep);
  }
  if (!stopping_.load()) ReconnectStorage();
  TogglePauseStore();
}

// Readings kept in the backup logs while a store could not write them go
// back into it, a bounded number per idle pass, between live readings.
void TWorkThread::ReplayBackupLogs() {
  std::string info, error;
  // While readings come back the worker returns at once for the next pass
  // instead of waiting for live readings to wake it.
  // A stop ends the pass between two readings.
  replay_more_ = context_.Groups->ReplayBackupLogs(kReplayBudget, info, error,
                                                   [this] { return stopping_.load(); }) > 0;
  if (!info.empty()) PostStatus(info, mlInformation);
  if (!error.empty()) PostStatus(error, mlError);
}

// The look-ups of a record tell whether the setup application answered;
// readings it cannot decide are reported one by one by the stores.
void TWorkThread::NoteSetupReachability() {
  const bool unreachable = context_.Lookup && context_.Lookup->SetupUnreachable();
  if (unreachable == setup_unreachable_) return;
  setup_unreachable_ = unreachable;
  if (unreachable) {
    PostStatus(kSetupUnreachable, mlError);
  } else {
    PostStatus(kSetupReachedAgain, mlInformation);
  }
}

void TWorkThread::TogglePauseStore() {
  const bool paused = !context_.Shared->PauseStore.load();
  context_.Shared->PauseStore.store(paused);
  if (context_.Host) context_.Host->PauseStoreChanged(paused);
}

void TWorkThread::ReconnectStorage() {
  TWorkerShared& shared = *context_.Shared;
  shared.Reconnecting.store(true);
  std::string info, error;
  if (context_.Groups->DisconnectAll(info, error)) {
    if (!info.empty()) PostStatus(info, mlInformation);
  } else {
    PostStatus(error, mlError);
  }
  info.clear();
  error.clear();
  const std::string app = context_.Host ? context_.Host->AppName() : std::string("qvruradodud");
  if (context_.Groups->ConnectAll(app, info, error)) {
    if (!info.empty()) PostStatus(info, mlInformation);
    if (!error.empty()) PostStatus(error, mlError);
    if (context_.Host) context_.Host->ConnectSiblings();
    shared.LastStoreOK.store(true);
    shared.StoreFailureCount.store(0);
  } else {
    PostStatus(error, mlError);
  }
  // Measured from the end: a connect that waited long for an unreachable
  // server leaves the spacing's working time whole.
  last_reconnect_ = std::chrono::steady_clock::now();
  shared.Reconnecting.store(false);
}

}  // namespace qv
