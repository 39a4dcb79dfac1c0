/*
 * Tests ConvertVariant and VariantToText, plus the BSTR, GUID-text and FILETIME helpers. The cases
 * cover text-to-type and type-to-text tables, refused types, copies, range limits and allocation
 * balance. Each table case builds a source, converts it into a TVariant, and either reads the
 * result back as a number with NumberOf or compares its text. Failures are checked both by HRESULT
 * and by the VT_I4 failure value left in the result. The FILETIME tests compare the local clock
 * with the UTC clock and pin one conversion under a UTC time zone.
 */
#include "serving/com/convert_variant.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "serving/com/file_time.h"
#include "serving/com/task_allocator.h"
#include "text/testing/comma_decimal_locale.h"

namespace qv::com {
namespace {

// Uses EXPECT_TRUE because ASSERT_* macros work only in functions returning void. A failed
// allocation marks the test failed but still returns the variant.
TVariant Text(const char* text) {
  TVariant v;
  EXPECT_TRUE(SetVariantText(v.get(), text));
  return v;
}

struct TextCase {
  const char* text;
  VARTYPE type;
  HRESULT hr;
  double expected;  // the converted value read back as a number
};

// Reads any numeric result back as a double. VT_BOOL gives its raw -1 or 0, and any other type
// gives NaN, so EXPECT_NEAR fails for it.
double NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return v.cVal;
    case VT_I2:
      return v.iVal;
    case VT_I4:
    case VT_INT:
      return v.lVal;
    case VT_I8:
      return static_cast<double>(v.llVal);
    case VT_UI1:
      return v.bVal;
    case VT_UI2:
      return v.uiVal;
    case VT_UI4:
    case VT_UINT:
      return v.ulVal;
    case VT_UI8:
      return static_cast<double>(v.ullVal);
    case VT_R4:
      return v.fltVal;
    case VT_R8:
    case VT_DATE:
      return v.dblVal;
    case VT_BOOL:
      return v.boolVal;
    case VT_CY:
      return static_cast<double>(v.cyVal.int64) / 10000.0;
    default:
      return NAN;
  }
}

TEST(ConvertVariant, TextToScalarTable) {
  // kConversionFailedValue as a double. A failed case leaves a VT_I4 holding it, which NumberOf
  // reads back.
  const double fail = -2147352571.0;
  const TextCase cases[] = {
      {"12", VT_I4, S_OK, 12},
      {" -3 ", VT_I2, S_OK, -3},
      {"2.5", VT_I4, S_OK, 2},  // half to even
      {"3.5", VT_I4, S_OK, 4},
      {"1.5e2", VT_I8, S_OK, 150},
      {"abc", VT_I4, DISP_E_TYPEMISMATCH, fail},
      {"", VT_I4, DISP_E_TYPEMISMATCH, fail},
      {"12abc", VT_I4, DISP_E_TYPEMISMATCH, fail},
      {"32768", VT_I2, DISP_E_OVERFLOW, fail},
      {"-32768", VT_I2, S_OK, -32768},
      {"-1", VT_UI4, DISP_E_OVERFLOW, fail},
      {"255", VT_UI1, S_OK, 255},
      {"-129", VT_I1, DISP_E_OVERFLOW, fail},
      {"4294967295", VT_UI4, S_OK, 4294967295.0},
      {"1e300", VT_R4, DISP_E_OVERFLOW, fail},
      {"0.25", VT_R4, S_OK, 0.25},
      {"-7.125", VT_R8, S_OK, -7.125},
      {"1.23456", VT_CY, S_OK, 1.2346},
      {"True", VT_BOOL, S_OK, -1},
      {"false", VT_BOOL, S_OK, 0},
      {"2", VT_BOOL, S_OK, -1},
      {"0", VT_BOOL, S_OK, 0},
      {"yes", VT_BOOL, DISP_E_TYPEMISMATCH, fail},
      {"12/31/1899", VT_DATE, S_OK, 1},
      {"1900-01-01 12:00", VT_DATE, S_OK, 2.5},
      {"06:00:00", VT_DATE, S_OK, 0.25},
      {"2/30/2024", VT_DATE, DISP_E_TYPEMISMATCH, fail},
      {"12", VT_DATE, DISP_E_TYPEMISMATCH, fail},
      {"nan", VT_R8, DISP_E_TYPEMISMATCH, fail},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " -> " + std::to_string(c.type));
    TVariant source = Text(c.text);
    TVariant result;
    EXPECT_EQ(ConvertVariant(*source, c.type, result.get()), c.hr);
    // A failure must leave VT_I4 rather than the requested type.
    EXPECT_EQ(result->vt, c.hr == S_OK ? c.type : VARTYPE{VT_I4});
    EXPECT_NEAR(NumberOf(*result), c.expected, 1e-9);
  }
}

