// The health items: the names and texts under which the realtime cache
// holds a health report, so that automation, DDE and OPC clients read the
// server's health like any other item. Times are local, "yyyy/mm/dd
// hh:mm:ss", empty for never; lists are names separated by tabs.
#ifndef QV_HEALTH_HEALTH_ITEMS_H_
#define QV_HEALTH_HEALTH_ITEMS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "health/health_report.h"

namespace qv {

inline constexpr std::string_view kHealthState = "$HEALTH.STATE";
inline constexpr std::string_view kHealthQueueDepth = "$HEALTH.QUEUE.DEPTH";
inline constexpr std::string_view kHealthQueueHighWater = "$HEALTH.QUEUE.HIGHWATER";
inline constexpr std::string_view kHealthQueueOldest = "$HEALTH.QUEUE.OLDEST";
inline constexpr std::string_view kHealthStoredPerSecond = "$HEALTH.STORED.PERSECOND";
inline constexpr std::string_view kHealthStoredTotal = "$HEALTH.STORED.TOTAL";
inline constexpr std::string_view kHealthNotStored = "$HEALTH.NOTSTORED";
inline constexpr std::string_view kHealthOptions = "$HEALTH.OPTIONS";
inline constexpr std::string_view kHealthStations = "$HEALTH.STATIONS";
inline constexpr std::string_view kHealthStaleStations = "$HEALTH.STALE";

// "$HEALTH.OPTION.<name>.<field>" (fields STATE, LASTSTORE).
std::string OptionItemName(std::string_view option, std::string_view field);
// "$HEALTH.STATION.<name>.<field>" (fields LASTUPDATE, INTERVAL, THRESHOLD,
// READINGSTODAY, STALE).
std::string StationItemName(std::string_view station, std::string_view field);

// "OK", or "FAILING" and/or "STALE" separated by a blank.
std::string HealthStateText(const THealthReport& report);
// Unix seconds as local "yyyy/mm/dd hh:mm:ss"; empty for 0.
std::string LocalTimeText(int64_t unix_seconds);
// The names separated by tabs.
std::string TabList(const std::vector<std::string>& names);
// Splits a tab list; an empty text gives no names.
std::vector<std::string> SplitTabList(std::string_view text);

// Every health item of the report, name and text, in a fixed order.
std::vector<std::pair<std::string, std::string>> HealthItems(const THealthReport& report);

// The health items of one tick, all made from one report, and the tick's
// time in Unix seconds (0 and no items before the first tick).
struct THealthSnapshot {
  int64_t Tick = 0;
  std::vector<std::pair<std::string, std::string>> Items;
};

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_ITEMS_H_
