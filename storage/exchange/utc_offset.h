// The UTC offset of a stored time. The family stores local clock time
// without its offset; the exchange formats state one for every time:
//
// 1. `TZONE_CODE` of the station, when it is "UTC", "GMT" or "Z", a fixed
//    offset "UTC+hh", "UTC-hh:mm" (also with "GMT"), or one of the zone
//    abbreviations of kZoneAbbreviations (EST, CEST, ...): that offset.
// 2. Otherwise a `GMT_OFFSET` other than 0: that many hours east of UTC
//    (a value beyond +-14 counts minutes).
// 3. Otherwise the system's zone at that instant. A local time that occurs
//    twice (the hour repeated when the clocks go back) is taken as the
//    first occurrence unless that would put it before the previous reading
//    of the same series: then it is the second. A lone reading of that
//    hour therefore counts as the first (summer) one. A local time that
//    does not exist (skipped when the clocks go forward) takes the offset
//    in force before the change.
#ifndef QV_STORAGE_EXCHANGE_UTC_OFFSET_H_
#define QV_STORAGE_EXCHANGE_UTC_OFFSET_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/exchange/exchange_record.h"

namespace qv {

// The fixed offset (seconds east of UTC) the station's fields give by rules
// 1 and 2; empty when the system's zone decides.
std::optional<int32_t> StationFixedOffset(const TExchangeStation& station);

// The offset of `zone_code` by rule 1 alone; empty when it names none.
std::optional<int32_t> ZoneCodeOffset(std::string_view zone_code);

// The system zone's offset for the wall-clock time `wall` (WallSeconds),
// by rule 3; `previous_utc` is the UTC instant of the series' reading
// before it, when there was one.
int32_t SystemZoneOffset(int64_t wall, std::optional<int64_t> previous_utc);

// The offset of `local_time` at `station` by the rules above.
int32_t LocalTimeOffset(const TExchangeStation& station, TimeValue local_time,
                        std::optional<int64_t> previous_utc);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_UTC_OFFSET_H_
