/*
 * Answers the two questions the overall state rests on: whether any option's state is kFailing and
 * whether any station is flagged stale; empty lists answer false.
 */
#include "health/health_report.h"

#include <algorithm>

namespace qv {

bool THealthReport::AnyOptionFailing() const {
  return std::any_of(Options.begin(), Options.end(),
                     [](const TOptionHealth& o) { return o.State == TOptionState::kFailing; });
}

bool THealthReport::AnyStationStale() const {
  return std::any_of(Stations.begin(), Stations.end(),
                     [](const TStationHealth& s) { return s.Stale; });
}

}  // namespace qv