// A client's text "2.5" converts the same under a locale whose decimal point
// is a comma (the program runs under the user's locale).
TEST(ConvertVariant, TextNumbersConvertTheSameInACommaLocale) {
  TCommaDecimalLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no German locale can be built here";
  // "+-5" checks that a doubled sign still fails under the comma locale.
  for (const TextCase& c : {TextCase{"2.5", VT_R8, S_OK, 2.5}, TextCase{"3.5", VT_I4, S_OK, 4},
                            TextCase{"+-5", VT_R8, DISP_E_TYPEMISMATCH, -2147352571.0}}) {
    SCOPED_TRACE(c.text);
    TVariant source = Text(c.text);
    TVariant result;
    EXPECT_EQ(ConvertVariant(*source, c.type, result.get()), c.hr);
    EXPECT_NEAR(NumberOf(*result), c.expected, 1e-9);
  }
}

struct ToTextCase {
  VARIANT value;
  const char* text;
};

// Builds a plain VARIANT with no allocated content, so the cases need no clearing. VT_CY truncates
// number times 10000, so 1.5 becomes 15000.
VARIANT Make(VARTYPE vt, double number) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_R4:
      v.fltVal = static_cast<float>(number);
      break;
    case VT_R8:
    case VT_DATE:
      v.dblVal = number;
      break;
    case VT_BOOL:
      v.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_I2:
      v.iVal = static_cast<int16_t>(number);
      break;
    case VT_UI1:
      v.bVal = static_cast<uint8_t>(number);
      break;
    case VT_CY:
      v.cyVal.int64 = static_cast<int64_t>(number * 10000);
      break;
    default:
      v.llVal = static_cast<int64_t>(number);
      break;
  }
  return v;
}

TEST(ConvertVariant, ScalarsToTextTable) {
  // The literal 9007199254740993.0 rounds to 9007199254740992 before Make receives it, and the
  // text shows the exact VT_I8 value it got. VT_DATE -1.25 shows the time counting forward from
  // day -1.
  const ToTextCase cases[] = {
      {Make(VT_I4, -42), "-42"},
      {Make(VT_I8, 9007199254740993.0), "9007199254740992"},
      {Make(VT_I2, 7), "7"},
      {Make(VT_UI1, 200), "200"},
      {Make(VT_R4, 0.1), "0.1"},
      {Make(VT_R8, 2.5), "2.5"},
      {Make(VT_R8, 1e20), "1E+20"},
      {Make(VT_BOOL, 1), "True"},
      {Make(VT_BOOL, 0), "False"},
      {Make(VT_DATE, 45000.75), "03/15/2023 18:00:00"},
      {Make(VT_DATE, -1.25), "12/29/1899 06:00:00"},
      {Make(VT_CY, 1.5), "1.5"},
      {Make(VT_EMPTY, 0), ""},
  };
  for (const ToTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text;
    EXPECT_TRUE(VariantToText(c.value, text));
    EXPECT_EQ(text, c.text);
  }
}

