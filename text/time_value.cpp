/*
 * Converts between calendar dates, day numbers and time values counted from 1984-12-31, and the
 * platform's day-based double. CivilDays and CivilDate do proleptic Gregorian arithmetic relative
 * to 1970-01-01. DayCount normalizes months and measures days from kEpochDays, and every encoder
 * builds on it. The plain encoders keep only the low 16 or 32 bits, while the Try variants refuse
 * values that do not fit. Decoders add kEpochDays back and go through CivilDate.
 */
#include "text/time_value.h"

#include <cmath>
#include <limits>

namespace qv {
namespace {

// The calendar core, constexpr so that the epoch constants below are
// computed at compile time (no order of initialization between files).
constexpr int64_t CivilDays(int64_t y, int m, int d) {
  // The year is counted from March so that the leap day falls at its end. Here 719468 shifts the
  // count so that 1970-01-01 is day 0.
  y -= m <= 2;
  // This is floor division for negative years, so every era spans exactly 400 years (146097 days).
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year. March gives (0 + 2) / 5 = 0, and January (shifted month 10) gives
  // (1530 + 2) / 5 = 306, plus day - 1.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilDate(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // This mirrors CivilDays: floor division into eras, then the leap-day corrections inside doe
  // recover the year of the era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the following civil year because the count starts in March.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

constexpr bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int64_t kEpochDays = CivilDays(1984, 12, 31);
// 1984-12-31 as a platform date-time (days since 1899-12-30).
constexpr double kEpochDateTime = static_cast<double>(kEpochDays - CivilDays(1899, 12, 30));

// The table is indexed by month 1..13. Entry 13 is 365, so month 13 of year y lands one year after
// its start. The leap-day correction then adds one if y is a leap year.
constexpr int kDaysBeforeMonth[14] = {0,   0,   31,  59,  90,  120, 151,
                                      181, 212, 243, 273, 304, 334, 365};

// Days from 1984-12-31 to the date, not truncated to 16 bits; 0 for years
// before 1985 and for 0/0/0.
int64_t DayCount(int year, int month, int day) {
  int64_t y = year;
  int64_t m = month;
  while (m > 13) {
    m -= 12;
    ++y;
  }
  // Months below 1 carry backwards so that the month table is never left.
  while (m < 1) {
    m += 12;
    --y;
  }
  // The 0/0/0 test uses the raw arguments, while the year test uses the year after month carry.
  if ((year == 0 && month == 0 && day == 0) || y < 1985) return 0;
  // This counts the days to the end of the previous year, then adds the days before the month and
  // the day. For 2000-03-01: 5478 + 59 + 1 = 5538, and the leap-year step adds one to give 5539. A
  // negative day can make the result negative, which the Try encoders reject.
  int64_t days = CivilDays(y - 1, 12, 31) - kEpochDays + kDaysBeforeMonth[m] + day;
  if (m > 2 && IsLeapYear(y)) ++days;
  return days;
}

}  // namespace

DayNumber EncodeDayNumber(int year, int month, int day) {
  // Only the low 16 bits are kept: a count of 65536 (2164-06-06) encodes as 0.
  return static_cast<DayNumber>(static_cast<uint64_t>(DayCount(year, month, day)) & 0xFFFF);
}

bool TryEncodeDayNumber(int year, int month, int day, DayNumber& day_number) {
  const int64_t days = DayCount(year, month, day);
  if (days < 0 || days > 0xFFFF) return false;
  day_number = static_cast<DayNumber>(days);
  return true;
}

bool TryEncodeTimeValue(int year, int month, int day, int hour, int minute, int second,
                        TimeValue& value) {
  const int64_t days = DayCount(year, month, day);
  // This is computed in 64 bits so the range check sees the true value. Hour, minute and second
  // are not range-checked, so 99 hours on 2053-01-17 goes past the maximum and is refused.
  const int64_t full = days * kSecondsPerDay + static_cast<int64_t>(hour) * 3600 +
                       static_cast<int64_t>(minute) * 60 + second;
  if (days < 0 || full < std::numeric_limits<TimeValue>::min() ||
      full > std::numeric_limits<TimeValue>::max()) {
    return false;
  }
  value = static_cast<TimeValue>(full);
  return true;
}

void DecodeDayNumber(DayNumber day_number, int& year, int& month, int& day) {
  CivilDate(kEpochDays + day_number, year, month, day);
}

TimeValue EncodeTimeValue(int year, int month, int day, int hour, int minute, int second) {
  // This builds on the already truncated day number and then keeps the low 32 bits. For example,
  // 2053-01-18 03:14:07 gives 2147483647.
  const int64_t value = static_cast<int64_t>(EncodeDayNumber(year, month, day)) * kSecondsPerDay +
                        static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 +
                        second;
  return static_cast<TimeValue>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

void DecodeTimeValue(TimeValue value, int& year, int& month, int& day, int& hour, int& minute,
                     int& second) {
  // Integer division truncates toward zero, so for negative values the remainder is moved into
  // 0..86399 and a day is borrowed. For -1 this gives 1984-12-30 23:59:59.
  int64_t days = value / kSecondsPerDay;
  int64_t seconds = value % kSecondsPerDay;
  if (seconds < 0) {
    seconds += kSecondsPerDay;
    --days;
  }
  CivilDate(kEpochDays + days, year, month, day);
  SplitSeconds(static_cast<int32_t>(seconds), hour, minute, second);
}

int32_t SecondsOfDay(int hour, int minute, int second) {
  // Unsigned arithmetic makes out-of-range inputs wrap modulo 2^32 rather than overflow a signed
  // int.
  return static_cast<int32_t>(static_cast<uint32_t>(hour) * 3600u +
                              static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(second));
}

void SplitSeconds(int32_t seconds, int& hour, int& minute, int& second) {
  hour = seconds / 3600;
  minute = (seconds % 3600) / 60;
  second = seconds % 60;
}

TimeValue DateTimeToTimeValue(double date_time) {
  // nearbyint follows the current rounding mode. Under the default round-to-nearest, 1.4 s becomes
  // 1, 1.6 s becomes 2 and -1.6 s becomes -2.
  const double seconds = std::nearbyint((date_time - kEpochDateTime) * kSecondsPerDay);
  // A NaN gives 0, and results beyond the 32-bit range are clamped to its ends.
  if (std::isnan(seconds)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<TimeValue>::max()))
    return std::numeric_limits<TimeValue>::max();
  if (seconds <= static_cast<double>(std::numeric_limits<TimeValue>::min()))
    return std::numeric_limits<TimeValue>::min();
  return static_cast<TimeValue>(seconds);
}

double TimeValueToDateTime(TimeValue value) {
  return kEpochDateTime + static_cast<double>(value) / kSecondsPerDay;
}

namespace {

// The number written at the place of `marker` in `picture`, read from the
// same place of `digits`; -1 when the marker is absent or the digits are.
int NumberAtMarker(std::string_view digits, std::string_view picture, std::string_view marker) {
  // A marker's offset in the picture is used as an offset in the digits-only text. With
  // "yyyymmdd.log", "mm" sits at 4 and reads "12" from "20031231".
  const size_t at = picture.find(marker);
  if (at == std::string_view::npos || at + marker.size() > digits.size()) return -1;
  int value = 0;
  for (char c : digits.substr(at, marker.size())) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

DayNumber DayNumberFromName(std::string_view name, std::string_view picture) {
  char buffer[256];
  size_t length = 0;
  for (char c : name) {
    // Only digits are kept, capped at the buffer size, so separators in the name do not move the
    // fields.
    if (c >= '0' && c <= '9' && length < sizeof buffer) buffer[length++] = c;
  }
  const std::string_view digits(buffer, length);
  int year = NumberAtMarker(digits, picture, "yyyy");
  // "yy" is tried only when the picture has no "yyyy". A two-digit year reads as a year before
  // 1985, so the result is 0.
  if (picture.find("yyyy") == std::string_view::npos) year = NumberAtMarker(digits, picture, "yy");
  const int month = NumberAtMarker(digits, picture, "mm");
  const int day = NumberAtMarker(digits, picture, "dd");
  if (year < 0 || month < 0 || day < 0) return 0;
  return EncodeDayNumber(year, month, day);
}

int64_t DaysFromCivil(int64_t year, int month, int day) { return CivilDays(year, month, day); }

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  CivilDate(days, year, month, day);
}

int IsoWeekday(DayNumber day_number) {
  // 1984-12-31 (day 0) was a Monday.
  return static_cast<int>(day_number % 7) + 1;
}

}  // namespace qv
