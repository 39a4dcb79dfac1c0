// THealthReport: the server's health at one moment, as the health items of
// the realtime cache, the status command and the window's charts show it.
#ifndef QV_HEALTH_HEALTH_REPORT_H_
#define QV_HEALTH_HEALTH_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/option_watch.h"

namespace qv {

// One storage option.
struct TOptionHealth {
  std::string Name;  // the option's database name
  TOptionState State = TOptionState::kDisconnected;
  int64_t LastSuccess = 0;  // Unix seconds of the last stored value; 0: none
  // The option's own answers to data values since the start.
  uint64_t Stored = 0;
  uint64_t NotStored = 0;
  uint64_t Declined = 0;  // its storage filter turned them away
  // Its backup log (the SQL-type options): bytes and files waiting for the
  // replay, bytes already written back and moved aside.
  bool HasBackupLog = false;
  uint64_t BackupBytes = 0;
  uint64_t BackupFiles = 0;
  uint64_t BackupReplayedBytes = 0;
};

// One station that has sent readings since the start.
struct TStationHealth {
  std::string Station;
  int64_t LastUpdate = 0;     // Unix seconds of its last reading's arrival
  int64_t UsualInterval = 0;  // seconds between its readings; 0 until learnt
  int64_t Threshold = 0;      // silence after which it is stale; 0: not yet known
  int ReadingsToday = 0;      // records that arrived since local midnight
  bool Stale = false;
  uint64_t Readings = 0;  // records that arrived since the start
  int Order = 0;          // 0 for the first station heard from, 1 for the next, ...
};

struct THealthReport {
  int QueueDepth = 0;               // records waiting in the input queue
  int QueueHighWater = 0;           // the most that waited since the start
  int64_t OldestQueuedSeconds = 0;  // age of the oldest waiting record
  double StoredPerSecond = 0;       // data values stored, over the last minute
  uint64_t StoredTotal = 0;         // data values stored since the start
  uint64_t NotStored = 0;           // data values the options reported not stored
  uint64_t Declined = 0;            // data values the primary option's filter turned away
  uint64_t Received = 0;            // records that arrived at the input queue
  std::vector<TOptionHealth> Options;
  std::vector<TStationHealth> Stations;  // sorted by name

  // True when an option is failing.
  bool AnyOptionFailing() const;
  // True when a station is stale.
  bool AnyStationStale() const;
};

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_REPORT_H_
