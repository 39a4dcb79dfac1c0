#include "serving/com/file_time.h"

#include <chrono>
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

FILETIME DateTimeToUtcFileTime(double local_date_time) {
  const double day_part = std::floor(local_date_time);
  int64_t ms = std::llround((local_date_time - day_part) * 86400000.0);
  int year, month, day;
  CivilFromDays(static_cast<int64_t>(day_part) + kDateTimeOrigin, year, month, day);
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_sec = static_cast<int>(ms / 1000);  // mktime normalizes seconds past 59
  fields.tm_isdst = -1;
  const std::time_t utc = std::mktime(&fields);
  const int64_t seconds = static_cast<int64_t>(utc) + kEpochDifference;
  if (seconds < 0) return FileTimeFromTicks(0);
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
  return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

}  // namespace qv::com
