#include "text/fixed_text.h"

#include <cmath>
#include <cstdint>

namespace qv {

namespace {

constexpr int kMaxShortDecimals = 6;
constexpr uint64_t kPowersOfTen[kMaxShortDecimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Below 2^53 every whole number is a double; a scaled value past it takes
// the general path.
constexpr double kLargestScaled = 9007199254740992.0;

// The value times 10^precision rounded to a whole number, when that is
// exact and not a tie: a float has 24 significant bits and 10^6 needs 20
// more, so the product of a float is a double without rounding, and its
// fraction tells the rounding of the decimal text. Ties (a fraction of
// exactly one half) are left to std::to_chars.
bool ScaledWhole(double magnitude, int precision, uint64_t& whole) {
  if (precision < 0 || precision > kMaxShortDecimals) return false;
  if (!(magnitude < kLargestScaled) ||
      static_cast<double>(static_cast<float>(magnitude)) != magnitude)
    return false;
  const double scaled = magnitude * static_cast<double>(kPowersOfTen[precision]);
  if (!(scaled < kLargestScaled)) return false;
  const double floor = std::floor(scaled);
  const double fraction = scaled - floor;
  if (fraction == 0.5) return false;
  whole = static_cast<uint64_t>(floor) + (fraction > 0.5 ? 1 : 0);
  return true;
}

}  // namespace

std::to_chars_result FixedText(char* first, char* last, double value, int precision) {
  uint64_t whole = 0;
  if (!std::isfinite(value) || !ScaledWhole(std::fabs(value), precision, whole))
    return std::to_chars(first, last, value, std::chars_format::fixed, precision);
  const uint64_t unit = kPowersOfTen[precision];
  char* out = first;
  if (std::signbit(value)) {
    if (out == last) return {last, std::errc::value_too_large};
    *out++ = '-';
  }
  auto integer = std::to_chars(out, last, whole / unit);
  if (integer.ec != std::errc() || precision == 0) return integer;
  out = integer.ptr;
  if (last - out < precision + 1) return {last, std::errc::value_too_large};
  *out++ = '.';
  uint64_t fraction = whole % unit;
  for (int i = precision - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return {out + precision, std::errc()};
}

}  // namespace qv
