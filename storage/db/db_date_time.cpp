/*
 * Converts between date-time numbers (days since 1899-12-30, with the fraction as the time of
 * day), their calendar parts, ISO text and fixed-position time tags. Each conversion passes
 * through a whole count of milliseconds, so rounding happens once and a negative count splits into
 * an earlier day plus a positive time of day. EncodeDateTime checks the ranges and DecodeDateTime
 * reverses it; the ISO and time tag functions build on these two.
 */
#include "storage/db/db_date_time.h"

#include <cmath>
#include <cstdio>

#include "text/number_text.h"
#include "text/time_value.h"

namespace qv {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// Subtracted from each day number so that 1899-12-30 is day 0.
const int64_t kZeroDay = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Integer conversion of a fixed-position field: leading blanks, an optional
// sign, then digits only.
bool FieldToInt(std::string_view text, size_t first, size_t count, int& value) {
  // A field starting past the end fails; one running past the end is cut short by substr.
  if (first >= text.size()) return false;
  return ParseNumberText(text.substr(first, count), value);
}

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view text, size_t& pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Milliseconds of a fraction ".f..." at `pos`, rounded; may carry to 1000.
bool FractionMs(std::string_view text, size_t& pos, int& ms) {
  ms = 0;
  if (pos == text.size()) return true;
  if (text[pos] != '.') return false;
  ++pos;
  // Scale starts at 100 so the first digit counts hundreds of milliseconds: ".1234" gives 123.4,
  // so 123, and ".9996" gives 999.6, so 1000. At least one digit and nothing after the digits is
  // required.
  double scale = 100, value = 0;
  const size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value += (text[pos] - '0') * scale;
    scale /= 10;
    ++pos;
  }
  ms = static_cast<int>(std::lround(value));
  return pos > start && pos == text.size();
}

// The date-time of a count of milliseconds since 1899-12-30: whole days plus
// the fraction of the day, the way a date and a time of day add up.
double FromTotalMs(int64_t total) {
  int64_t days = total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  // Integer % truncates toward zero, so -1 ms first gives days 0 and ms -1, and becomes day -1 at
  // 86399999 ms.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

// The ISO text through snprintf, for years beyond four digits (never
// stored, but printable).
size_t PrintIsoText(const TDateTimeParts& p, char (&buffer)[kIsoTextCapacity]) {
  int n = std::snprintf(buffer, kIsoTextCapacity, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month,
                        p.Day, p.Hour, p.Minute, p.Second);
  if (p.Millisecond != 0) {
    n += std::snprintf(buffer + n, kIsoTextCapacity - n, ".%03d", p.Millisecond);
  }
  return static_cast<size_t>(n);
}

}  // namespace

bool EncodeDateTime(const TDateTimeParts& p, double& date_time) {
  // Month is checked before DaysInMonth is called, so the short-circuit keeps its table index in
  // range.
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
      p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(p.Year, p.Month, p.Day) - kZeroDay;
  // For 13:05:07.250: ((13 * 60 + 5) * 60 + 7) * 1000 + 250 = 47107250 ms.
  const int64_t ms = ((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
  date_time = FromTotalMs(days * kMsPerDay + ms);
  return true;
}

TDateTimeParts DecodeDateTime(double date_time) {
  // Rounding to whole milliseconds first keeps a value a hair under a boundary from decoding as
  // 59.999 s.
  const int64_t total = std::llround(date_time * kMsPerDay);
  int64_t days = total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  TDateTimeParts p;
  CivilFromDays(days + kZeroDay, p.Year, p.Month, p.Day);
  p.Millisecond = static_cast<int>(ms % 1000);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Hour = static_cast<int>(ms / 3600000);
  return p;
}

std::string DateTimeToIsoText(double date_time) {
  char buffer[kIsoTextCapacity];
  return std::string(buffer, WriteIsoText(date_time, buffer));
}

size_t WriteIsoText(double date_time, char (&buffer)[kIsoTextCapacity]) {
  const TDateTimeParts p = DecodeDateTime(date_time);
  // The digit-by-digit path writes a four-digit year, so other years go through snprintf.
  if (p.Year < 0 || p.Year > 9999) return PrintIsoText(p, buffer);
  // Digit by digit: snprintf costs several times as much.
  char* out = buffer;
  // Writes from the right, zero-padded: 7 at width 2 gives "07".
  auto put = [&out](int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out += width;
  };
  // Each field with its width and the character that follows it.
  const struct {
    int value;
    int width;
    char after;
  } fields[] = {{p.Year, 4, '-'}, {p.Month, 2, '-'},  {p.Day, 2, ' '},
                {p.Hour, 2, ':'}, {p.Minute, 2, ':'}, {p.Second, 2, '\0'}};
  for (const auto& field : fields) {
    put(field.value, field.width);
    if (field.after != '\0') *out++ = field.after;
  }
  // Milliseconds appear only when nonzero: "2004-03-01 12:00:00" but "2004-03-01 12:00:00.250".
  if (p.Millisecond != 0) {
    *out++ = '.';
    put(p.Millisecond, 3);
  }
  return static_cast<size_t>(out - buffer);
}

bool IsoTextToDateTime(std::string_view text, double& date_time) {
  TDateTimeParts p;
  size_t pos = 0;
  if (!Digits(text, pos, 4, p.Year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, p.Month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, p.Day)) {
    return false;
  }
  int ms = 0;
  // A date alone is accepted and means midnight; otherwise a space or 'T' must precede the time.
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!Digits(text, pos, 2, p.Hour) || !Expect(text, pos, ':') ||
        !Digits(text, pos, 2, p.Minute) || !Expect(text, pos, ':') ||
        !Digits(text, pos, 2, p.Second) || !FractionMs(text, pos, ms)) {
      return false;
    }
  }
  // The fraction is added after encoding: rounded, it may reach 1000 ms.
  if (!EncodeDateTime(p, date_time)) return false;
  // Adding the rounded fraction to the encoded count lets ".9996" at 23:59:59 carry into 00:00:00
  // of the next day.
  date_time = FromTotalMs(std::llround(date_time * kMsPerDay) + ms);
  return true;
}

// Reads month, day, year, hour, minute and second at offsets 0, 3, 6, 11, 14 and 17 without
// checking the characters between them; any failure returns 0, the value of 1899-12-30 00:00:00.
double TimeTagToDateTime(std::string_view time_tag) {
  TDateTimeParts p;
  double result = 0;
  if (FieldToInt(time_tag, 0, 2, p.Month) && FieldToInt(time_tag, 3, 2, p.Day) &&
      FieldToInt(time_tag, 6, 4, p.Year) && FieldToInt(time_tag, 11, 2, p.Hour) &&
      FieldToInt(time_tag, 14, 2, p.Minute) && FieldToInt(time_tag, 17, 2, p.Second) &&
      EncodeDateTime(p, result)) {
    return result;
  }
  return 0;
}

}  // namespace qv
