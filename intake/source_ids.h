// The publishers whose readings the intake accepts: the source IDs that the
// acquisition applications put first in every event (text/family_programs.h),
// with the record source and name each gives its readings.
#ifndef QV_INTAKE_SOURCE_IDS_H_
#define QV_INTAKE_SOURCE_IDS_H_

#include <array>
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

// The publishers whose readings the intake accepts. Both satellite decoders
// (GOES and EUMETSAT) send the decoder's ID.
inline constexpr std::array<TSourceIdEntry, 5> kSourceIds = {{
    {FamilyAppIdentity(TFamilyApp::kDecode).InterfaceId, rsDecode, "QV DECODE"},
    {FamilyAppIdentity(TFamilyApp::kRtu).InterfaceId, rsRtu, "QV RTU"},
    {FamilyAppIdentity(TFamilyApp::kMBRtu).InterfaceId, rsMBRtu, "QV MBRTU"},
    {FamilyAppIdentity(TFamilyApp::kCalc).InterfaceId, rsCalc, "QV CALC"},
    {FamilyAppIdentity(TFamilyApp::kAlarm).InterfaceId, rsAlarm, "QV ALARM"},
}};

// The entry of `id` (compared ignoring ASCII case, as IDs are); nullptr when
// the ID is not in the table.
const TSourceIdEntry* FindSourceId(std::string_view id);

// True when `id` is the system's own source ID (ignoring ASCII case).
bool IsOwnSourceId(std::string_view id);

}  // namespace qv

#endif  // QV_INTAKE_SOURCE_IDS_H_
