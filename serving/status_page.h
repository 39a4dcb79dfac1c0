// The endpoint's status page for a person: the overall state, the input
// queue, the storage options with their state, the two charts of the
// window over the last hour (data values stored per second, input queue
// depth) and the stations with the stale ones marked. One self-contained
// HTML document: styles inline, charts as inline SVG, no script, nothing
// fetched from elsewhere; it reloads itself every few seconds and fits a
// phone's screen.
#ifndef QV_SERVING_STATUS_PAGE_H_
#define QV_SERVING_STATUS_PAGE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "serving/health_view.h"

namespace qv {

// Seconds between the page's reloads.
inline constexpr int kStatusPageRefreshSeconds = 5;
// Seconds of history one point of a chart stands for (the largest value).
inline constexpr int kChartBucketSeconds = 10;
inline constexpr std::string_view kStatusPageContentType = "text/html; charset=utf-8";

// The page of `view`, listing at most `station_rows` stations.
std::string StatusPageHtml(const THealthView& view, size_t station_rows = 1000);

}  // namespace qv

#endif  // QV_SERVING_STATUS_PAGE_H_
