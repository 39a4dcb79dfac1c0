// A health report with something of everything: a queue, stored and not
// stored values, a failing option, a learnt station and a stale one whose
// interval is not known yet.
#ifndef QV_HEALTH_TESTING_SAMPLE_HEALTH_REPORT_H_
#define QV_HEALTH_TESTING_SAMPLE_HEALTH_REPORT_H_

#include "health/health_report.h"

namespace qv {

inline THealthReport SampleHealthReport() {
  THealthReport report;
  report.QueueDepth = 12;
  report.QueueHighWater = 800;
  report.OldestQueuedSeconds = 3;
  report.StoredPerSecond = 199.96;
  report.StoredTotal = 5000;
  report.NotStored = 2;
  report.Options = {{"LOGS", TOptionState::kConnected, 0}, {"PGDB", TOptionState::kFailing, 0}};
  report.Stations = {{"STN1", 0, 60, 180, 40, false}, {"STN2", 0, 0, 90, 5, true}};
  return report;
}

}  // namespace qv

#endif  // QV_HEALTH_TESTING_SAMPLE_HEALTH_REPORT_H_
