#include "storage/db/reading_params.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool LooksLikeNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0, dots = 0;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    text[i] == '.' ? ++dots : ++digits;
  }
  if (digits == 0 || dots > 1) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

bool ValueToFloat(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!(IsDigit(first) || first == '.')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string StoredTextValue(const std::string& value) {
  if (SameText(value, "NO")) return "0";
  if (SameText(value, "YES")) return "1";
  return value;
}

DbValue IntegerOrNull(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return DbValue::Null(DbType::kInteger);
  }
  return DbValue::Integer(value);
}

DbValue CharParam(char c, bool key) {
  if (c != 0) return DbValue::Text(std::string(1, c));
  return key ? DbValue::Text("") : DbValue::Null(DbType::kText);
}

std::string Message619(const std::string& table, const std::string& station,
                       const std::string& sensor, const std::string& time_tag,
                       const std::string& value, const std::string& reason) {
  return FormatText(
      "Error 619: Unable to insert/update %p data value: \"%p.%p\" for %p is %p\r\n%p", table,
      station, sensor, time_tag, value, reason);
}

}  // namespace qv
