#include "health/health_status.h"

#include <cstdio>
#include <vector>

#include "health/health_items.h"

namespace qv {
namespace {

constexpr std::string_view kGlobalItems[] = {
    kHealthState,           kHealthQueueDepth,   kHealthQueueHighWater, kHealthQueueOldest,
    kHealthStoredPerSecond, kHealthStoredTotal,  kHealthNotStored,      kHealthOptions,
    kHealthStations,        kHealthStaleStations};
constexpr std::string_view kOptionFields[] = {"STATE", "LASTSTORE"};
constexpr std::string_view kStationFields[] = {"LASTUPDATE", "INTERVAL", "THRESHOLD",
                                               "READINGSTODAY", "STALE"};

std::string Text(const THealthItemTexts& items, std::string_view name) {
  auto found = items.find(name);
  return found == items.end() ? std::string() : found->second;
}

std::vector<std::string> List(const THealthItemTexts& items, std::string_view name) {
  return SplitTabList(Text(items, name));
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + " ";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A number as JSON: the text when it is one, else 0.
std::string JsonNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return "0";
  return text;
}

std::string OptionsJson(const THealthItemTexts& items) {
  std::string out = "[";
  for (const std::string& name : List(items, kHealthOptions)) {
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + JsonString(name) +
           ",\"state\":" + JsonString(Text(items, OptionItemName(name, "STATE"))) +
           ",\"lastStore\":" + JsonString(Text(items, OptionItemName(name, "LASTSTORE"))) + "}";
  }
  return out + "]";
}

std::string StationsJson(const THealthItemTexts& items) {
  std::string out = "[";
  for (const std::string& name : List(items, kHealthStations)) {
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + JsonString(name) +
           ",\"lastUpdate\":" + JsonString(Text(items, StationItemName(name, "LASTUPDATE"))) +
           ",\"intervalSeconds\":" + JsonNumber(Text(items, StationItemName(name, "INTERVAL"))) +
           ",\"thresholdSeconds\":" + JsonNumber(Text(items, StationItemName(name, "THRESHOLD"))) +
           ",\"readingsToday\":" + JsonNumber(Text(items, StationItemName(name, "READINGSTODAY"))) +
           ",\"stale\":" + (Text(items, StationItemName(name, "STALE")) == "1" ? "true" : "false") +
           "}";
  }
  return out + "]";
}

}  // namespace

bool ReadHealthItems(const std::function<bool(const std::string&, std::string&)>& read,
                     THealthItemTexts& items) {
  auto take = [&](const std::string& name) {
    std::string text;
    if (!read(name, text)) return false;
    items[name] = text;
    return true;
  };
  for (std::string_view name : kGlobalItems) {
    if (!take(std::string(name))) return false;
  }
  for (const std::string& option : List(items, kHealthOptions)) {
    for (std::string_view field : kOptionFields) {
      if (!take(OptionItemName(option, field))) return false;
    }
  }
  for (const std::string& station : List(items, kHealthStations)) {
    for (std::string_view field : kStationFields) {
      if (!take(StationItemName(station, field))) return false;
    }
  }
  return true;
}

bool HealthIsBad(const THealthItemTexts& items) {
  for (const std::string& option : List(items, kHealthOptions)) {
    if (Text(items, OptionItemName(option, "STATE")) == "failing") return true;
  }
  return !List(items, kHealthStaleStations).empty();
}

std::string HealthTable(const THealthItemTexts& items) {
  std::string out = "QVRuraDodud health: " + Text(items, kHealthState) + "\n";
  out += "Input queue: " + Text(items, kHealthQueueDepth) + " waiting (high-water " +
         Text(items, kHealthQueueHighWater) + "), oldest " + Text(items, kHealthQueueOldest) +
         " s\n";
  out += "Stored: " + Text(items, kHealthStoredPerSecond) + " per second (last minute), " +
         Text(items, kHealthStoredTotal) + " in all, " + Text(items, kHealthNotStored) +
         " not stored\n";
  out += "\n";
  out += Padded("Option", 20) + Padded("State", 13) + "Last store\n";
  for (const std::string& name : List(items, kHealthOptions)) {
    out += Padded(name, 20) + Padded(Text(items, OptionItemName(name, "STATE")), 13) +
           Text(items, OptionItemName(name, "LASTSTORE")) + "\n";
  }
  out += "\n";
  out += Padded("Station", 20) + Padded("Last update", 20) + Padded("Every", 8) +
         Padded("Today", 8) + "Stale\n";
  for (const std::string& name : List(items, kHealthStations)) {
    const std::string interval = Text(items, StationItemName(name, "INTERVAL"));
    out += Padded(name, 20) + Padded(Text(items, StationItemName(name, "LASTUPDATE")), 20) +
           Padded(interval == "0" ? "?" : interval + " s", 8) +
           Padded(Text(items, StationItemName(name, "READINGSTODAY")), 8) +
           (Text(items, StationItemName(name, "STALE")) == "1" ? "STALE" : "") + "\n";
  }
  return out;
}

std::string HealthJson(const THealthItemTexts& items) {
  return "{\"state\":" + JsonString(Text(items, kHealthState)) +
         ",\"queue\":{\"depth\":" + JsonNumber(Text(items, kHealthQueueDepth)) +
         ",\"highWater\":" + JsonNumber(Text(items, kHealthQueueHighWater)) +
         ",\"oldestSeconds\":" + JsonNumber(Text(items, kHealthQueueOldest)) +
         "},\"stored\":{\"perSecond\":" + JsonNumber(Text(items, kHealthStoredPerSecond)) +
         ",\"total\":" + JsonNumber(Text(items, kHealthStoredTotal)) +
         ",\"notStored\":" + JsonNumber(Text(items, kHealthNotStored)) +
         "},\"options\":" + OptionsJson(items) + ",\"stations\":" + StationsJson(items) + "}\n";
}

}  // namespace qv
