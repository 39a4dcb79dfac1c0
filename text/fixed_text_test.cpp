/*
 * Checks FixedText against std::to_chars in fixed notation through four tests: a table of chosen
 * cases with their expected text, a random sweep over float bit patterns, a dense sweep of values
 * in thousandths, and buffers that are too small. Fixed and Reference write into the same 400-byte
 * size and both turn an error into "(too large)", so a case where both calls fail still compares
 * equal.
 */
#include "text/fixed_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace qv {
namespace {

std::string Fixed(double value, int precision) {
  char buffer[400];
  auto [end, ec] = FixedText(buffer, buffer + sizeof buffer, value, precision);
  return ec == std::errc() ? std::string(buffer, end) : "(too large)";
}

std::string Reference(double value, int precision) {
  char buffer[400];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  return ec == std::errc() ? std::string(buffer, end) : "(too large)";
}

struct FixedCase {
  double value;
  int precision;
  const char* text;
};

// Signs, zeros, carries into the whole part, ties (left to the general
// path), values a float does not hold, and more decimals than the short path
// takes.
constexpr FixedCase kCases[] = {
    {1.5, 2, "1.50"},
    {12.5f, 1, "12.5"},
    {-3.25f, 2, "-3.25"},
    {0.0, 2, "0.00"},
    {-0.0, 2, "-0.00"},
    {-0.001f, 2, "-0.00"},
    {0.995f, 2, "1.00"},
    {0.995, 2, "0.99"},
    {9.999f, 2, "10.00"},
    {0.125, 2, "0.12"},
    {0.375, 2, "0.38"},
    {2.5, 0, "2"},
    {3.5, 0, "4"},
    {0.1, 2, "0.10"},
    {16777216.0f, 2, "16777216.00"},
    {1e15, 1, "1000000000000000.0"},
    {123.456789f, 6, "123.456787"},
    {1.0f / 3, 9, "0.333333343"},
    {-9999.875f, 3, "-9999.875"},
};

// Each case is checked against its written text and against std::to_chars, so a wrong expectation
// fails too; the ties 0.125, 2.5 and 3.5 print "0.12", "2" and "4" through the general path.
TEST(FixedText, Table) {
  for (const FixedCase& c : kCases) {
    EXPECT_EQ(Fixed(c.value, c.precision), c.text) << c.value << " with " << c.precision;
    EXPECT_EQ(Fixed(c.value, c.precision), Reference(c.value, c.precision)) << c.value;
  }
}

TEST(FixedText, FloatsAsToChars) {
  std::mt19937 random(20261214);
  int compared = 0;
  for (int i = 0; i < 300000; ++i) {
    // A random 32-bit word read as a float covers infinities, subnormals and values far above
    // 2^53, so the short path and the fallback are both reached.
    const float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
    // Precision runs from 0 to 7, and 7 is past the short path's limit of 6, so those draws always
    // fall back.
    const int precision = static_cast<int>(random() % 8);
    if (std::isnan(value)) continue;
    ASSERT_EQ(Fixed(value, precision), Reference(value, precision))
        << std::bit_cast<uint32_t>(value) << " with " << precision;
    ++compared;
  }
  // Readings as stations send them: a few decimals, often halfway cases.
  for (int thousandths = -200000; thousandths <= 200000; ++thousandths) {
    // thousandths / 1000 as a float, for example -200000 giving -200.0 and 1 giving 0.001.
    const float value = static_cast<float>(thousandths) / 1000;
    for (int precision = 0; precision <= 3; ++precision)
      ASSERT_EQ(Fixed(value, precision), Reference(value, precision)) << value;
  }
  // NaN bit patterns are a small share of all 32-bit words, so this guards against a loop that
  // skipped most of its draws.
  EXPECT_GT(compared, 290000);
}

// Four bytes: 123.5 gives whole 12350, "123" takes 3 bytes and the 1 left is below the 3 that
// ".50" needs; "-1.50" needs 5; "1.50" fills the buffer exactly.
TEST(FixedText, TooSmallBuffer) {
  char buffer[4];
  EXPECT_EQ(FixedText(buffer, buffer + sizeof buffer, 123.5, 2).ec, std::errc::value_too_large);
  EXPECT_EQ(FixedText(buffer, buffer + sizeof buffer, -1.5, 2).ec, std::errc::value_too_large);
  const auto fits = FixedText(buffer, buffer + sizeof buffer, 1.5, 2);
  ASSERT_EQ(fits.ec, std::errc());
  EXPECT_EQ(std::string(buffer, fits.ptr), "1.50");
}

}  // namespace
}  // namespace qv
