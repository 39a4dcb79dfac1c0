/*
 * Turns a reading's time value into calendar seconds and its text into a number, and fills an
 * exchange record from a reading and its setups. WallSeconds does the calendar step, and
 * UtcSeconds subtracts the record's offset from its result. ReadingNumber gives MakeExchangeRecord
 * the Number of a value that is not text. MakeExchangeRecord leaves UtcOffset, Quality and Alarm
 * at their defaults.
 */
#include "storage/exchange/exchange_record.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qv {

namespace {

// Day number 0 (1984-12-31) in days since 1970-01-01.
const int64_t kDayZero = DaysFromCivil(1984, 12, 31);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int64_t WallSeconds(TimeValue time) {
  // Floor division, so a negative time still gets a time of day from 0 to 86399: time -1 gives
  // days -1 and seconds 86399, not days 0 and seconds -1.
  const int64_t days = time / kSecondsPerDay - (time % kSecondsPerDay < 0 ? 1 : 0);
  const int64_t seconds = time - days * kSecondsPerDay;
  return (kDayZero + days) * kSecondsPerDay + seconds;
}

// The offset is seconds east of UTC, so it is subtracted: 12:00 local at +7200 gives 10:00 UTC.
int64_t TExchangeRecord::UtcSeconds() const { return WallSeconds(LocalTime) - UtcOffset; }

// from_chars, not strtod: the program's locale may use another decimal
// separator. "nan" and "inf" are refused before it sees them.
std::optional<double> ReadingNumber(const std::string& value) {
  size_t begin = 0;
  size_t end = value.size();
  while (begin < end && IsBlank(value[begin])) ++begin;
  while (end > begin && IsBlank(value[end - 1])) --end;
  if (begin == end) return std::nullopt;
  for (size_t i = begin; i < end; ++i) {
    const char c = value[i];
    // Only digits, signs, "." and an exponent letter pass, so "nan", "inf" and "0x1A" are refused
    // before parsing.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  if (value[begin] == '+') ++begin;  // from_chars takes no plus sign
  double number = 0;
  const auto [stop, error] = std::from_chars(value.data() + begin, value.data() + end, number);
  // The whole trimmed text must be consumed: "12abc" stops early and is refused. An out-of-range
  // exponent such as "1e999" sets an error and is refused too.
  if (error != std::errc() || stop != value.data() + end || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

TExchangeRecord MakeExchangeRecord(const std::string& station, const std::string& sensor,
                                   const TExchangeStation& station_setup,
                                   const TExchangeSensor& sensor_setup, TimeValue local_time,
                                   const std::string& value, bool is_text,
                                   const std::string& source) {
  TExchangeRecord record;
  record.Station = station;
  record.Sensor = sensor;
  record.StationSetup = station_setup;
  record.SensorSetup = sensor_setup;
  record.LocalTime = local_time;
  record.Value = value;
  record.IsText = is_text;
  // A text value keeps Number empty even when its text would read as a number.
  if (!is_text) record.Number = ReadingNumber(value);
  record.Source = source;
  return record;
}

}  // namespace qv
