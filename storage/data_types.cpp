#include "storage/data_types.h"

#include <initializer_list>

#include "text/text_helpers.h"

namespace qv {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names) {
    if (candidate.size() == name.size() && SameText(name, candidate)) return true;
  }
  return false;
}

}  // namespace

std::string DataTypeToSource(std::string_view data_type) {
  if (IsOneOf(data_type, {"$GOESTIMED", "GOESTIMED", "$INTLTIMED", "INTLTIMED", "$ARGOS"})) {
    return "S";
  }
  if (IsOneOf(data_type, {"$GOESRANDOM", "GOESRANDOM", "$INTLRANDOM", "INTLRANDOM"})) return "R";
  if (IsOneOf(data_type, {"$REALTIME", "$CURRENT", "RTURT"})) return "C";
  if (IsOneOf(data_type, {"$TIMETAG", "RTUTT"})) return "T";
  if (IsOneOf(data_type, {"$ALARM"})) return "A";
  if (data_type == "X") return "X";
  return "?";
}

TStorageGroup StorageGroupOf(std::string_view data_type) {
  if (IsOneOf(data_type, {"$GOESTIMED", "$INTLTIMED", "$ARGOS", "$TIMETAG", "RTUTT"})) {
    return TStorageGroup::kTimed;
  }
  if (IsOneOf(data_type,
              {"$GOESRANDOM", "$INTLRANDOM", "$REALTIME", "$CURRENT", "RTURT", "$ALARM"})) {
    return TStorageGroup::kRealtime;
  }
  return TStorageGroup::kNone;
}

}  // namespace qv
