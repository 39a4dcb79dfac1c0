// The health items, one row each: the item's name, how its text is made
// from a report, how the status command shows it in its table and in its
// JSON, and when its text makes the server unhealthy. The published items,
// the status command's reading, its table, its JSON and its verdict all
// walk these rows, so a new health item is one row.
#ifndef QV_HEALTH_HEALTH_ITEM_TABLE_H_
#define QV_HEALTH_HEALTH_ITEM_TABLE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "health/health_report.h"

namespace qv {

// How an item's text is written into the JSON.
enum class THealthJsonKind {
  kString,  // as a JSON string
  kNumber,  // as it is when it is a number, else 0
  kFlag,    // "1" as true, anything else as false
};

// An item of the whole server, named in full ("$HEALTH.QUEUE.DEPTH").
struct THealthItem {
  std::string_view Name;
  std::string (*Value)(const THealthReport&);
  // The table's text for it, "{}" standing for the text; empty: not shown.
  std::string_view TableText;
  // Its key in the JSON; "queue.depth" is "depth" in the object "queue".
  // Empty: not in the JSON.
  std::string_view JsonKey;
  THealthJsonKind Json;
  // True when the text makes the server unhealthy; null: never.
  bool (*Bad)(std::string_view text);
};

// An item that each option or station has ("$HEALTH.OPTION.<name>.STATE").
template <typename TSubject>
struct THealthField {
  std::string_view Field;
  std::string (*Value)(const TSubject&);
  // The column's caption and width in the table (0: the last column, not
  // padded); the cell shows Cell(text), or the text when Cell is null.
  // An empty caption: not in the table.
  std::string_view Caption;
  size_t Width;
  std::string (*Cell)(const std::string& text);
  std::string_view JsonKey;
  THealthJsonKind Json;
  bool (*Bad)(std::string_view text);
};

using TOptionHealthField = THealthField<TOptionHealth>;
using TStationHealthField = THealthField<TStationHealth>;

// The items of the whole server, in their order; the lists that name the
// options and the stations are among them.
std::span<const THealthItem> ServerHealthItems();
// The items of each option and of each station, in their order.
std::span<const TOptionHealthField> OptionHealthFields();
std::span<const TStationHealthField> StationHealthFields();

// The items that list the names of the options and of the stations.
inline constexpr std::string_view kHealthOptions = "$HEALTH.OPTIONS";
inline constexpr std::string_view kHealthStations = "$HEALTH.STATIONS";

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_ITEM_TABLE_H_
