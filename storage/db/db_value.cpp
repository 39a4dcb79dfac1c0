/*
 * Builds typed values through the factories, each of which clears null_ except Null, and converts
 * between kinds on read; the text parsers wrap std::from_chars over the whole text, and
 * DoubleToText uses std::to_chars' shortest round-trip form.
 */
#include "storage/db/db_value.h"

#include <charconv>
#include <cmath>

#include "storage/db/db_date_time.h"

namespace qv {

// Leaves type_ at its default, kText.
TDbValue TDbValue::Text(std::string_view text) {
  TDbValue v;
  v.null_ = false;
  v.text_ = text;
  return v;
}

TDbValue TDbValue::Float(double value) {
  TDbValue v;
  v.type_ = TDbType::kFloat;
  v.null_ = false;
  v.number_ = value;
  return v;
}

TDbValue TDbValue::Integer(int64_t value) {
  TDbValue v;
  v.type_ = TDbType::kInteger;
  v.null_ = false;
  v.integer_ = value;
  return v;
}

TDbValue TDbValue::DateTime(double date_time) {
  TDbValue v;
  v.type_ = TDbType::kDateTime;
  v.null_ = false;
  v.number_ = date_time;
  return v;
}

TDbValue TDbValue::Null(TDbType type) {
  TDbValue v;
  v.type_ = type;
  return v;
}

std::string TDbValue::AsText() const {
  if (null_) return {};
  switch (type_) {
    case TDbType::kText:
      return text_;
    case TDbType::kFloat:
      return DoubleToText(number_);
    case TDbType::kInteger:
      return std::to_string(integer_);
    case TDbType::kDateTime:
      return DateTimeToIsoText(number_);
  }
  return {};
}

double TDbValue::AsFloat() const {
  if (null_) return 0;
  switch (type_) {
    case TDbType::kText: {
      double value = 0;
      return TextToDouble(text_, value) ? value : 0;
    }
    case TDbType::kInteger:
      return static_cast<double>(integer_);
    case TDbType::kFloat:
    case TDbType::kDateTime:
      return number_;
  }
  return 0;
}

int64_t TDbValue::AsInteger() const {
  if (null_) return 0;
  if (type_ == TDbType::kInteger) return integer_;
  if (type_ == TDbType::kText) {
    int64_t value = 0;
    // Text that is not a whole integer, such as "12.5", falls through to AsFloat and truncates to
    // 12.
    if (TextToInt64(text_, value)) return value;
  }
  const double value = AsFloat();
  // NaN, infinities and magnitudes near or past the int64 limit (about 9.22e18) give 0 instead of
  // an out-of-range cast; others truncate toward zero, so -3.75 gives -3.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  return static_cast<int64_t>(value);
}

double TDbValue::AsDateTime() const {
  if (null_) return 0;
  if (type_ == TDbType::kText) {
    double value = 0;
    return IsoTextToDateTime(text_, value) ? value : 0;
  }
  return AsFloat();
}

bool TDbValue::operator==(const TDbValue& other) const {
  // A typed null equals only a null of the same type, never an empty text.
  if (type_ != other.type_ || null_ != other.null_) return false;
  if (null_) return true;
  switch (type_) {
    case TDbType::kText:
      return text_ == other.text_;
    case TDbType::kInteger:
      return integer_ == other.integer_;
    case TDbType::kFloat:
    case TDbType::kDateTime:
      return number_ == other.number_;
  }
  return false;
}

bool TextToDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  // std::from_chars rejects a leading '+', so it is skipped here; a lone "+" then leaves nothing
  // to parse and fails.
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  // end must reach the end of the text, so "1.5 " and "1,5" fail; an out-of-range value fails
  // through ec.
  return ec == std::errc() && end == text.data() + text.size();
}

bool TextToInt64(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string DoubleToText(double value) {
  char buffer[64];
  // 64 bytes hold the shortest form of any double.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace qv
