/*
 * Writes the texts every exchange format shares. Local and UTC times are built digit by digit from
 * calendar seconds, and offsets as "+hh:mm". Reading numbers are written as received when plain,
 * and the position and naming of forbidden characters support the formats' messages.
 */
#include "storage/exchange/exchange_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

// Writes `value` in `width` digits at `out`; returns the place after them.
char* PutDigits(char* out, int value, int width) {
  // Digits are written from the right and any higher ones are dropped: 2025 at width 2 gives "25".
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// "yyyy-mm-ddThh:mm:ss" of seconds since 1970, digit by digit: this runs
// for every record.
std::string CalendarText(int64_t seconds) {
  // Floor division, so seconds before 1970 still get a time of day from 0 to 86399.
  const int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  const int64_t of_day = seconds - days * kSecondsPerDay;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  // A year outside 0 to 9999 is written as "0000" to keep exactly four digits.
  if (year < 0 || year > 9999) year = 0;
  // Exactly 19 characters with no terminator; the string is built from the array's size.
  char text[19];
  char* out = PutDigits(text, year, 4);
  *out++ = '-';
  out = PutDigits(out, month, 2);
  *out++ = '-';
  out = PutDigits(out, day, 2);
  *out++ = 'T';
  out = PutDigits(out, static_cast<int>(of_day / 3600), 2);
  *out++ = ':';
  out = PutDigits(out, static_cast<int>(of_day / 60 % 60), 2);
  *out++ = ':';
  PutDigits(out, static_cast<int>(of_day % 60), 2);
  return std::string(text, sizeof text);
}

}  // namespace

std::string OffsetText(int32_t offset) {
  // Seconds beyond whole minutes are dropped: -18000 gives 300 minutes and "-05:00".
  const int32_t minutes = std::abs(offset) / 60;
  char text[6];
  text[0] = offset < 0 ? '-' : '+';
  // Hours are kept to two digits by the modulo.
  PutDigits(text + 1, minutes / 60 % 100, 2);
  text[3] = ':';
  PutDigits(text + 4, minutes % 60, 2);
  return std::string(text, sizeof text);
}

std::string IsoTimeText(const TExchangeRecord& record) {
  // The local wall time is written unchanged next to its offset, not converted to UTC.
  return CalendarText(WallSeconds(record.LocalTime)) + OffsetText(record.UtcOffset);
}

std::string IsoUtcTimeText(const TExchangeRecord& record) {
  return CalendarText(record.UtcSeconds()) + "Z";
}

std::string NumberText(const TExchangeRecord& record) {
  std::string_view value = record.Value;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  bool plain = !value.empty();
  for (const char c : value) plain = plain && (c == '-' || c == '.' || (c >= '0' && c <= '9'));
  // A plain decimal keeps its exact digits: " +12.50 " gives "12.50". ".5", "5." and "1e3" are not
  // plain and are rewritten from Number as "0.5", "5" and "1000".
  if (plain && value.front() != '.' && value.back() != '.') return std::string(value);
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, record.Number.value_or(0));
  return std::string(text, result.ptr);
}

size_t ForbiddenCharAt(std::string_view text, std::string_view forbidden) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Control characters and DEL are always forbidden in addition to the given list; bytes of 0x80
    // and above pass unless listed.
    if (c < 0x20 || c == 0x7F || forbidden.find(text[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

std::string CharName(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  if (code < 0x20 || code == 0x7F) return "code " + std::to_string(code);
  return std::string("'") + c + "'";
}

}  // namespace qv
