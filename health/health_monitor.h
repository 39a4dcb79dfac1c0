// THealthMonitor: learns the server's health from what it sees: every
// record that arrives at the input queue (its station), and once a second a
// sample of the queue and of the stores' counters. It keeps the queue's
// high-water mark, the stored rate over the last minute and, per station,
// the last arrival, the usual interval between its readings (learnt) and
// whether it has gone silent for longer than its threshold (stale).
// Main thread only; callers pass the current time, so tests choose it.
#ifndef QV_HEALTH_HEALTH_MONITOR_H_
#define QV_HEALTH_HEALTH_MONITOR_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "health/health_report.h"

namespace qv {

using THealthClock = std::chrono::system_clock;
using THealthTime = THealthClock::time_point;

// What the once-a-second sample reads from the queue and the stores.
struct THealthSample {
  int QueueDepth = 0;
  int64_t OldestQueuedSeconds = 0;
  uint64_t StoredTotal = 0;
  uint64_t NotStored = 0;
  uint64_t Declined = 0;
};

// A station that went stale (Stale) or reports again (!Stale).
struct TStaleChange {
  std::string Station;
  bool Stale = false;
  int64_t SilentSeconds = 0;  // how long it had been silent
  int64_t Threshold = 0;      // the threshold it crossed
};

class THealthMonitor {
 public:
  // Records arriving less than this apart belong to one transmission.
  static constexpr int64_t kBurstSeconds = 1;
  // How many intervals between transmissions a station's usual one is the
  // median of, and how many it needs before it can be judged stale.
  static constexpr size_t kIntervalsKept = 9;
  static constexpr size_t kIntervalsNeeded = 2;
  // The stale threshold learnt from a station: this many usual intervals.
  static constexpr int64_t kStaleFactor = 3;

  explicit THealthMonitor(THealthTime start) : start_(start) {}

  // The silence after which any station is stale, in seconds; 0 (the
  // default) learns it per station: kStaleFactor times its usual interval.
  void SetStaleThreshold(int64_t seconds) { stale_threshold_ = seconds; }
  int64_t StaleThreshold() const { return stale_threshold_; }

  // A record of `station` arrived at the queue, which then holds `depth`.
  void NoteArrival(const std::string& station, int depth, THealthTime now);
  // The once-a-second sample.
  void Sample(const THealthSample& sample, THealthTime now);
  // Judges every station at `now` and returns the stations that went
  // stale since the last call and those that report again, in that order
  // of events.
  std::vector<TStaleChange> TakeStaleChanges(THealthTime now);
  // The report at `now` without the options (the caller adds them).
  THealthReport Report(THealthTime now) const;

 private:
  struct TStation {
    THealthTime LastArrival{};
    THealthTime LastTransmission{};
    std::deque<int64_t> Intervals;  // newest last
    int ReadingsToday = 0;
    int Day = 0;  // local day of ReadingsToday
    uint64_t Readings = 0;
    int Order = 0;  // stations heard from before it
    bool Stale = false;
  };
  // The station's usual interval (median of its intervals); 0 while fewer
  // than kIntervalsNeeded are known.
  static int64_t UsualInterval(const TStation& station);
  int64_t ThresholdOf(const TStation& station) const;
  // Local calendar day of `time` (days since the epoch, local clock).
  static int LocalDay(THealthTime time);
  double RatePerSecond(THealthTime now) const;

  THealthTime start_;
  int64_t stale_threshold_ = 0;
  int queue_depth_ = 0;
  int high_water_ = 0;
  int64_t oldest_queued_ = 0;
  uint64_t stored_total_ = 0;
  uint64_t not_stored_ = 0;
  uint64_t declined_ = 0;
  uint64_t received_ = 0;
  // Stored totals of the last minute's samples, oldest first.
  std::deque<std::pair<THealthTime, uint64_t>> stored_history_;
  double stored_rate_ = 0;
  std::map<std::string, TStation> stations_;
  std::vector<TStaleChange> pending_;  // returns, noted on arrival
};

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_MONITOR_H_
