/*
 * Case-ignoring look-ups of source IDs: a linear scan of kSourceIds, and a check against the
 * system's own ID.
 */
#include "intake/source_ids.h"

#include "text/text_helpers.h"

namespace qv {

const TSourceIdEntry* FindSourceId(std::string_view id) {
  for (const TSourceIdEntry& entry : kSourceIds) {
    if (SameText(entry.Id, id)) return &entry;
  }
  return nullptr;
}

bool IsOwnSourceId(std::string_view id) { return SameText(id, kOwnSourceId); }

}  // namespace qv
