#include "setup/setup_variant.h"

#include <gtest/gtest.h>

#include <string>

#include "text/testing/comma_decimal_locale.h"

namespace qv {
namespace {

TEST(TSetupVariant, TextsAsNumbers) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"1.5", true, 1.5F}, {" 2.25 ", true, 2.25F}, {"-3", true, -3},    {"+4", true, 4},
      {"", false, 0},      {"1,5", false, 0},       {"+-4", false, 0},   {"inf", false, 0},
      {"nan", false, 0},   {"1e400", false, 0},     {"12abc", false, 0},
  };
  for (const Case& c : cases) {
    float value = -99;
    EXPECT_EQ(VariantToFloat(TSetupVariant(std::string(c.text)), value), c.ok) << c.text;
    EXPECT_FLOAT_EQ(value, c.ok ? c.value : -99) << c.text;
  }
  int64_t whole = 0;
  EXPECT_TRUE(VariantToInteger(TSetupVariant(std::string(" 2.5 ")), 0, 10, whole));
  EXPECT_EQ(whole, 2);  // half to even
}

// The program runs under the user's locale; a setup value "1.5" must not read
// as 1 (or not at all) where the decimal point is a comma.
TEST(TSetupVariant, TextNumbersReadTheSameInACommaLocale) {
  TCommaDecimalLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no German locale can be built here";
  float value = 0;
  EXPECT_TRUE(VariantToFloat(TSetupVariant(std::string("1.5")), value));
  EXPECT_FLOAT_EQ(value, 1.5F);
  int64_t whole = 0;
  EXPECT_TRUE(VariantToInteger(TSetupVariant(std::string("3.75")), 0, 10, whole));
  EXPECT_EQ(whole, 4);
}

}  // namespace
}  // namespace qv
