// The number rule of the system: how a whole text reads as a number, shared
// by the scanner, the text helpers, the stores and the setup and automation
// conversions. Leading blanks and one sign are forgiven; trailing
// characters, a missing number, a second sign ("+-5"), "inf", "nan" and
// values beyond the type are not. The decimal point is always ".", whatever
// the process's locale says.
#ifndef QV_TEXT_NUMBER_TEXT_H_
#define QV_TEXT_NUMBER_TEXT_H_

#include <charconv>
#include <string_view>

namespace qv {

// The whole `text` as a number of type `Number` (an integer or a floating
// type); false, `value` unspecified, when the text is not one.
template <typename Number>
bool ParseNumberText(std::string_view text, Number& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && text[i] == '-') return false;
  }
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  if (first == last) return false;
  const char lead = (*first == '-' && first + 1 < last) ? first[1] : *first;
  if (!(lead >= '0' && lead <= '9') && lead != '.') return false;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

}  // namespace qv

#endif  // QV_TEXT_NUMBER_TEXT_H_
