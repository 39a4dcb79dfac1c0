// The source IDs that the acquisition applications put first in every event,
// and the system's own ID.
#ifndef QV_INTAKE_SOURCE_IDS_H_
#define QV_INTAKE_SOURCE_IDS_H_

#include <array>
#include <string_view>

#include "intake/input_item.h"

namespace qv {

// The system's own source ID: first argument of the events it raises itself;
// readings that come back with it are ignored.
inline constexpr std::string_view kOwnSourceId = "{661CE1D3-AE03-4908-953E-882972DADD6D}";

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
    {"{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}", rsDecode, "QV DECODE"},
    {"{F5BC64A5-97AA-4C66-A648-755E2CD8D9CE}", rsRtu, "QV RTU"},
    {"{593A9F6D-AE58-4180-B2ED-21257EEB7C8C}", rsMBRtu, "QV MBRTU"},
    {"{34104257-0135-4A71-9700-FD77A3D70C37}", rsCalc, "QV CALC"},
    {"{E163F816-7BFE-4E59-9E36-2BC6F9FB3429}", rsAlarm, "QV ALARM"},
}};

// The entry of `id` (compared ignoring ASCII case, as IDs are); nullptr when
// the ID is not in the table.
const TSourceIdEntry* FindSourceId(std::string_view id);

// True when `id` is the system's own source ID (ignoring ASCII case).
bool IsOwnSourceId(std::string_view id);

}  // namespace qv

#endif  // QV_INTAKE_SOURCE_IDS_H_
