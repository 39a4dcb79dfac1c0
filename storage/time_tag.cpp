#include "storage/time_tag.h"

#include "text/date_templates.h"
#include "text/formatter.h"
#include "text/scanner.h"

namespace qv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of the `count` digits at `at`; -1 when one is not a digit.
int DigitsAt(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

struct TagParts {
  int month, day, year, hour, minute, second;
};

// Splits a tag of the exact "%j" layout; false for any other text.
bool SplitTag(std::string_view tag, TagParts& parts) {
  if (tag.size() != 19) return false;
  const TDateTemplates& templates = CurrentDateTemplates();
  if (tag[2] != templates.DateSeparator || tag[5] != templates.DateSeparator || tag[10] != ' ' ||
      tag[13] != templates.TimeSeparator || tag[16] != templates.TimeSeparator) {
    return false;
  }
  parts = {DigitsAt(tag, 0, 2),  DigitsAt(tag, 3, 2),  DigitsAt(tag, 6, 4),
           DigitsAt(tag, 11, 2), DigitsAt(tag, 14, 2), DigitsAt(tag, 17, 2)};
  return parts.month >= 0 && parts.day >= 0 && parts.year >= 0 && parts.hour >= 0 &&
         parts.minute >= 0 && parts.second >= 0;
}

// Whether day `day` (1 to 31) is in month `month` (1 to 12): February 29
// only in a leap year.
bool DayInMonth(int year, int month, int day) {
  constexpr int kLastDay[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kLastDay[month]) return false;
  return month != 2 || day < 29 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
}

// Whether the parts are those DecodeTimeValue gives for the time they
// encode: no day 30 of February, no hour 24, no date before the epoch's year.
bool InRange(const TagParts& parts) {
  return parts.year >= 1985 && parts.month >= 1 && parts.month <= 12 && parts.day >= 1 &&
         DayInMonth(parts.year, parts.month, parts.day) && parts.hour <= 23 && parts.minute <= 59 &&
         parts.second <= 59;
}

// A tag past the largest time value is refused, as "%J" refuses it.
bool EncodeTag(const TagParts& parts, TimeValue& time) {
  return TryEncodeTimeValue(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                            parts.second, time);
}

}  // namespace

bool ReadTimeTag(std::string_view tag, TimeValue& time) {
  TagParts parts;
  return SplitTag(tag, parts) && EncodeTag(parts, time);
}

bool ReadTimeTag(std::string_view tag, TimeValue& time, bool& exact) {
  TagParts parts;
  if (!SplitTag(tag, parts) || !EncodeTag(parts, time)) return false;
  exact = InRange(parts);
  return true;
}

bool ReadingTime(TEnv& env, std::string_view tag, TimeValue& time) {
  if (tag.empty()) {
    time = env.Now();
    return true;
  }
  TimeValue value = 0;
  if (!ReadTimeTag(tag, value) && !ScanText(tag, "%J", value)) return false;
  time = value;
  return true;
}

bool ReadingTimeOrRefuse(TEnv& env, std::string_view tag, std::string_view station,
                         std::string_view data, TimeValue& time, std::string& ErrorText) {
  if (ReadingTime(env, tag, time)) return true;
  ErrorText =
      FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"", station, data);
  return false;
}

void AppendTimeText(std::string& output, TimeValue time, std::string_view tag) {
  TagParts parts;
  if (SplitTag(tag, parts)) {
    TagParts decoded;
    DecodeTimeValue(time, decoded.year, decoded.month, decoded.day, decoded.hour, decoded.minute,
                    decoded.second);
    if (decoded.year == parts.year && decoded.month == parts.month && decoded.day == parts.day &&
        decoded.hour == parts.hour && decoded.minute == parts.minute &&
        decoded.second == parts.second) {
      output.append(tag);
      return;
    }
  }
  AppendFormat(output, "%j", time);
}

}  // namespace qv
