/*
 * Keeps the live health figures. Each arriving record updates its station's counters and, when it
 * opens a new transmission, the station's learnt intervals. The once-a-second sample refreshes the
 * queue and store counters and keeps a one-minute window of stored totals for the rate.
 * TakeStaleChanges judges each station's silence and drains the returns that arrivals queued, and
 * Report copies everything into a THealthReport.
 */
#include "health/health_monitor.h"

#include <algorithm>
#include <ctime>

namespace qv {
namespace {

int64_t Seconds(THealthTime::duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

int64_t UnixSeconds(THealthTime time) { return Seconds(time.time_since_epoch()); }

}  // namespace

// Yields a key unique to each local calendar day rather than a day count. tm_yday stays below 400,
// so year 100 day 5 gives 40005, which no day of another year can match; only equality of keys is
// used.
int THealthMonitor::LocalDay(THealthTime time) {
  const std::time_t t = THealthClock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year * 400 + local.tm_yday;
}

void THealthMonitor::NoteArrival(const std::string& station, int depth, THealthTime now) {
  high_water_ = std::max(high_water_, depth);
  auto [it, fresh] = stations_.try_emplace(station);
  TStation& s = it->second;
  if (fresh) s.Order = static_cast<int>(stations_.size()) - 1;
  const int day = LocalDay(now);
  if (s.Day != day) s.ReadingsToday = 0;
  s.Day = day;
  ++s.ReadingsToday;
  ++s.Readings;
  ++received_;
  // A gap of at least kBurstSeconds since the previous record opens a new transmission. Records
  // closer together extend the current burst, however long the burst lasts as a whole.
  if (!fresh && Seconds(now - s.LastArrival) >= kBurstSeconds) {
    // A new transmission: its distance to the previous one is learnt.
    if (s.Stale) {
      pending_.push_back({station, false, Seconds(now - s.LastArrival), ThresholdOf(s)});
      s.Stale = false;
    }
    // The interval runs from the start of the previous transmission, so bursts at 0 and 60 s learn
    // 60. Beyond kIntervalsKept the oldest interval is dropped.
    s.Intervals.push_back(Seconds(now - s.LastTransmission));
    if (s.Intervals.size() > kIntervalsKept) s.Intervals.pop_front();
    s.LastTransmission = now;
  }
  // A station's first record only marks a start, so no interval exists before its second
  // transmission.
  if (fresh) s.LastTransmission = now;
  s.LastArrival = now;
}

void THealthMonitor::Sample(const THealthSample& sample, THealthTime now) {
  queue_depth_ = sample.QueueDepth;
  high_water_ = std::max(high_water_, sample.QueueDepth);
  oldest_queued_ = sample.OldestQueuedSeconds;
  stored_total_ = sample.StoredTotal;
  not_stored_ = sample.NotStored;
  declined_ = sample.Declined;
  stored_history_.emplace_back(now, sample.StoredTotal);
  // Keeps at least the newest sample and drops samples more than 60 s old, so the front is the
  // oldest sample within the last minute; at 200 s that is the sample taken at 140 s.
  while (stored_history_.size() > 1 && Seconds(now - stored_history_.front().first) > 60) {
    stored_history_.pop_front();
  }
  stored_rate_ = RatePerSecond(now);
}

// Stored values between the oldest sample of the last minute and now, over
// the time between them; from the start while the server is younger.
double THealthMonitor::RatePerSecond(THealthTime now) const {
  THealthTime from = start_;
  uint64_t base = 0;
  if (Seconds(now - start_) > 60 && !stored_history_.empty()) {
    from = stored_history_.front().first;
    base = stored_history_.front().second;
  }
  const double span = std::chrono::duration<double>(now - from).count();
  // A stored total below the base, or a zero span, gives 0 instead of an unsigned wrap or a
  // division by zero.
  if (span <= 0 || stored_total_ < base) return 0;
  return static_cast<double>(stored_total_ - base) / span;
}

int64_t THealthMonitor::UsualInterval(const TStation& station) {
  if (station.Intervals.size() < kIntervalsNeeded) return 0;
  std::vector<int64_t> sorted(station.Intervals.begin(), station.Intervals.end());
  // Takes the median by partially sorting a copy, which leaves the deque in arrival order for
  // pop_front. An even count takes the upper middle, so {30, 60} gives 60.
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  return sorted[sorted.size() / 2];
}

int64_t THealthMonitor::ThresholdOf(const TStation& station) const {
  if (stale_threshold_ > 0) return stale_threshold_;
  return kStaleFactor * UsualInterval(station);
}

std::vector<TStaleChange> THealthMonitor::TakeStaleChanges(THealthTime now) {
  std::vector<TStaleChange> changes;
  // Swapping empties pending_, so the returns noted on arrival come first and each is delivered
  // only once.
  changes.swap(pending_);
  for (auto& [name, station] : stations_) {
    const int64_t threshold = ThresholdOf(station);
    const int64_t silent = Seconds(now - station.LastArrival);
    // A station already stale is skipped, so it is reported once until it returns. A zero
    // threshold means the station is not judged yet, and silence must exceed the threshold: 180 s
    // against a threshold of 180 is not stale.
    if (station.Stale || threshold <= 0 || silent <= threshold) continue;
    station.Stale = true;
    changes.push_back({name, true, silent, threshold});
  }
  return changes;
}

THealthReport THealthMonitor::Report(THealthTime now) const {
  THealthReport report;
  report.QueueDepth = queue_depth_;
  report.QueueHighWater = high_water_;
  report.OldestQueuedSeconds = oldest_queued_;
  report.StoredPerSecond = stored_rate_;
  report.StoredTotal = stored_total_;
  report.NotStored = not_stored_;
  report.Declined = declined_;
  report.Received = received_;
  const int today = LocalDay(now);
  for (const auto& [name, station] : stations_) {
    TStationHealth health;
    health.Station = name;
    health.LastUpdate = UnixSeconds(station.LastArrival);
    health.UsualInterval = UsualInterval(station);
    health.Threshold = ThresholdOf(station);
    // A station not heard from today reports 0, even though its stored count belongs to an earlier
    // day.
    health.ReadingsToday = station.Day == today ? station.ReadingsToday : 0;
    health.Stale = station.Stale;
    health.Readings = station.Readings;
    health.Order = station.Order;
    report.Stations.push_back(std::move(health));
  }
  return report;
}

}  // namespace qv
