/*
 * Converts one VARIANT into a requested type in two steps: FromVariant first reduces the source to
 * a Scalar (a number, a Boolean or a text), and Convert then builds the target from that scalar.
 * ConvertVariant handles VT_VARIANT copies and refuses array or by-reference types before Convert
 * runs. Helper functions parse texts as decimal numbers, Booleans or dates, and format numbers and
 * dates as text. Integer targets go through ToIntegerType, which checks a per-type range table and
 * rounds half to even. On any failure the result holds a VT_I4 failure value next to the returned
 * HRESULT.
 */
#include "serving/com/convert_variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "text/number_text.h"
#include "text/text_helpers.h"
#include "text/time_value.h"
#include "text/trim_text.h"

namespace qv::com {
namespace {

// Days from 0100-01-01 and 9999-12-31 to 1899-12-30: the range of VT_DATE.
constexpr double kMinDate = -657434.0;
// ToText and Convert refuse VT_DATE values outside [kMinDate, kMaxDate]. These checks also refuse
// NaN, because every comparison with NaN is false.
constexpr double kMaxDate = 2958465.99999;
// Days from 1970-01-01 (the civil-day origin) to 1899-12-30.
constexpr int64_t kDateOrigin = -25569;

// A value on its way between types: a number, a Boolean or a text.
struct Scalar {
  enum Kind { kNumber, kBool, kText } kind = kNumber;
  double number = 0;
  int64_t whole = 0;  // exact value of 64-bit integers, which doubles round
  // True only when whole holds the value. Whole sets it, and so does VT_UI8 up to INT64 max.
  // Parsed texts and floating sources leave it false, so the integer conversions round number
  // instead.
  bool exact = false;
  std::string text;
};

// A decimal number filling the whole text (blanks and tabs around it
// forgiven), or nothing.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  if (!ParseNumberText(TrimSpacesTabs(text), value)) return std::nullopt;
  return value;
}

// Reads "a<sep>b[<sep>c]" of unsigned numbers; returns how many were read.
int ReadFields(std::string_view s, char sep, int out[3]) {
  int n = 0;
  size_t pos = 0;
  // Reads at most three fields. It returns -1 for a bad field, for a wrong separator and for a
  // trailing separator.
  while (n < 3) {
    size_t end = pos;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // A field fails if it is empty, as with a doubled, leading or trailing separator, or if it has
    // more than five digits. The five-digit cap keeps atoi within int range.
    if (end == pos || end - pos > 5) return -1;
    out[n++] = std::atoi(std::string(s.substr(pos, end - pos)).c_str());
    // Text that ends right after a field returns the count read so far, so "6:00" gives 2.
    if (end == s.size()) return n;
    if (s[end] != sep) return -1;
    pos = end + 1;
  }
  // This line is reached only when a separator follows the third field, so a fourth field makes
  // the whole text fail.
  return -1;
}

// Hours and minutes are required and seconds are optional. For example, "06:00:00" gives 21600 /
// 86400 = 0.25 of a day. A lone number reads as one field and fails.
std::optional<double> ParseTime(std::string_view s) {
  int t[3] = {0, 0, 0};
  const int n = ReadFields(s, ':', t);
  if (n < 2 || t[0] > 23 || t[1] > 59 || t[2] > 59) return std::nullopt;
  return (t[0] * 3600 + t[1] * 60 + t[2]) / 86400.0;
}

// Splits the text at its first blank into a day part and a time part. With no blank but a colon,
// the whole text is a time on day 0.
std::optional<double> ParseDate(std::string_view text) {
  std::string_view s = TrimSpacesTabs(text);
  const size_t blank = s.find(' ');
  std::string_view day_part = s.substr(0, blank);
  double fraction = 0;
  if (blank != std::string_view::npos) {
    auto time = ParseTime(TrimSpacesTabs(s.substr(blank + 1)));
    if (!time) return std::nullopt;
    fraction = *time;
  } else if (day_part.find(':') != std::string_view::npos) {
    return ParseTime(day_part);
  }
  int f[3];
  int year, month, day;
  // Slashes mean month/day/year and hyphens mean year-month-day. Anything else fails, including a
  // lone number such as "12", which ReadFields reports as one field.
  if (ReadFields(day_part, '/', f) == 3) {
    month = f[0], day = f[1], year = f[2];
  } else if (ReadFields(day_part, '-', f) == 3) {
    year = f[0], month = f[1], day = f[2];
  } else {
    return std::nullopt;
  }
  // Only the lower bound of the day is checked here. The round trip below refuses days past the
  // month's end, as the test's 2/30 case shows.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  int check_y, check_m, check_d;
  const int64_t days = DaysFromCivil(year, month, day);
  CivilFromDays(days, check_y, check_m, check_d);
  if (check_d != day) return std::nullopt;
  const double whole = static_cast<double>(days - kDateOrigin);
  // For negative dates the fraction is subtracted, so the time counts forward from the truncated
  // day. Day -1 at 06:00 becomes -1.25, which is the form FormatDate reads back.
  return whole >= 0 ? whole + fraction : whole - fraction;
}

std::string FormatDate(double date) {
  // Before 1899-12-30 the fraction still counts the time of day forward.
  const double day_part = std::trunc(date);
  int64_t day = static_cast<int64_t>(day_part);
  // fabs keeps the time positive for negative dates. So -1.25 reads as day -1 with 21600 seconds,
  // which is 06:00.
  int64_t seconds = std::llround(std::fabs(date - day_part) * 86400.0);
  // Rounding can reach a full day, for example from a fraction of 0.999999999. The full day
  // carries into the next day away from zero, so -1.999999999 prints as day -2 at 00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    day += date >= 0 ? 1 : -1;
  }
  int y, m, d;
  CivilFromDays(day + kDateOrigin, y, m, d);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", m, d, y,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

// %G chooses fixed or exponent form and drops trailing zeros, so 2.5 gives "2.5" and 1e20 gives
// "1E+20". The digits argument sets the number of significant digits.
std::string FormatDouble(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*G", digits, value);
  return text;
}

// Makes a non-exact kNumber. whole stays 0, so integer conversions must read number.
Scalar Number(double value) {
  Scalar s;
  s.number = value;
  return s;
}

Scalar Whole(int64_t value) {
  Scalar s = Number(static_cast<double>(value));
  s.whole = value;
  s.exact = true;
  return s;
}

// The source as a scalar; E_FAIL-free types only.
std::optional<Scalar> FromVariant(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
      return Whole(0);
    case VT_I1:
      return Whole(v.cVal);
    case VT_I2:
      return Whole(v.iVal);
    case VT_I4:
    case VT_INT:
      return Whole(v.lVal);
    case VT_I8:
      return Whole(v.llVal);
    case VT_UI1:
      return Whole(v.bVal);
    case VT_UI2:
      return Whole(v.uiVal);
    case VT_UI4:
    case VT_UINT:
      return Whole(v.ulVal);
    // A value above INT64 max keeps only its rounded double. ToText prints such values from the
    // source instead.
    case VT_UI8: {
      Scalar s = Number(static_cast<double>(v.ullVal));
      if (v.ullVal <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        s.whole = static_cast<int64_t>(v.ullVal);
        s.exact = true;
      }
      return s;
    }
    case VT_R4:
      return Number(v.fltVal);
    case VT_R8:
    // VT_DATE shares the double storage and becomes its day count.
    case VT_DATE:
      return Number(v.dblVal);
    case VT_CY:
      // Currency is a 64-bit count of ten-thousandths. The division gives up exactness, so
      // currency reaches the integer types by rounding.
      return Number(static_cast<double>(v.cyVal.int64) / 10000.0);
    case VT_BOOL: {
      // True counts as -1, so a VT_BOOL true converts to -1 as an integer.
      Scalar s = Whole(v.boolVal ? -1 : 0);
      s.kind = Scalar::kBool;
      return s;
    }
    case VT_BSTR: {
      Scalar s;
      s.kind = Scalar::kText;
      s.text = Narrow(v.bstrVal, SysStringLen(v.bstrVal));
      return s;
    }
    // VT_NULL, VT_ERROR, VT_DISPATCH, VT_UNKNOWN, VT_DECIMAL and the other unlisted types give no
    // scalar, and Convert then answers DISP_E_TYPEMISMATCH.
    default:
      return std::nullopt;
  }
}

