/*
 * Linear lookup of an exact tag in the family's tag list.
 */
#include "text/data_type_tags.h"

#include <algorithm>

namespace qv {

bool IsDataTypeTag(std::string_view tag) {
  return std::find(kDataTypeTags.begin(), kDataTypeTags.end(), tag) != kDataTypeTags.end();
}

}  // namespace qv
