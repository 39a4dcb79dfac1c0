/*
 * Fills the health item tables: one row per server item, per option field and per station field.
 * Each row pairs a function that turns a THealthReport (or one option or station) into text with
 * how the status command shows that text in its table and JSON, and with an optional check that
 * marks the text unhealthy. The small helpers above the tables do the formatting. The three
 * accessors at the end hand the constant arrays out as spans, so callers walk the rows in their
 * order.
 */
#include "health/health_item_table.h"

#include <cstdio>
#include <vector>

#include "health/health_items.h"

namespace qv {
namespace {

using enum THealthJsonKind;

// Rounds to one decimal, so a rate of 12.345 becomes "12.3".
std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The option names in report order joined by tabs, the text of the $HEALTH.OPTIONS item.
std::string OptionNames(const THealthReport& report) {
  std::vector<std::string> names;
  for (const TOptionHealth& option : report.Options) names.push_back(option.Name);
  return TabList(names);
}

// Stations A (stale) and B give "A\tB" with stale_only false and "A" with it true.
std::string StationNames(const THealthReport& report, bool stale_only) {
  std::vector<std::string> names;
  for (const TStationHealth& station : report.Stations) {
    if (station.Stale || !stale_only) names.push_back(station.Station);
  }
  return TabList(names);
}

// The stale list makes the server unhealthy as soon as it names any station.
bool AnyName(std::string_view list) { return !list.empty(); }
// Only the exact text "failing" counts as bad; any other state passes.
bool Failing(std::string_view state) { return state == "failing"; }

// An interval of "0" shows as "?"; "30" shows as "30 s".
std::string Seconds(const std::string& text) { return text == "0" ? "?" : text + " s"; }
// The flag "1" shows as "STALE"; any other text leaves the cell empty.
std::string StaleMark(const std::string& text) { return text == "1" ? "STALE" : ""; }

// The table texts join into lines: depth 5, high-water 9 and oldest 2 print "Input queue: 5
// waiting (high-water 9), oldest 2 s\n". The three list items have no table text and no JSON key,
// so they are only published; the stale list still decides the verdict through AnyName.
constexpr THealthItem kServerItems[] = {
    {"$HEALTH.STATE", [](const THealthReport& r) { return HealthStateText(r); },
     "QVRuraDodud health: {}\n", "state", kString, nullptr},
    {"$HEALTH.QUEUE.DEPTH", [](const THealthReport& r) { return std::to_string(r.QueueDepth); },
     "Input queue: {} waiting", "queue.depth", kNumber, nullptr},
    {"$HEALTH.QUEUE.HIGHWATER",
     [](const THealthReport& r) { return std::to_string(r.QueueHighWater); }, " (high-water {})",
     "queue.highWater", kNumber, nullptr},
    {"$HEALTH.QUEUE.OLDEST",
     [](const THealthReport& r) { return std::to_string(r.OldestQueuedSeconds); },
     ", oldest {} s\n", "queue.oldestSeconds", kNumber, nullptr},
    {"$HEALTH.STORED.PERSECOND",
     [](const THealthReport& r) { return OneDecimal(r.StoredPerSecond); },
     "Stored: {} per second (last minute)", "stored.perSecond", kNumber, nullptr},
    {"$HEALTH.STORED.TOTAL", [](const THealthReport& r) { return std::to_string(r.StoredTotal); },
     ", {} in all", "stored.total", kNumber, nullptr},
    {"$HEALTH.NOTSTORED", [](const THealthReport& r) { return std::to_string(r.NotStored); },
     ", {} not stored\n", "stored.notStored", kNumber, nullptr},
    {kHealthOptions, OptionNames, "", "", kString, nullptr},
    {kHealthStations, [](const THealthReport& r) { return StationNames(r, false); }, "", "",
     kString, nullptr},
    {"$HEALTH.STALE", [](const THealthReport& r) { return StationNames(r, true); }, "", "", kString,
     AnyName},
};

// LASTSTORE has width 0, so it is the last, unpadded column.
constexpr TOptionHealthField kOptionFields[] = {
    {"STATE", [](const TOptionHealth& o) { return std::string(OptionStateName(o.State)); }, "State",
     13, nullptr, "state", kString, Failing},
    {"LASTSTORE", [](const TOptionHealth& o) { return LocalTimeText(o.LastSuccess); }, "Last store",
     0, nullptr, "lastStore", kString, nullptr},
};

// THRESHOLD has an empty caption, so it stays out of the table but still goes into the JSON.
constexpr TStationHealthField kStationFields[] = {
    {"LASTUPDATE", [](const TStationHealth& s) { return LocalTimeText(s.LastUpdate); },
     "Last update", 20, nullptr, "lastUpdate", kString, nullptr},
    {"INTERVAL", [](const TStationHealth& s) { return std::to_string(s.UsualInterval); }, "Every",
     8, Seconds, "intervalSeconds", kNumber, nullptr},
    {"THRESHOLD", [](const TStationHealth& s) { return std::to_string(s.Threshold); }, "", 0,
     nullptr, "thresholdSeconds", kNumber, nullptr},
    {"READINGSTODAY", [](const TStationHealth& s) { return std::to_string(s.ReadingsToday); },
     "Today", 8, nullptr, "readingsToday", kNumber, nullptr},
    {"STALE", [](const TStationHealth& s) { return std::string(s.Stale ? "1" : "0"); }, "Stale", 0,
     StaleMark, "stale", kFlag, nullptr},
};

}  // namespace

// The array order is the order in which items are published, tabled and written to JSON.
std::span<const THealthItem> ServerHealthItems() { return kServerItems; }
std::span<const TOptionHealthField> OptionHealthFields() { return kOptionFields; }
std::span<const TStationHealthField> StationHealthFields() { return kStationFields; }

}  // namespace qv
