// THealthView: what the HTTP endpoint's pages show, made once a tick from
// the health publisher's report and charts and a few figures of the
// process. Plain data: it is handed from the main thread to the endpoint's
// thread as a whole and never changed there.
#ifndef QV_SERVING_HEALTH_VIEW_H_
#define QV_SERVING_HEALTH_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "health/health_history.h"
#include "health/health_report.h"

namespace qv {

// The intake journal's figures.
struct TJournalFigures {
  bool On = false;          // journalling is on and the journal open
  uint64_t Bytes = 0;       // bytes its segments take
  uint64_t BoundBytes = 0;  // the bound beyond which readings are not journalled
  uint64_t Unflushed = 0;   // readings journalled but not yet on disk
  uint64_t Unstored = 0;    // readings journalled and not yet stored
};

struct THealthView {
  int64_t Tick = 0;       // Unix seconds of the tick; 0: no tick yet
  int64_t StartTime = 0;  // Unix seconds of the process's start
  std::string Version;    // the program's version
  THealthReport Report;
  std::vector<THealthPoint> History;  // the last hour, one point a second
  TJournalFigures Journal;
};

}  // namespace qv

#endif  // QV_SERVING_HEALTH_VIEW_H_
