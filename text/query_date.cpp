/*
 * Reads a relative date expression and returns its time value. The text is split at its first '+',
 * or failing that its first '-', into a base part and an offset that is read as date and time
 * fields and negated for '-'. A base part that starts with a digit is an absolute date and time;
 * any other base part is a word from kWords applied to the base moment, which may also add to the
 * offset. Month, year, day, hour, minute and second sums are then combined: the month is brought
 * into 1..12 with a carry into the year, the day number is encoded, and hours, minutes and seconds
 * are added as seconds.
 */
#include "text/query_date.h"

#include <cstring>
#include <string>

#include "text/date_templates.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// Six numbers in written order: months/days/years hours:minutes:seconds.
struct DateTimeFields {
  // 64-bit fields so that sums of moment and offset do not overflow before they are clamped.
  int64_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
};

// A signed decimal number; anything else (or an overflow) counts as 0.
int64_t ToNumber(std::string_view token) {
  // A lone sign, any other character, or a value past 1000000000 all give 0: "12a" is 0, "-7" is
  // -7.
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
  if (i >= token.size()) return 0;
  int64_t v = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return 0;
    v = v * 10 + (token[i] - '0');
    if (v > 1000000000) return 0;
  }
  return negative ? -v : v;
}

// Reads the next number of `text` from `pos`: leading blanks are skipped and
// the number runs to one of `ends` (consumed) or the end of the text.
int64_t NextNumber(std::string_view text, size_t& pos, std::string_view ends) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const size_t start = pos;
  while (pos < text.size() && ends.find(text[pos]) == std::string_view::npos) ++pos;
  const int64_t v = ToNumber(text.substr(start, pos - start));
  // The end character is consumed so the next read starts after it.
  if (pos < text.size()) ++pos;
  return v;
}

DateTimeFields ParseFields(std::string_view text) {
  const TDateTemplates& t = CurrentDateTemplates();
  const char date_end[] = {t.DateSeparator, 0};
  const char time_end[] = {t.TimeSeparator, 0};
  DateTimeFields f;
  size_t pos = 0;
  // The date is read only when the text holds the date separator; otherwise reading starts at the
  // hour, so "0:90:0" gives hour 0 and minute 90.
  if (text.find(t.DateSeparator) != std::string_view::npos) {
    f.month = NextNumber(text, pos, date_end);
    f.day = NextNumber(text, pos, date_end);
    f.year = NextNumber(text, pos, " ");
  }
  if (pos < text.size()) f.hour = NextNumber(text, pos, time_end);
  if (pos < text.size()) f.minute = NextNumber(text, pos, time_end);
  if (pos < text.size()) f.second = NextNumber(text, pos, " ");
  return f;
}

// What a word does to the base moment: which of hour, day and month it
// resets, and the offset it adds.
struct WordRule {
  const char* word;
  bool hour_zero, day_one, month_one;
  int months, days, years, hours;
  int weekday_days;  // days added per ISO weekday of the base: -1, +1 or 0
  int fixed_week_days;
};

// Columns after the word: reset hour, reset day, reset month, then months, days, years and hours
// to add, days per weekday, and fixed days; "LAST WEEK" moves back by the base's weekday number
// and 7 more days, "NEXT WEEK" by the weekday number and then 7 days forward.
constexpr WordRule kWords[] = {
    {"NEXT YEAR", true, true, true, 0, 0, 1, 0, 0, 0},
    {"NEXT MONTH", true, true, false, 1, 0, 0, 0, 0, 0},
    {"NEXT WEEK", true, false, false, 0, 0, 0, 0, -1, 7},
    {"TOMORROW", true, false, false, 0, 1, 0, 0, 0, 0},
    {"NEXT HOUR", false, false, false, 0, 0, 0, 1, 0, 0},
    {"LAST 2 HOURS", false, false, false, 0, 0, 0, -2, 0, 0},
    {"LAST 3 HOURS", false, false, false, 0, 0, 0, -3, 0, 0},
    {"LAST 6 HOURS", false, false, false, 0, 0, 0, -6, 0, 0},
    {"LAST 12 HOURS", false, false, false, 0, 0, 0, -12, 0, 0},
    {"LAST HOUR", false, false, false, 0, 0, 0, -1, 0, 0},
    {"TODAY", true, false, false, 0, 0, 0, 0, 0, 0},
    {"YESTERDAY", true, false, false, 0, -1, 0, 0, 0, 0},
    {"LAST 2 DAYS", true, false, false, 0, -2, 0, 0, 0, 0},
    {"LAST 3 DAYS", true, false, false, 0, -3, 0, 0, 0, 0},
    {"LAST 5 DAYS", true, false, false, 0, -5, 0, 0, 0, 0},
    {"THIS WEEK", true, false, false, 0, 0, 0, 0, -1, 0},
    {"LAST WEEK", true, false, false, 0, 0, 0, 0, -1, -7},
    {"THIS MONTH", true, true, false, 0, 0, 0, 0, 0, 0},
    {"LAST MONTH", true, true, false, -1, 0, 0, 0, 0, 0},
    {"THIS YEAR", true, true, true, 0, 0, 0, 0, 0, 0},
    {"LAST YEAR", true, true, true, 0, 0, -1, 0, 0, 0},
};

