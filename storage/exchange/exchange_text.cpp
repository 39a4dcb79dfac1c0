#include "storage/exchange/exchange_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

// Calendar date and time of seconds since 1970.
std::string CalendarText(int64_t seconds, const char* layout) {
  const int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  const int64_t of_day = seconds - days * kSecondsPerDay;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, layout, year, month, day, static_cast<int>(of_day / 3600),
                static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  return text;
}

}  // namespace

std::string OffsetText(int32_t offset) {
  const int32_t minutes = std::abs(offset) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string IsoTimeText(const TExchangeRecord& record) {
  return CalendarText(WallSeconds(record.LocalTime), "%04d-%02d-%02dT%02d:%02d:%02d") +
         OffsetText(record.UtcOffset);
}

std::string IsoUtcTimeText(const TExchangeRecord& record) {
  return CalendarText(record.UtcSeconds(), "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::string NumberText(const TExchangeRecord& record) {
  std::string_view value = record.Value;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  bool plain = !value.empty();
  for (const char c : value) plain = plain && (c == '-' || c == '.' || (c >= '0' && c <= '9'));
  if (plain && value.front() != '.' && value.back() != '.') return std::string(value);
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, record.Number.value_or(0));
  return std::string(text, result.ptr);
}

size_t ForbiddenCharAt(std::string_view text, std::string_view forbidden) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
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
