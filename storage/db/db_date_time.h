// Calendar date-times of the database layer.
//
// A date-time counts days since 1899-12-30 as a double, the fraction being
// the time of day. The database layer keeps date-times to the millisecond:
// every conversion here rounds to the nearest millisecond, so a date-time
// made from a time value (whole seconds) converts back without loss.
#ifndef QV_STORAGE_DB_DB_DATE_TIME_H_
#define QV_STORAGE_DB_DB_DATE_TIME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The parts of a date-time; `Millisecond` is 0..999.
struct TDateTimeParts {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The date-time of valid calendar parts (year 1..9999, month 1..12, a day of
// that month, hour 0..23, minute and second 0..59, millisecond 0..999).
// Returns false, leaving `date_time` alone, for anything else.
bool EncodeDateTime(const TDateTimeParts& parts, double& date_time);

// The calendar parts of a date-time, rounded to the millisecond. Negative
// date-times count backwards from 1899-12-30 like any other day count.
TDateTimeParts DecodeDateTime(double date_time);

// "YYYY-MM-DD HH:MM:SS", with ".mmm" added when the milliseconds are not 0.
// Texts of equal-length years sort as their date-times do.
std::string DateTimeToIsoText(double date_time);

// The same text written into `buffer`, without allocating; returns its
// length. For binding date-times, which every reading does several times.
inline constexpr size_t kIsoTextCapacity = 64;
size_t WriteIsoText(double date_time, char (&buffer)[kIsoTextCapacity]);

// Reads "YYYY-MM-DD HH:MM:SS[.f...]" (a "T" may stand for the blank; the
// time may be missing); extra fraction digits are rounded to milliseconds.
// Returns false for any other text.
bool IsoTextToDateTime(std::string_view text, double& date_time);

// A time tag text "mm/dd/yyyy hh:mi:ss" turned into a date-time by character
// positions, whatever the separators; 0 (1899-12-30) when a part is not a
// number or the parts do not make a valid date-time.
double TimeTagToDateTime(std::string_view time_tag);

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_DATE_TIME_H_
