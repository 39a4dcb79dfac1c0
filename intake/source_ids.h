// The publishers whose readings the intake accepts: the source IDs that the
// acquisition applications put first in every event (text/family_programs.h),
// with the record source and name each gives its readings.
#ifndef QV_INTAKE_SOURCE_IDS_H_
#define QV_INTAKE_SOURCE_IDS_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "intake/input_item.h"
#include "text/family_programs.h"

namespace qv {

// One known publisher: its ID, the source of its records and its name in
// status messages.
struct TSourceIdEntry {
  std::string_view Id;
  TRecordSource Source;
  std::string_view Text;
};

// The publishers whose readings the intake accepts: the family's programs
// with a status name, in their order. Both satellite decoders (GOES and
// EUMETSAT) send the decoder's ID.
inline constexpr size_t kSourceIdCount = [] {
  size_t count = 0;
  for (const TFamilyAppIdentity& app : kFamilyApps) count += app.StatusName.empty() ? 0 : 1;
  return count;
}();
inline constexpr std::array<TSourceIdEntry, kSourceIdCount> kSourceIds = [] {
  std::array<TSourceIdEntry, kSourceIdCount> ids{};
  size_t next = 0;
  for (const TFamilyAppIdentity& app : kFamilyApps) {
    if (!app.StatusName.empty()) ids[next++] = {app.InterfaceId, app.Source, app.StatusName};
  }
  return ids;
}();

// The entry of `id` (compared ignoring ASCII case, as IDs are); nullptr when
// the ID is not in the table.
const TSourceIdEntry* FindSourceId(std::string_view id);

// True when `id` is the system's own source ID (ignoring ASCII case).
bool IsOwnSourceId(std::string_view id);

}  // namespace qv

#endif  // QV_INTAKE_SOURCE_IDS_H_
