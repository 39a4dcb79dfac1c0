// The family's time representations.
//
// A time value counts seconds of local clock time since 1984-12-31 00:00:00
// (1985-01-01 00:00:00 is 86400). A day number counts days since 1984-12-31;
// day 0 means "no date". A time value is day number * 86400 + seconds of day.
// All arithmetic here is calendar arithmetic; "now" comes from the caller's
// environment (`TEnv::Now`), never from here.
#ifndef QV_TEXT_TIME_VALUE_H_
#define QV_TEXT_TIME_VALUE_H_

#include <cstdint>
#include <string_view>

namespace qv {

using TimeValue = int32_t;
using DayNumber = uint16_t;

inline constexpr int32_t kSecondsPerDay = 86400;

// Day number of a calendar date. Months above 12 carry into following years
// (month 13 is January of the next year); the day is not range-checked, so
// day 0 is the last day of the previous month. Returns 0 for years before 1985
// and for 0/0/0. The result is truncated to 16 bits.
DayNumber EncodeDayNumber(int year, int month, int day);

// Calendar date of a day number; day 0 is 1984-12-31.
void DecodeDayNumber(DayNumber day_number, int& year, int& month, int& day);

// EncodeDayNumber(year, month, day) * 86400 + SecondsOfDay(hour, minute, second).
TimeValue EncodeTimeValue(int year, int month, int day, int hour, int minute, int second);

// EncodeDayNumber for dates a day number can hold: false, `day_number`
// untouched, for a date after 2164-06-05 (day 65535) instead of wrapping.
bool TryEncodeDayNumber(int year, int month, int day, DayNumber& day_number);

// EncodeTimeValue for instants a time value can hold: false, `value`
// untouched, for an instant after 2053-01-18 03:14:07 (the largest time
// value) instead of wrapping. Dates before 1985 still give the seconds of
// the day, as EncodeTimeValue does.
bool TryEncodeTimeValue(int year, int month, int day, int hour, int minute, int second,
                        TimeValue& value);

// Calendar date and clock time of a time value; midnight is 00:00:00 of the
// new day. Values before 1984-12-31 decode to the proleptic calendar.
void DecodeTimeValue(TimeValue value, int& year, int& month, int& day, int& hour, int& minute,
                     int& second);

// hour * 3600 + minute * 60 + second, without range checks.
int32_t SecondsOfDay(int hour, int minute, int second);

// Splits seconds into hours (may exceed 23), minutes and seconds.
void SplitSeconds(int32_t seconds, int& hour, int& minute, int& second);

// The day number of a time value.
constexpr DayNumber DayNumberOf(TimeValue value) {
  return static_cast<DayNumber>(value / kSecondsPerDay);
}

// A platform date-time counts days since 1899-12-30 as a double.
// Rounds to the nearest second, ties to even.
TimeValue DateTimeToTimeValue(double date_time);
double TimeValueToDateTime(TimeValue value);

// Day number of the date written in a file name, read at the positions that
// "yyyy" (or "yy"), "mm" and "dd" take in the picture, after every non-digit
// of the name is removed. 0 when the digits are missing or do not convert.
DayNumber DayNumberFromName(std::string_view name, std::string_view picture);

// ISO weekday of a day number: Monday 1 ... Sunday 7.
int IsoWeekday(DayNumber day_number);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12), and
// back: the calendar arithmetic behind day numbers, for any date.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

}  // namespace qv

#endif  // QV_TEXT_TIME_VALUE_H_
