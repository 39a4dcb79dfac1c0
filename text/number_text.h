// Conversion of a whole number text to a float, shared by the scanner and
// the text helpers: leading blanks and a "+" are forgiven; trailing
// characters, a missing number, "inf" and "nan" are not.
#ifndef QV_TEXT_NUMBER_TEXT_H_
#define QV_TEXT_NUMBER_TEXT_H_

#include <charconv>
#include <string_view>

namespace qv {

template <typename Float>
bool ParseNumberText(std::string_view text, Float& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '+') ++i;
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
