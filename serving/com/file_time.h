// FILETIME: 100-nanosecond intervals since 1601-01-01 UTC, and the
// conversion of the system's local date-times into it.
#ifndef QV_SERVING_COM_FILE_TIME_H_
#define QV_SERVING_COM_FILE_TIME_H_

#include <cstdint>

#include "serving/com/com_base.h"

namespace qv::com {

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

FILETIME FileTimeFromTicks(uint64_t ticks);
uint64_t FileTimeTicks(const FILETIME& ft);
// A local date-time (days since 1899-12-30) as the same instant in UTC,
// the local time zone (with its daylight saving rule) deciding the offset.
FILETIME DateTimeToUtcFileTime(double local_date_time);
// The current local date-time to the millisecond (days since 1899-12-30).
double LocalDateTimeNow();
// The current time in UTC.
FILETIME CurrentUtcFileTime();
// The local time zone's bias in minutes (UTC = local + bias), now.
int32_t LocalTimeZoneBias();

}  // namespace qv::com

#endif  // QV_SERVING_COM_FILE_TIME_H_
