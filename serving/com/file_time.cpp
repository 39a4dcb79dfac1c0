/*
 * Converts local date-times, held as fractional days since the VT_DATE origin, to FILETIME values,
 * which are 64-bit counts of 100-nanosecond ticks split into two 32-bit halves.
 * DateTimeToUtcFileTime splits a date-time into a day and milliseconds and asks UtcSecondsOfLocal
 * for the UTC second, which mktime finds under the current time zone. It then scales the result to
 * ticks. LocalDateTimeNow, CurrentUtcFileTime and LocalTimeZoneBias read the system clock and the
 * zone's offset.
 */
#include "serving/com/file_time.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

#include "text/time_value.h"

namespace qv::com {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;
// Days from 1970-01-01 back to 1899-12-30.
constexpr int64_t kDateTimeOrigin = -25569;

}  // namespace

FILETIME FileTimeFromTicks(uint64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

uint64_t FileTimeTicks(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

namespace {

// UTC seconds since 1970 of a local calendar second (the time zone's rules
// decide); the last answer is kept, since callers convert runs of equal
// time stamps.
int64_t UtcSecondsOfLocal(int64_t local_day, int64_t second_of_day) {
  // thread_local so concurrent callers neither race nor evict each other's cached answer.
  // INT64_MIN marks that no answer has been cached yet.
  thread_local int64_t last_day = INT64_MIN, last_second = 0, last_utc = 0;
  if (local_day == last_day && second_of_day == last_second) return last_utc;
  int year, month, day;
  CivilFromDays(local_day + kDateTimeOrigin, year, month, day);
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_sec = static_cast<int>(second_of_day);  // mktime normalizes seconds past 59
  fields.tm_isdst = -1;
  last_utc = static_cast<int64_t>(std::mktime(&fields));
  last_day = local_day;
  last_second = second_of_day;
  return last_utc;
}

}  // namespace

FILETIME DateTimeToUtcFileTime(double local_date_time) {
  // NaN and values outside the VT_DATE range give a zero FILETIME.
  if (!(local_date_time > -657435.0 && local_date_time < 2958466.0)) return FileTimeFromTicks(0);
  const double day_part = std::floor(local_date_time);
  // A fraction that rounds to a whole day gives 86400 seconds, which mktime carries into the next
  // day.
  const int64_t ms = std::llround((local_date_time - day_part) * 86400000.0);
  const int64_t seconds =
      UtcSecondsOfLocal(static_cast<int64_t>(day_part), ms / 1000) + kEpochDifference;
  if (seconds < 0) return FileTimeFromTicks(0);
  // For example, 36526.5 is day 36526 with 43200000 ms, so 43200 s go to UtcSecondsOfLocal and 0
  // ms are added as ticks.
  return FileTimeFromTicks(static_cast<uint64_t>(seconds * kTicksPerSecond + (ms % 1000) * 10000));
}

double LocalDateTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const int64_t local_ms = (static_cast<int64_t>(seconds) + local.tm_gmtoff) * 1000 + ms % 1000;
  // tm_gmtoff is the offset in seconds east of UTC. Adding it gives local milliseconds since the
  // Unix epoch, and subtracting kDateTimeOrigin adds back the 25569 days to the VT_DATE origin.
  return static_cast<double>(local_ms) / 86400000.0 - static_cast<double>(kDateTimeOrigin);
}

FILETIME CurrentUtcFileTime() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
  return FileTimeFromTicks(static_cast<uint64_t>(ticks + kEpochDifference * kTicksPerSecond));
}

int32_t LocalTimeZoneBias() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The offset is negated and given in minutes, so UTC equals local time plus the bias. A zone one
  // hour east of UTC gives -60.
  return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

}  // namespace qv::com
