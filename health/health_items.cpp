/*
 * Turns a health report into named text items: builds the per-option and per-station item names,
 * the overall state text, local time text and tab-separated lists. HealthItems walks the item
 * table to produce every name and text pair in table order.
 */
#include "health/health_items.h"

#include <ctime>

#include "health/health_item_table.h"

namespace qv {

std::string OptionItemName(std::string_view option, std::string_view field) {
  return "$HEALTH.OPTION." + std::string(option) + "." + std::string(field);
}

std::string StationItemName(std::string_view station, std::string_view field) {
  return "$HEALTH.STATION." + std::string(station) + "." + std::string(field);
}

// A failing option and a stale station together give "FAILING STALE"; neither gives "OK".
std::string HealthStateText(const THealthReport& report) {
  std::string state;
  if (report.AnyOptionFailing()) state = "FAILING";
  if (report.AnyStationStale()) state += state.empty() ? "STALE" : " STALE";
  return state.empty() ? "OK" : state;
}

// Uses the process's local time zone; 0 stands for never and gives an empty text.
std::string LocalTimeText(int64_t unix_seconds) {
  if (unix_seconds == 0) return "";
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

std::string TabList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += '\t';
    list += name;
  }
  return list;
}

// Undoes TabList: "a\t\tb" gives "a", "", "b", and a trailing tab gives a trailing empty name.
std::vector<std::string> SplitTabList(std::string_view text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  for (;;) {
    const size_t tab = text.find('\t');
    names.emplace_back(text.substr(0, tab));
    if (tab == std::string_view::npos) return names;
    text.remove_prefix(tab + 1);
  }
}

// With 2 options and 3 stations this gives 10 server items, then 2 × 2 option items, then 3 × 5
// station items: 29 in all.
std::vector<std::pair<std::string, std::string>> HealthItems(const THealthReport& report) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const THealthItem& item : ServerHealthItems()) {
    items.emplace_back(item.Name, item.Value(report));
  }
  for (const TOptionHealth& option : report.Options) {
    for (const TOptionHealthField& field : OptionHealthFields()) {
      items.emplace_back(OptionItemName(option.Name, field.Field), field.Value(option));
    }
  }
  for (const TStationHealth& station : report.Stations) {
    for (const TStationHealthField& field : StationHealthFields()) {
      items.emplace_back(StationItemName(station.Station, field.Field), field.Value(station));
    }
  }
  return items;
}

}  // namespace qv
