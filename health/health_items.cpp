#include "health/health_items.h"

#include <cstdio>
#include <ctime>

namespace qv {
namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

void AddGlobalItems(const THealthReport& report,
                    std::vector<std::pair<std::string, std::string>>& items) {
  items.emplace_back(kHealthState, HealthStateText(report));
  items.emplace_back(kHealthQueueDepth, std::to_string(report.QueueDepth));
  items.emplace_back(kHealthQueueHighWater, std::to_string(report.QueueHighWater));
  items.emplace_back(kHealthQueueOldest, std::to_string(report.OldestQueuedSeconds));
  items.emplace_back(kHealthStoredPerSecond, Number(report.StoredPerSecond));
  items.emplace_back(kHealthStoredTotal, std::to_string(report.StoredTotal));
  items.emplace_back(kHealthNotStored, std::to_string(report.NotStored));
}

void AddOptionItems(const THealthReport& report,
                    std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::string> names;
  for (const TOptionHealth& option : report.Options) {
    names.push_back(option.Name);
    items.emplace_back(OptionItemName(option.Name, "STATE"),
                       std::string(OptionStateName(option.State)));
    items.emplace_back(OptionItemName(option.Name, "LASTSTORE"), LocalTimeText(option.LastSuccess));
  }
  items.emplace_back(kHealthOptions, TabList(names));
}

void AddStationItems(const THealthReport& report,
                     std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::string> names;
  std::vector<std::string> stale;
  for (const TStationHealth& station : report.Stations) {
    names.push_back(station.Station);
    if (station.Stale) stale.push_back(station.Station);
    const std::string& name = station.Station;
    items.emplace_back(StationItemName(name, "LASTUPDATE"), LocalTimeText(station.LastUpdate));
    items.emplace_back(StationItemName(name, "INTERVAL"), std::to_string(station.UsualInterval));
    items.emplace_back(StationItemName(name, "THRESHOLD"), std::to_string(station.Threshold));
    items.emplace_back(StationItemName(name, "READINGSTODAY"),
                       std::to_string(station.ReadingsToday));
    items.emplace_back(StationItemName(name, "STALE"), station.Stale ? "1" : "0");
  }
  items.emplace_back(kHealthStations, TabList(names));
  items.emplace_back(kHealthStaleStations, TabList(stale));
}

}  // namespace

std::string OptionItemName(std::string_view option, std::string_view field) {
  return "$HEALTH.OPTION." + std::string(option) + "." + std::string(field);
}

std::string StationItemName(std::string_view station, std::string_view field) {
  return "$HEALTH.STATION." + std::string(station) + "." + std::string(field);
}

std::string HealthStateText(const THealthReport& report) {
  std::string state;
  if (report.AnyOptionFailing()) state = "FAILING";
  if (report.AnyStationStale()) state += state.empty() ? "STALE" : " STALE";
  return state.empty() ? "OK" : state;
}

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

std::vector<std::pair<std::string, std::string>> HealthItems(const THealthReport& report) {
  std::vector<std::pair<std::string, std::string>> items;
  AddGlobalItems(report, items);
  AddOptionItems(report, items);
  AddStationItems(report, items);
  return items;
}

}  // namespace qv