// A numeric view of the scalar: texts parse as decimal numbers.
std::optional<Scalar> AsNumber(const Scalar& s) {
  // Non-text scalars, Booleans included, pass through unchanged and keep their exactness.
  if (s.kind != Scalar::kText) return s;
  auto n = ParseNumber(s.text);
  if (!n) return std::nullopt;
  return Number(*n);
}

// The integer of a numeric scalar rounded half to even, within [lo, hi].
HRESULT ToInteger(const Scalar& s, double lo, double hi, int64_t& out) {
  // Exact 64-bit values skip rounding, so large VT_I8 values keep every digit.
  if (s.exact) {
    if (static_cast<double>(s.whole) < lo || static_cast<double>(s.whole) > hi)
      return DISP_E_OVERFLOW;
    out = s.whole;
    return S_OK;
  }
  const double rounded = std::nearbyint(s.number);  // default mode: half to even
  // The test is written negated so that NaN, which fails every comparison, reports
  // DISP_E_OVERFLOW. For example, 2.5 becomes 2, 3.5 becomes 4, and 70000.4 becomes 70000, which
  // is too large for VT_I2.
  if (!(rounded >= lo && rounded <= hi)) return DISP_E_OVERFLOW;
  out = static_cast<int64_t>(rounded);
  return S_OK;
}

