// The formatter of the directive language.
//
// Each directive that prints a value consumes the next format value; an
// upper-case directive letter puts a comma before the field when the output
// is not empty. Messages use "%p" for texts and "%j" for time values.
//
// Example:
//   std::string line = FormatText("%j%P.%p%P", time_tag, station, sensor, value);
#ifndef QV_TEXT_FORMATTER_H_
#define QV_TEXT_FORMATTER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// One value handed to the formatter. Strings are viewed, not copied: the
// value must not outlive the text it was made from (a call's arguments do).
class TFormatValue {
 public:
  enum class Kind { kNone, kInteger, kBool, kChar, kFloat, kString };

  TFormatValue() = default;
  TFormatValue(int v) : kind_(Kind::kInteger), int_(v) {}
  TFormatValue(long v) : kind_(Kind::kInteger), int_(v) {}
  TFormatValue(long long v) : kind_(Kind::kInteger), int_(v) {}
  TFormatValue(unsigned v) : kind_(Kind::kInteger), int_(v) {}
  TFormatValue(unsigned long v) : kind_(Kind::kInteger), int_(static_cast<int64_t>(v)) {}
  TFormatValue(unsigned short v) : kind_(Kind::kInteger), int_(v) {}
  TFormatValue(short v) : kind_(Kind::kInteger), int_(v) {}
  TFormatValue(bool v) : kind_(Kind::kBool), int_(v ? 1 : 0) {}
  TFormatValue(char v) : kind_(Kind::kChar), int_(static_cast<unsigned char>(v)) {}
  TFormatValue(float v) : kind_(Kind::kFloat), float_(v) {}
  TFormatValue(double v) : kind_(Kind::kFloat), float_(v) {}
  TFormatValue(long double v) : kind_(Kind::kFloat), float_(static_cast<double>(v)) {}
  TFormatValue(const char* v) : kind_(Kind::kString), text_(v ? v : "") {}
  TFormatValue(std::string_view v) : kind_(Kind::kString), text_(v) {}
  TFormatValue(const std::string& v) : kind_(Kind::kString), text_(v) {}

  Kind kind() const { return kind_; }
  // Integer view: integers, Booleans and characters as they are, floats
  // truncated toward zero, anything else 0.
  int64_t AsInteger() const;
  // Float view: floats and integers; anything else is not a number.
  double AsFloat() const;
  // String view: strings; anything else is the empty string.
  std::string_view AsString() const { return kind_ == Kind::kString ? text_ : std::string_view(); }

 private:
  Kind kind_ = Kind::kNone;
  int64_t int_ = 0;
  double float_ = 0;
  std::string_view text_;
};

// Appends the formatted text to `output` and returns `output`.
std::string& AppendFormatList(std::string& output, std::string_view tmpl,
                              std::span<const TFormatValue> values);

// The formatted text of `tmpl` with `values`.
std::string FormatTextList(std::string_view tmpl, std::span<const TFormatValue> values);

template <typename... Values>
std::string& AppendFormat(std::string& output, std::string_view tmpl, const Values&... values) {
  const std::array<TFormatValue, sizeof...(Values)> list{TFormatValue(values)...};
  return AppendFormatList(output, tmpl, list);
}

template <typename... Values>
std::string FormatText(std::string_view tmpl, const Values&... values) {
  const std::array<TFormatValue, sizeof...(Values)> list{TFormatValue(values)...};
  return FormatTextList(tmpl, list);
}

}  // namespace qv

#endif  // QV_TEXT_FORMATTER_H_
