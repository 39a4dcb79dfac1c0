// A number in fixed notation with a given count of decimals, exactly as
// std::to_chars(first, last, value, std::chars_format::fixed, precision)
// writes it. Stored readings are floats and are printed with few decimals
// in every message about them, so such values take a short integer path;
// any other value goes to std::to_chars.
#ifndef QV_TEXT_FIXED_TEXT_H_
#define QV_TEXT_FIXED_TEXT_H_

#include <charconv>

namespace qv {

// Writes `value` into [first, last); the end of the text, or ec set (and
// nothing promised about the range) when it does not fit.
std::to_chars_result FixedText(char* first, char* last, double value, int precision);

}  // namespace qv

#endif  // QV_TEXT_FIXED_TEXT_H_
