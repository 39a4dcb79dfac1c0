/*
 * Converts one setup element into a text, integer, float or Boolean field. Texts are read as
 * numbers by ParseNumber, which trims them and parses through ParseNumberText so that "." is the
 * decimal point. Integers in ranges pass through RoundToInteger. Booleans count as 1 or 0, and the
 * null element fails every conversion. VariantToBool tries the words TRUE and FALSE before falling
 * back on the numeric reading.
 */
#include "setup/setup_variant.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "text/number_text.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

// A whole text as a number with "." as the decimal point whatever the
// locale; spaces around it are forgiven.
bool ParseNumber(std::string_view text, double& out) {
  double value = 0;
  // Trimming lets " 2.25 " read as 2.25. On failure `out` is not touched.
  if (!ParseNumberText(TrimSpaces(text), value)) return false;
  out = value;
  return true;
}

bool RoundToInteger(double value, int64_t low, int64_t high, int64_t& out) {
  // std::nearbyint uses the current rounding mode, which by default rounds to nearest with ties to
  // even: 2.5 gives 2 and 3.75 gives 4.
  double rounded = std::nearbyint(value);  // default rounding: half to even
  // The negated comparison also rejects NaN, since every comparison with NaN is false. The check
  // comes before the cast, because converting a double outside the int64_t range is undefined
  // behaviour.
  if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) return false;
  out = static_cast<int64_t>(rounded);
  return true;
}

}  // namespace

bool VariantToText(const TSetupVariant& v, std::string& out) {
  if (std::holds_alternative<std::monostate>(v)) return false;
  out = VariantDisplayText(v);
  return true;
}

bool VariantToInteger(const TSetupVariant& v, int64_t low, int64_t high, int64_t& out) {
  // A Boolean passes through the range check as 1 or 0, so true fails only where the range
  // excludes 1.
  if (const auto* b = std::get_if<bool>(&v)) return RoundToInteger(*b ? 1 : 0, low, high, out);
  if (const auto* i = std::get_if<int64_t>(&v)) {
    // Integers are compared directly rather than through double, so large values keep their exact
    // range check.
    if (*i < low || *i > high) return false;
    out = *i;
    return true;
  }
  if (const auto* d = std::get_if<double>(&v)) return RoundToInteger(*d, low, high, out);
  if (const auto* s = std::get_if<std::string>(&v)) {
    double value = 0;
    return ParseNumber(*s, value) && RoundToInteger(value, low, high, out);
  }
  return false;
}

bool VariantToFloat(const TSetupVariant& v, float& out) {
  double value = 0;
  if (const auto* b = std::get_if<bool>(&v)) {
    value = *b ? 1 : 0;
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    value = static_cast<double>(*i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    value = *d;
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    if (!ParseNumber(*s, value)) return false;
  } else {
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

bool VariantToBool(const TSetupVariant& v, bool& out) {
  if (const auto* b = std::get_if<bool>(&v)) {
    out = *b;
    return true;
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    // The words are checked first because "TRUE" and "FALSE" would not read as numbers.
    if (SameText(*s, "TRUE") || SameText(*s, "FALSE")) {
      out = SameText(*s, "TRUE");
      return true;
    }
  }
  float number = 0;
  // Any other text falls through to the numeric reading: "1" gives true, "0" gives false, and
  // "maybe" fails.
  if (std::holds_alternative<std::monostate>(v) || !VariantToFloat(v, number)) return false;
  out = number != 0;
  return true;
}

std::string VariantDisplayText(const TSetupVariant& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buffer[32];
    // The %.15g format gives up to 15 significant digits without trailing zeros, so 2.5 prints as
    // "2.5".
    std::snprintf(buffer, sizeof buffer, "%.15g", *d);
    return buffer;
  }
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::string();
}

}  // namespace qv