TEST(ConvertVariant, TypesWithoutConversion) {
  const VARTYPE refused_sources[] = {VT_NULL,    VT_ERROR,           VT_UNKNOWN,
                                     VT_DECIMAL, VT_ARRAY | VT_BSTR, VT_BYREF | VT_I4};
  for (VARTYPE vt : refused_sources) {
    VARIANT v = Make(VT_I4, 0);
    v.vt = vt;
    // Gives the pointer-typed sources a null pointer. ConvertVariant refuses every one of these
    // sources before reading any content.
    v.punkVal = nullptr;
    TVariant result;
    EXPECT_EQ(ConvertVariant(v, VT_BSTR, result.get()), DISP_E_TYPEMISMATCH) << vt;
    EXPECT_EQ(result->vt, VT_I4);
    EXPECT_EQ(result->lVal, kConversionFailedValue);
  }
  TVariant text = Text("1");
  TVariant result;
  // "1" parses as a number, yet VT_UNKNOWN has no entry in ToIntegerType's table, and array
  // targets are refused before any conversion.
  EXPECT_EQ(ConvertVariant(*text, VT_UNKNOWN, result.get()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ConvertVariant(*text, VT_ARRAY | VT_I4, result.get()), DISP_E_TYPEMISMATCH);
}

TEST(ConvertVariant, VariantRequestCopiesAndNumbersConvert) {
  TVariant text = Text("abc");
  TVariant copy;
  ASSERT_EQ(ConvertVariant(*text, VT_VARIANT, copy.get()), S_OK);
  EXPECT_TRUE(VariantEqual(*text, *copy));
  // VT_VARIANT makes a deep copy: the values are equal but held in different BSTRs.
  EXPECT_NE(copy->bstrVal, text->bstrVal);  // a copy, not a shared string

  TVariant r;
  // 70000.4 rounds to 70000, which is above VT_I2's 32767 but within VT_I4.
  EXPECT_EQ(ConvertVariant(Make(VT_R8, 70000.4), VT_I2, r.get()), DISP_E_OVERFLOW);
  EXPECT_EQ(ConvertVariant(Make(VT_R8, 70000.4), VT_I4, r.get()), S_OK);
  EXPECT_EQ(r->lVal, 70000);
  EXPECT_EQ(ConvertVariant(Make(VT_BOOL, 1), VT_I4, r.get()), S_OK);
  EXPECT_EQ(r->lVal, -1);
  EXPECT_EQ(ConvertVariant(Make(VT_EMPTY, 0), VT_R8, r.get()), S_OK);
  EXPECT_EQ(r->dblVal, 0.0);
}

TEST(ConvertVariant, DatesOutsideTheirRangeHaveNoText) {
  // NaN fails every comparison, and 2958466.0 and -657435.0 lie just outside kMaxDate and
  // kMinDate.
  for (double date : {std::nan(""), 1e300, -1e300, 2958466.0, -657435.0}) {
    TVariant r;
    EXPECT_EQ(ConvertVariant(Make(VT_DATE, date), VT_BSTR, r.get()), DISP_E_OVERFLOW) << date;
    EXPECT_EQ(r->lVal, kConversionFailedValue);
  }
  TVariant r;
  // NaN reaches the negated range tests in ToInteger and Convert, which report overflow rather
  // than a type mismatch.
  EXPECT_EQ(ConvertVariant(Make(VT_R8, std::nan("")), VT_I4, r.get()), DISP_E_OVERFLOW);
  EXPECT_EQ(ConvertVariant(Make(VT_R8, std::nan("")), VT_DATE, r.get()), DISP_E_OVERFLOW);
}

TEST(ConvertVariant, NoBlockOutlivesItsVariant) {
  // TaskBlocksInUse counts live allocator blocks. The texts raise the count, and it must return to
  // its start after the scope, which shows each reuse of result freed the previous content.
  const int64_t before = TaskBlocksInUse();
  {
    TVariant text = Text("123");
    TVariant result;
    ConvertVariant(*text, VT_BSTR, result.get());
    ConvertVariant(*text, VT_I4, result.get());
    ConvertVariant(*text, VT_VARIANT, result.get());
    EXPECT_GT(TaskBlocksInUse(), before);
  }
  EXPECT_EQ(TaskBlocksInUse(), before);
}

TEST(Bstr, RoundTripOfEveryByte) {
  std::string all;
  // Covers every byte value except zero.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  BSTR s = SysAllocNarrow(all);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), all.size());
  EXPECT_EQ(Narrow(s, SysStringLen(s)), all);
  SysFreeString(s);
  // A null BSTR counts as empty, which matters because FromVariant narrows a VT_BSTR through
  // SysStringLen.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(Guid, TextFormRoundTrip) {
  GUID g{};
  ASSERT_TRUE(GuidFromString("{74FDCB6C-924C-40EA-A848-5D7B02C11545}", g));
  EXPECT_EQ(g.Data1, 0x74FDCB6Cu);
  EXPECT_EQ(g.Data4[7], 0x45);
  EXPECT_EQ(GuidToString(g), "{74FDCB6C-924C-40EA-A848-5D7B02C11545}");
  // Braces are required and every digit must be hexadecimal, so both texts fail.
  EXPECT_FALSE(GuidFromString("74FDCB6C-924C-40EA-A848-5D7B02C11545", g));
  EXPECT_FALSE(GuidFromString("{74FDCB6C-924C-40EA-A848-5D7B02C1154G}", g));
}

}  // namespace
}  // namespace qv::com

namespace qv::com {
namespace {

TEST(FileTime, LocalNowHasMillisecondsAndMatchesUtc) {
  const double local = LocalDateTimeNow();
  const uint64_t utc = FileTimeTicks(CurrentUtcFileTime());
  const uint64_t converted = FileTimeTicks(DateTimeToUtcFileTime(local));
  // FILETIME ticks are 100 ns, so dividing the tick difference by 1e4 gives milliseconds.
  const double gap_ms = (static_cast<double>(converted) - static_cast<double>(utc)) / 1e4;
  EXPECT_LT(std::abs(gap_ms), 1000.0);
  // Two readings 30 ms apart differ by about that much, not by whole seconds.
  const double a = LocalDateTimeNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const double b = LocalDateTimeNow();
  // Multiplying days by 86400000 gives milliseconds, with 25 ms of tolerance around the 30 ms
  // sleep.
  EXPECT_NEAR((b - a) * 86400000.0, 30.0, 25.0);
}

TEST(FileTime, KnownInstant) {
  // 2000-01-01 00:00:00 UTC is 125911584000000000 ticks; in a UTC zone the
  // local date-time 36526 is that instant.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FileTimeTicks(DateTimeToUtcFileTime(36526.0)), 125911584000000000ull);
  // Half a day is 43200 s, which is 432000000000 ticks.
  EXPECT_EQ(FileTimeTicks(DateTimeToUtcFileTime(36526.5)), 125911584000000000ull + 432000000000ull);
}

}  // namespace
}  // namespace qv::com
