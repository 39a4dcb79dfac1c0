/*
 * Maps record kinds and sources to their message names by index into fixed tables, giving an empty
 * view for any value past a table's end.
 */
#include "intake/input_item.h"

#include <array>

namespace qv {

std::string_view KindName(TRecordKind kind) {
  static constexpr std::array<std::string_view, 6> kNames = {"Data",        "Quality", "Alarm",
                                                             "Last Update", "Battery", "LastPoll"};
  // The bounds check makes a cast value such as 6 yield empty text instead of reading past the
  // table.
  return kind < kNames.size() ? kNames[kind] : std::string_view();
}

std::string_view SourceName(TRecordSource source) {
  static constexpr std::array<std::string_view, 5> kNames = {"QV Rtu", "QV MBRtu", "QV Decode",
                                                             "QV Calc", "QV Alarm"};
  return source < kNames.size() ? kNames[source] : std::string_view();
}

}  // namespace qv
