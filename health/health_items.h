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

// "$HEALTH.OPTION.<name>.<field>" (the fields of OptionHealthFields).
std::string OptionItemName(std::string_view option, std::string_view field);
// "$HEALTH.STATION.<name>.<field>" (the fields of StationHealthFields).
std::string StationItemName(std::string_view station, std::string_view field);

// "OK", or "FAILING" and/or "STALE" separated by a blank.
std::string HealthStateText(const THealthReport& report);
// Unix seconds as local "yyyy/mm/dd hh:mm:ss"; empty for 0.
std::string LocalTimeText(int64_t unix_seconds);
// The names separated by tabs.
std::string TabList(const std::vector<std::string>& names);
// Splits a tab list; an empty text gives no names.
std::vector<std::string> SplitTabList(std::string_view text);

// Every health item of the report, name and text, in the order of the
// item table (health_item_table.h): the server's, each option's, each station's.
std::vector<std::pair<std::string, std::string>> HealthItems(const THealthReport& report);

// The health items of one tick, all made from one report, and the tick's
// time in Unix seconds (0 and no items before the first tick).
struct THealthSnapshot {
  int64_t Tick = 0;
  std::vector<std::pair<std::string, std::string>> Items;
};

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_ITEMS_H_
