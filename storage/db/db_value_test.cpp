/*
 * Checks value conversions, typed nulls and the whole-text number parsers against fixed inputs and
 * their expected results.
 */
#include "storage/db/db_value.h"

#include <gtest/gtest.h>

#include "storage/db/db_date_time.h"

namespace qv {
namespace {

TEST(DbValueTest, Conversions) {
  EXPECT_EQ(TDbValue::Text("12.5").AsFloat(), 12.5);
  // A comma is not a decimal point, and the text left after "12" makes the parse fail.
  EXPECT_EQ(TDbValue::Text("12,5").AsFloat(), 0);
  EXPECT_EQ(TDbValue::Text(" 12").AsInteger(), 0);
  EXPECT_EQ(TDbValue::Text("-42").AsInteger(), -42);
  EXPECT_EQ(TDbValue::Float(-3.75).AsInteger(), -3);
  EXPECT_EQ(TDbValue::Float(0.1).AsText(), "0.1");
  EXPECT_EQ(TDbValue::Integer(7).AsText(), "7");
  EXPECT_EQ(TDbValue::Text("2003-01-02 04:05:06").AsDateTime(),
            TimeTagToDateTime("01/02/2003 04:05:06"));
  // 1.5 days after the 1899-12-30 epoch is noon of the next day.
  EXPECT_EQ(TDbValue::DateTime(1.5).AsText(), "1899-12-31 12:00:00");
  // 1e300 lies beyond int64, so AsInteger gives 0.
  EXPECT_EQ(TDbValue::Float(1e300).AsInteger(), 0);
}

TEST(DbValueTest, NullsKeepTheirTypeAndReadAsEmpty) {
  const TDbValue null_float = TDbValue::Null(TDbType::kFloat);
  EXPECT_TRUE(null_float.IsNull());
  EXPECT_EQ(null_float.type(), TDbType::kFloat);
  EXPECT_EQ(null_float.AsText(), "");
  EXPECT_EQ(null_float.AsFloat(), 0);
  EXPECT_TRUE(TDbValue().IsNull());
  EXPECT_FALSE(TDbValue::Text("").IsNull());
  // A null text and an empty text differ in nullness, so they are unequal.
  EXPECT_FALSE(TDbValue::Null(TDbType::kText) == TDbValue::Text(""));
  EXPECT_FALSE(TDbValue::Null(TDbType::kText) == TDbValue::Null(TDbType::kInteger));
}

TEST(DbValueTest, WholeTextNumbers) {
  double d = 0;
  int64_t i = 0;
  EXPECT_TRUE(TextToDouble("+1.5e2", d));
  EXPECT_EQ(d, 150);
  for (const char* bad : {"", "1.5 ", " 1", "1,5", "abc", "+"}) {
    EXPECT_FALSE(TextToDouble(bad, d)) << bad;
  }
  EXPECT_TRUE(TextToInt64("-9223372036854775808", i));
  // One past the int64 maximum is out of range, while the minimum is accepted.
  EXPECT_FALSE(TextToInt64("9223372036854775808", i));
  EXPECT_FALSE(TextToInt64("12.0", i));
}

}  // namespace
}  // namespace qv
