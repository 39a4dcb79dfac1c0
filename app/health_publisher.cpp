/*
 * Gathers the server's health once per timer interval and hands it out. Each Tick samples the
 * input queue and the groups' counters, feeds the monitor and the hour's history, reports stations
 * turning stale or reporting again, builds the report with one entry per storage option, writes
 * changed items into the cache and calls every listener with the report and history. A push
 * observer on the input queue tells the monitor of each arrival between ticks. Snapshot serves the
 * last completed report to the bus and is empty until the first tick.
 */
#include "app/health_publisher.h"

#include <chrono>
#include <exception>

#include "health/health_items.h"
#include "storage/db/backup_replay.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

int64_t UnixSeconds(THealthTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The SQL-type options keep the readings they cannot store in a backup log
// in their log folder.
bool KeepsBackupLog(uint8_t store_type) {
  return store_type == kStoreOracle || store_type == kStoreAccess ||
         store_type == kStoreSqlServer || store_type == kStoreHdb || store_type == kStoreInSql;
}

// Only the SQL-type store options, and only with an environment, get backup-log figures; every
// other option is left without them.
void AddBackupLog(TEnv* env, const TRuraDodudGroupSetup& setup, TOptionHealth& health) {
  if (!KeepsBackupLog(setup.StoreType) || env == nullptr) return;
  const TBackupFolderSize size = TBackupReplay::MeasureFolder(*env, NativePath(setup.LogFolder));
  health.HasBackupLog = true;
  health.BackupBytes = size.WaitingBytes;
  health.BackupFiles = size.WaitingFiles;
  health.BackupReplayedBytes = size.ReplayedBytes;
}

}  // namespace

THealthPublisher::THealthPublisher(TMainControl& control, TStoragePipeline& pipeline,
                                   TCacheGetter cache, TStatusLine status, QObject* parent)
    : QObject(parent),
      control_(control),
      pipeline_(pipeline),
      cache_(std::move(cache)),
      status_(std::move(status)),
      monitor_(THealthClock::now()) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &THealthPublisher::Tick);
  TInputStationSensorBuffer& queue = pipeline_.Input();
  // Arrivals are noted as each record is pushed, so the monitor learns each station's latest
  // arrival without waiting for a tick.
  queue.SetPushObserver([this, &queue](const TInputSensorItem& record) {
    monitor_.NoteArrival(record.Station, queue.Count() + 1, THealthClock::now());
  });
}

void THealthPublisher::Tick() {
  // Any exception ends the tick at the failing step: steps already done, such as the monitor
  // sample and the history point, stay, while last_tick_ and the cache items keep their earlier
  // values when the failure came first.
  try {
    const THealthTime now = THealthClock::now();
    const THealthSample sample = TakeSample();
    monitor_.Sample(sample, now);
    history_.Add(UnixSeconds(now), sample.StoredTotal, sample.QueueDepth);
    ReportStaleChanges(now);
    // report_ is replaced with a fresh report before the options are appended, so options from
    // earlier ticks never accumulate.
    report_ = monitor_.Report(now);
    AddOptions(report_);
    last_tick_ = UnixSeconds(now);
    WriteItems();
    for (const TListener& listener : listeners_) listener(report_, history_);
  } catch (const std::exception&) {
    // The next tick tries again.
  }
}

THealthSnapshot THealthPublisher::Snapshot() const {
  // last_tick_ stays 0 until a tick gets past building the report, so callers before that get an
  // empty snapshot.
  if (last_tick_ == 0) return {};
  return {last_tick_, HealthItems(report_)};
}

THealthSample THealthPublisher::TakeSample() const {
  THealthSample sample;
  TInputStationSensorBuffer& queue = pipeline_.Input();
  // The depth counts queued and held records together; the oldest age keeps its default when the
  // queue reports no oldest entry.
  sample.QueueDepth = queue.Count() + queue.HeldCount();
  std::chrono::steady_clock::time_point oldest;
  if (queue.OldestQueuedAt(oldest)) {
    sample.OldestQueuedSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - oldest)
            .count();
  }
  sample.StoredTotal = control_.Groups().StoredCount();
  sample.NotStored = control_.Groups().NotStoredCount();
  sample.Declined = control_.Groups().DeclinedCount();
  return sample;
}

void THealthPublisher::AddOptions(THealthReport& report) {
  // The pause flag is read once, so every option's state in one report is judged against the same
  // value.
  const bool paused = pipeline_.Shared().PauseStore.load();
  TRuraDodudGroups& groups = control_.Groups();
  for (size_t i = 0; i < groups.Count(); ++i) {
    const TRuraDodudGroupItem& item = groups.Item(i);
    const TOptionWatch& watch = item.Watch;
    const TOptionCounts counts = watch.Counts();
    report.Options.push_back({item.Setup.DatabaseName, watch.State(paused), watch.LastSuccess(),
                              counts.Stored, counts.NotStored, counts.Declined});
    AddBackupLog(control_.Services().Env, item.Setup, report.Options.back());
  }
}

void THealthPublisher::ReportStaleChanges(THealthTime now) {
  // For example, a station silent for 200 s against a threshold of 180 s yields a headline line,
  // and its later return an information line.
  for (const TStaleChange& change : monitor_.TakeStaleChanges(now)) {
    const std::string silent = std::to_string(change.SilentSeconds);
    if (change.Stale) {
      status_(FormatText("Station %p is stale: nothing received for %p s (threshold %p s).",
                         change.Station, silent, std::to_string(change.Threshold)),
              mlHeadline);
    } else {
      status_(FormatText("Station %p reports again after %p s of silence.", change.Station, silent),
              mlInformation);
    }
  }
}

void THealthPublisher::WriteItems() {
  TQVRuraDodudDatabase* cache = cache_();
  if (cache == nullptr) return;
  for (auto& [name, text] : HealthItems(report_)) {
    // Only items whose text changed since the last write reach the cache, and ItemChanged fires
    // only when SetItemValue succeeds; written_ records the text either way, so an item whose set
    // failed is not written again until its text changes.
    auto found = written_.find(name);
    if (found != written_.end() && found->second == text) continue;
    if (cache->SetItemValue(name, text)) cache->ItemChanged(name);
    written_[name] = std::move(text);
  }
}

}  // namespace qv
