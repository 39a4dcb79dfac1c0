// The scanner of the directive language.
//
// A template holds literals and directives "%[width][.precision]c". Each
// directive that stores something writes into the next scan target; the
// directive decides the value, the target's type only how it is held
// (numbers are converted, a text directive writes only into a string).
// An upper-case directive letter makes the field a member of a comma list:
// after it the scanner skips to and over the next comma.
//
// Example:
//   std::string station, sensor, value;
//   bool ok = ScanText("STN1.WL,12.5", "%s.%P%P", station, sensor, value);
#ifndef QV_TEXT_SCANNER_H_
#define QV_TEXT_SCANNER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// A reference to one variable that a directive writes. A `*` width or
// precision reads its number from the next target instead.
class TScanTarget {
 public:
  enum class Kind { kInt32, kUInt16, kFloat, kDouble, kChar, kBool, kString };

  TScanTarget(int32_t& v) : kind_(Kind::kInt32), ptr_(&v) {}
  TScanTarget(uint16_t& v) : kind_(Kind::kUInt16), ptr_(&v) {}
  TScanTarget(float& v) : kind_(Kind::kFloat), ptr_(&v) {}
  TScanTarget(double& v) : kind_(Kind::kDouble), ptr_(&v) {}
  TScanTarget(char& v) : kind_(Kind::kChar), ptr_(&v) {}
  TScanTarget(bool& v) : kind_(Kind::kBool), ptr_(&v) {}
  TScanTarget(std::string& v) : kind_(Kind::kString), ptr_(&v) {}

  Kind kind() const { return kind_; }
  void* ptr() const { return ptr_; }

 private:
  Kind kind_;
  void* ptr_;
};

// Scans `text` from the 1-based `position` (a value below 1 counts as 1)
// along `tmpl`. Every template item is tried, so one failed field does not
// stop the later ones. Returns true when no counted directive or literal
// failed (failures between "%[" and "%]" do not count). On return
// `position` is the 1-based index of the first character not consumed.
// Never reads past the end of `text`; texts of any length are accepted.
bool ScanAtList(std::string_view text, int& position, std::string_view tmpl,
                std::span<const TScanTarget> targets);

// ScanAtList from position 1.
bool ScanTextList(std::string_view text, std::string_view tmpl,
                  std::span<const TScanTarget> targets);

template <typename... Targets>
bool ScanAt(std::string_view text, int& position, std::string_view tmpl, Targets&... targets) {
  const std::array<TScanTarget, sizeof...(Targets)> list{TScanTarget(targets)...};
  return ScanAtList(text, position, tmpl, list);
}

template <typename... Targets>
bool ScanText(std::string_view text, std::string_view tmpl, Targets&... targets) {
  const std::array<TScanTarget, sizeof...(Targets)> list{TScanTarget(targets)...};
  return ScanTextList(text, tmpl, list);
}

// Whether the text at the 1-based `position` has the date and time layout
// of "%J" and names an instant past the largest time value: the case in
// which "%J" fails on a well-formed date (a reading to report, not junk).
bool DateTimeBeyondRange(std::string_view text, int position);

// Whether the text at the 1-based `position` has the date and time layout
// of "%J" and names its instant exactly: a month of 1 to 12, a day of that
// month, hours below 24, minutes and seconds below 60, within the range of a
// time value. "%J" carries a field past its range into the next one (month
// 13 is January of the next year); such a text is not exact.
bool DateTimeExact(std::string_view text, int position);

// The same for the date layout of "%D", within the range of a day number.
bool DateExact(std::string_view text, int position);

}  // namespace qv

#endif  // QV_TEXT_SCANNER_H_
