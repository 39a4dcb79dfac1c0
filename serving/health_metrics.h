// The health in the Prometheus text exposition format (version 0.0.4), as
// the endpoint's /metrics answers it. Names follow Prometheus' own naming
// rules: the prefix "qvruradodud_", base units in the name (seconds,
// bytes), "_total" on counters. Counters count from the process's start
// and never go down while it lives.
//
// Stations: the first kMetricsStationBound stations heard from get series
// of their own (label station); those heard from later are summed into the
// series with station="_other" (readings added, the latest update, the
// number of stale ones), so that the answer stays bounded.
#ifndef QV_SERVING_HEALTH_METRICS_H_
#define QV_SERVING_HEALTH_METRICS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "serving/health_view.h"

namespace qv {

inline constexpr size_t kMetricsStationBound = 1000;
// The station label of the series that sums the stations past the bound.
inline constexpr std::string_view kOtherStations = "_other";
// The content type of the answer.
inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The exposition of `view`; `station_bound` stations at most get series of
// their own.
std::string HealthMetricsText(const THealthView& view, size_t station_bound = kMetricsStationBound);

// A label value for the exposition: UTF-8 (bytes 0x80-0xFF read as
// Windows-1252), with backslash, double quote and line feed as \\, \" and
// \n.
std::string MetricsLabelValue(std::string_view value);

}  // namespace qv

#endif  // QV_SERVING_HEALTH_METRICS_H_
