/*
 * Checks ParseNumberText for double and for int32_t against tables of accepted and rejected texts,
 * and checks that a locale with a comma as decimal mark does not change what it reads.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "text/testing/comma_decimal_locale.h"

namespace qv {
namespace {

struct NumberCase {
  std::string_view text;
  bool ok;
  // The expected number, compared only when ok is true.
  double value;
};

constexpr NumberCase kFloatCases[] = {
    {"12.5", true, 12.5}, {"  -3", true, -3},  {"+7", true, 7},    {".5", true, 0.5},
    {"-.5", true, -0.5},  {"1e3", true, 1000}, {"5.", true, 5},    {"", false, 0},
    {"   ", false, 0},    {"+", false, 0},     {"-", false, 0},    {"+-5", false, 0},
    {"--5", false, 0},    {"12,5", false, 0},  {"12 ", false, 0},  {"\t12", false, 0},
    {"inf", false, 0},    {"-nan", false, 0},  {"0x10", false, 0}, {"1e400", false, 0},
    {"e5", false, 0},     {"1e", false, 0},
};

TEST(NumberText, FloatTable) {
  for (const NumberCase& c : kFloatCases) {
    double value = 0;
    EXPECT_EQ(ParseNumberText(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(NumberText, IntegerTable) {
  // Integers reject a decimal point and an exponent, and accept 2147483647 but not 2147483648, one
  // past the int32_t maximum.
  const NumberCase cases[] = {
      {"42", true, 42},
      {" +42", true, 42},
      {"-7", true, -7},
      {"4.0", false, 0},
      {"1e2", false, 0},
      {"+-7", false, 0},
      {"2147483647", true, 2147483647.0},
      {"2147483648", false, 0},
  };
  for (const NumberCase& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(ParseNumberText(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_EQ(value, static_cast<int32_t>(c.value)) << '"' << c.text << '"';
  }
}

TEST(NumberText, TheDecimalPointIsAPointInAnyLocale) {
  TCommaDecimalLocale comma;
  // The test is skipped rather than failed when the locale object cannot be made active.
  if (!comma.Active()) GTEST_SKIP() << "no German locale can be built here";
  double value = 0;
  EXPECT_TRUE(ParseNumberText("1.5", value));
  EXPECT_DOUBLE_EQ(value, 1.5);
  EXPECT_FALSE(ParseNumberText("1,5", value));
}

}  // namespace
}  // namespace qv
