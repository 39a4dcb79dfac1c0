/*
 * Maps data type names to the one-letter source codes and to the storage groups by testing each
 * name against fixed lists of tags and types, ignoring case.
 */
#include "storage/data_types.h"

#include <initializer_list>

#include "text/data_type_tags.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// Lengths are compared first, so SameText only sees candidates of the name's size; an empty list
// matches nothing.
bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names) {
    if (candidate.size() == name.size() && SameText(name, candidate)) return true;
  }
  return false;
}

}  // namespace

std::string DataTypeToSource(std::string_view data_type) {
  if (IsOneOf(data_type,
              {kTagGoesTimed, kTypeGoesTimed, kTagIntlTimed, kTypeIntlTimed, kTagArgos})) {
    return "S";
  }
  if (IsOneOf(data_type, {kTagGoesRandom, kTypeGoesRandom, kTagIntlRandom, kTypeIntlRandom})) {
    return "R";
  }
  if (IsOneOf(data_type, {kTagRealTime, kTagCurrent, kTypeRtuRealTime})) return "C";
  if (IsOneOf(data_type, {kTagTimeTag, kTypeRtuTimeTag})) return "T";
  if (IsOneOf(data_type, {kTagAlarm})) return "A";
  // The self-lettered type is the only one compared with case, and it returns its own text rather
  // than a fixed letter.
  if (data_type == kTypeSelfLettered) return std::string(kTypeSelfLettered);
  return "?";
}

TStorageGroup StorageGroupOf(std::string_view data_type) {
  if (IsOneOf(data_type, {kTagGoesTimed, kTagIntlTimed, kTagArgos, kTagTimeTag, kTypeRtuTimeTag})) {
    return TStorageGroup::kTimed;
  }
  if (IsOneOf(data_type, {kTagGoesRandom, kTagIntlRandom, kTagRealTime, kTagCurrent,
                          kTypeRtuRealTime, kTagAlarm})) {
    return TStorageGroup::kRealtime;
  }
  return TStorageGroup::kNone;
}

}  // namespace qv