HRESULT ToUnsigned64(const Scalar& s, uint64_t& out) {
  if (s.exact) {
    if (s.whole < 0) return DISP_E_OVERFLOW;
    out = static_cast<uint64_t>(s.whole);
    return S_OK;
  }
  const double rounded = std::nearbyint(s.number);
  // The upper bound is 2^64, exclusive: the first value a uint64_t cannot hold. NaN fails here
  // too.
  if (!(rounded >= 0 && rounded < 18446744073709551616.0)) return DISP_E_OVERFLOW;
  out = static_cast<uint64_t>(rounded);
  return S_OK;
}

// VT_UI8 takes its own path because its upper bound lies beyond int64_t. A type missing from
// kRanges, such as VT_UNKNOWN, gives DISP_E_TYPEMISMATCH.
HRESULT ToIntegerType(const Scalar& n, VARTYPE type, VARIANT* r) {
  struct Range {
    VARTYPE type;
    double lo, hi;
  };
  static const Range kRanges[] = {
      {VT_I1, -128, 127},
      {VT_UI1, 0, 255},
      {VT_I2, -32768, 32767},
      {VT_UI2, 0, 65535},
      {VT_I4, -2147483648.0, 2147483647.0},
      {VT_INT, -2147483648.0, 2147483647.0},
      {VT_UI4, 0, 4294967295.0},
      {VT_UINT, 0, 4294967295.0},
      {VT_I8, -9223372036854775808.0, 9223372036854775807.0},
  };
  if (type == VT_UI8) {
    HRESULT hr = ToUnsigned64(n, r->ullVal);
    if (SUCCEEDED(hr)) r->vt = VT_UI8;
    return hr;
  }
  for (const Range& range : kRanges) {
    if (range.type != type) continue;
    int64_t value = 0;
    HRESULT hr = ToInteger(n, range.lo, range.hi, value);
    if (FAILED(hr)) return hr;
    // Zeroes all eight bytes of the union first, so writing a narrow member leaves no stale upper
    // bytes from an earlier value.
    r->llVal = 0;
    switch (type) {
      case VT_I1:
        r->cVal = static_cast<int8_t>(value);
        break;
      case VT_UI1:
        r->bVal = static_cast<uint8_t>(value);
        break;
      case VT_I2:
        r->iVal = static_cast<int16_t>(value);
        break;
      case VT_UI2:
        r->uiVal = static_cast<uint16_t>(value);
        break;
      case VT_I4:
      case VT_INT:
        r->lVal = static_cast<int32_t>(value);
        break;
      case VT_UI4:
      case VT_UINT:
        r->ulVal = static_cast<uint32_t>(value);
        break;
      default:
        r->llVal = value;
        break;
    }
    r->vt = type;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

// The text form is chosen by the source's type, not by the scalar's kind. That is how VT_R4 gets 7
// significant digits, VT_R8 and VT_CY get 15, and VT_DATE gets a formatted date.
HRESULT ToText(const VARIANT& source, const Scalar& s, VARIANT* r) {
  std::string text;
  switch (source.vt) {
    case VT_BSTR:
      text = s.text;
      break;
    case VT_EMPTY:
      break;
    case VT_BOOL:
      text = s.whole ? "True" : "False";
      break;
    case VT_R4:
      text = FormatDouble(s.number, 7);
      break;
    case VT_R8:
    case VT_CY:
      text = FormatDouble(s.number, 15);
      break;
    case VT_DATE:
      if (!(s.number >= kMinDate && s.number <= kMaxDate)) return DISP_E_OVERFLOW;
      text = FormatDate(s.number);
      break;
    case VT_UI8:
      // Read from the source, since values above INT64 max are not exact in the scalar.
      text = std::to_string(source.ullVal);
      break;
    default:
      // The remaining integer types print their exact whole value.
      text = std::to_string(s.whole);
      break;
  }
  return SetVariantText(r, text) ? S_OK : E_OUTOFMEMORY;
}

// "True" and "False" match in any case, as the test's "false" shows. Otherwise any nonzero number
// is true, so "2" is true and "yes" fails.
std::optional<bool> TextToBool(const std::string& text) {
  const std::string_view t = TrimSpacesTabs(text);
  if (SameText(t, "True")) return true;
  if (SameText(t, "False")) return false;
  auto n = ParseNumber(t);
  if (!n) return std::nullopt;
  return *n != 0;
}

HRESULT Convert(const VARIANT& source, VARTYPE requested, VARIANT* r) {
  // The source is ignored for these targets, even a source that FromVariant would refuse.
  if (requested == VT_EMPTY || requested == VT_NULL) {
    r->vt = requested;
    return S_OK;
  }
  if (requested == VT_ERROR) {
    if (source.vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
    r->vt = VT_ERROR;
    r->scode = source.scode;
    return S_OK;
  }
  auto scalar = FromVariant(source);
  if (!scalar) return DISP_E_TYPEMISMATCH;
  if (requested == VT_BSTR) return ToText(source, *scalar, r);
  if (requested == VT_BOOL) {
    std::optional<bool> b;
    // Texts go through TextToBool. Numbers are true when nonzero, including -1 from a Boolean.
    if (scalar->kind == Scalar::kText)
      b = TextToBool(scalar->text);
    else
      b = scalar->number != 0;
    if (!b) return DISP_E_TYPEMISMATCH;
    r->vt = VT_BOOL;
    r->boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  std::optional<Scalar> n;
  // A text becomes a date only through ParseDate, so "12" is refused as a date even though it
  // parses as a number. Non-text sources become days by value.
  if (requested == VT_DATE && scalar->kind == Scalar::kText) {
    auto date = ParseDate(scalar->text);
    if (date) n = Number(*date);
  } else {
    n = AsNumber(*scalar);
  }
  if (!n) return DISP_E_TYPEMISMATCH;
  switch (requested) {
    case VT_R4:
      if (std::fabs(n->number) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      r->vt = VT_R4;
      r->fltVal = static_cast<float>(n->number);
      return S_OK;
    case VT_R8:
      r->vt = VT_R8;
      r->dblVal = n->number;
      return S_OK;
    case VT_DATE:
      if (!(n->number >= kMinDate && n->number <= kMaxDate)) return DISP_E_OVERFLOW;
      r->vt = VT_DATE;
      r->date = n->number;
      return S_OK;
    case VT_CY: {
      // The value is scaled to ten-thousandths and rounded half to even: 1.23456 becomes 12345.6,
      // then 12346, which reads back as 1.2346. The 9.2e18 bound stays below INT64 max, so the
      // cast cannot overflow.
      const double scaled = std::nearbyint(n->number * 10000.0);
      if (!(std::fabs(scaled) < 9.2e18)) return DISP_E_OVERFLOW;
      r->vt = VT_CY;
      r->cyVal.int64 = static_cast<int64_t>(scaled);
      return S_OK;
    }
    default:
      return ToIntegerType(*n, requested, r);
  }
}

}  // namespace

HRESULT ConvertVariant(const VARIANT& source, VARTYPE requested, VARIANT* result) {
  // Clearing first releases whatever the result held, such as an earlier BSTR, so a reused result
  // leaks nothing.
  VariantClear(result);
  HRESULT hr;
  if (requested == VT_VARIANT) {
    hr = VariantCopy(result, &source);
  } else if (source.vt & (VT_ARRAY | VT_BYREF) || requested & (VT_ARRAY | VT_BYREF)) {
    hr = DISP_E_TYPEMISMATCH;
  } else {
    hr = Convert(source, requested, result);
  }
  // Every failure path ends with the same VT_I4 failure value, whatever partial content Convert
  // left behind.
  if (FAILED(hr)) {
    VariantClear(result);
    SetVariantI4(result, kConversionFailedValue);
  }
  return hr;
}

bool VariantToText(const VARIANT& value, std::string& text) {
  // Cleared first, so a failed conversion leaves the text empty. The TVariant's content is gone
  // once it leaves scope, as the allocation test checks.
  text.clear();
  TVariant converted;
  if (FAILED(ConvertVariant(value, VT_BSTR, converted.get()))) return false;
  text = Narrow(converted.get()->bstrVal, SysStringLen(converted.get()->bstrVal));
  return true;
}

}  // namespace qv::com