int WeekdayOf(TimeValue value) {
  // Floor division, so moments before day 0 still fall on the right day: -1 gives day -1, ((-1 %
  // 7) + 7) % 7 is 6, and the result is 7.
  int64_t days = value / kSecondsPerDay;
  if (value % kSecondsPerDay < 0) --days;
  return static_cast<int>(((days % 7) + 7) % 7) + 1;  // day 0 was a Monday
}

// Applies a word to the base moment, adding its offset to `offset`.
DateTimeFields ApplyWord(std::string_view word, TimeValue base, DateTimeFields& offset) {
  int y, mo, d, h, mi, s;
  DecodeTimeValue(base, y, mo, d, h, mi, s);
  DateTimeFields moment{mo, d, y, h, mi, s};
  const std::string upper = UpperCase(word);
  // "NOW" and an empty word keep the base moment to the second; every other word, known or not,
  // clears minutes and seconds first.
  if (upper == "NOW" || upper.empty()) return moment;
  moment.minute = 0;
  moment.second = 0;
  for (const WordRule& rule : kWords) {
    if (upper != rule.word) continue;
    if (rule.hour_zero) moment.hour = 0;
    if (rule.day_one) moment.day = 1;
    if (rule.month_one) moment.month = 1;
    offset.month += rule.months;
    offset.year += rule.years;
    offset.hour += rule.hours;
    // For "THIS WEEK" on a base whose weekday is 3, this adds -3 days.
    offset.day += rule.days + rule.fixed_week_days + rule.weekday_days * WeekdayOf(base);
    break;
  }
  return moment;
}

}  // namespace

TimeValue QueryDate(std::string_view text, TimeValue base) {
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  text.remove_prefix(first);

  // A '+' is preferred, so a '-' is the offset sign only when the text has no '+'.
  size_t sign = text.find('+');
  if (sign == std::string_view::npos) sign = text.find('-');
  DateTimeFields offset;
  std::string_view base_part = text;
  if (sign != std::string_view::npos) {
    offset = ParseFields(text.substr(sign + 1));
    base_part = text.substr(0, sign);
    if (text[sign] == '-') {
      offset = {-offset.month, -offset.day,    -offset.year,
                -offset.hour,  -offset.minute, -offset.second};
    }
  }

  DateTimeFields moment;
  if (!base_part.empty() && base_part[0] >= '0' && base_part[0] <= '9') {
    moment = ParseFields(base_part);
  } else {
    while (!base_part.empty() && base_part.back() == ' ') base_part.remove_suffix(1);
    moment = ApplyWord(base_part, base, offset);
  }

  int64_t month = moment.month + offset.month;
  // Bring the month into 1..12, carrying whole years either way.
  int64_t carry = (month - 1) / 12;
  if ((month - 1) % 12 < 0) --carry;
  month -= carry * 12;
  const int64_t year = moment.year + offset.year + carry;
  // Year and day are clamped to plus or minus 1000000 before they narrow to int.
  const auto clamp_int = [](int64_t v) {
    return static_cast<int>(v > 1000000 ? 1000000 : (v < -1000000 ? -1000000 : v));
  };
  const DayNumber day_number =
      EncodeDayNumber(clamp_int(year), static_cast<int>(month), clamp_int(moment.day + offset.day));
  // Hour, minute and second sums are added as seconds without range checks: 08:00:00 plus minute
  // offset 90 adds 5400 seconds and ends at 09:30:00.
  const int64_t value = static_cast<int64_t>(day_number) * kSecondsPerDay +
                        (moment.hour + offset.hour) * 3600 + (moment.minute + offset.minute) * 60 +
                        moment.second + offset.second;
  // The sum is cut to its low 32 bits through unsigned casts before it becomes a TimeValue.
  return static_cast<TimeValue>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace qv
