/*
 * Checks the date-time conversions of the database layer. The tests cover encoding calendar parts
 * to a day count, the ISO text in both directions, the round trip of whole-second time values
 * through that text, the sort order of texts, the spellings the reader accepts and refuses, and
 * the position-based reading of time tags. Expected day counts are built with EncodeDateTime or
 * DaysFromCivil, except in the tests that pin a literal double on purpose.
 */
#include "storage/db/db_date_time.h"

#include <gtest/gtest.h>

#include "text/time_value.h"

namespace qv {
namespace {

TEST(DbDateTimeTest, IsoTextOfKnownDates) {
  struct Case {
    TDateTimeParts Parts;
    const char* Text;
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, "1899-12-30 00:00:00"},
      {{1984, 12, 31, 0, 0, 0, 0}, "1984-12-31 00:00:00"},
      {{2003, 1, 2, 4, 5, 6, 0}, "2003-01-02 04:05:06"},
      {{2000, 2, 29, 23, 59, 59, 999}, "2000-02-29 23:59:59.999"},
      {{1, 1, 1, 0, 0, 0, 1}, "0001-01-01 00:00:00.001"},
      {{9999, 12, 31, 23, 59, 59, 0}, "9999-12-31 23:59:59"},
  };
  for (const Case& c : cases) {
    // Starts at -1, a value no case encodes, so a true return that never wrote `dt` shows up in
    // the text comparison.
    double dt = -1;
    ASSERT_TRUE(EncodeDateTime(c.Parts, dt)) << c.Text;
    EXPECT_EQ(DateTimeToIsoText(dt), c.Text);
    double back = -1;
    ASSERT_TRUE(IsoTextToDateTime(c.Text, back));
    // The reader must give back the very same double the encoder made, e.g. for 2000-02-29
    // 23:59:59.999, not just a value that prints alike.
    EXPECT_EQ(back, dt) << c.Text;
  }
}

// Years beyond four digits cannot be stored but still print, in full.
TEST(DbDateTimeTest, IsoTextOfYearsBeyondFourDigits) {
  // Shifting by the day number of 1899-12-30 makes that day 0, as in a date-time. EncodeDateTime
  // refuses years past 9999, so these values are built by hand.
  const double zero = static_cast<double>(DaysFromCivil(1899, 12, 30));
  const struct {
    double date_time;
    const char* text;
  } cases[] = {
      {static_cast<double>(DaysFromCivil(10000, 1, 1)) - zero + 0.5, "10000-01-01 12:00:00"},
      {static_cast<double>(DaysFromCivil(12345, 6, 7)) - zero + 1.0 / 86400000,
       "12345-06-07 00:00:00.001"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeToIsoText(c.date_time), c.text);
}

TEST(DbDateTimeTest, ZeroDateTimeIsTheEpochOfTheDouble) {
  double dt = -1;
  ASSERT_TRUE(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}, dt));
  EXPECT_EQ(dt, 0.0);
  ASSERT_TRUE(EncodeDateTime({1899, 12, 31, 12, 0, 0, 0}, dt));
  // 1899-12-31 12:00 is one day and half a day after the epoch, hence 1.5.
  EXPECT_EQ(dt, 1.5);
}

TEST(DbDateTimeTest, RefusesInvalidParts) {
  // Each entry breaks one limit: Feb 29 of a non-leap year, month 13, month 0, day 0, hour 24,
  // minute 60, second 60, year 0, millisecond 1000.
  const TDateTimeParts bad[] = {
      {2003, 2, 29, 0, 0, 0, 0}, {2003, 13, 1, 0, 0, 0, 0}, {2003, 0, 1, 0, 0, 0, 0},
      {2003, 1, 0, 0, 0, 0, 0},  {2003, 1, 1, 24, 0, 0, 0}, {2003, 1, 1, 0, 60, 0, 0},
      {2003, 1, 1, 0, 0, 60, 0}, {0, 1, 1, 0, 0, 0, 0},     {2003, 1, 1, 0, 0, 0, 1000},
  };
  for (const TDateTimeParts& p : bad) {
    // The sentinel 7 lets the check below prove that a refusal leaves the output untouched.
    double dt = 7;
    EXPECT_FALSE(EncodeDateTime(p, dt)) << p.Year << "-" << p.Month << "-" << p.Day;
    EXPECT_EQ(dt, 7);
  }
}

TEST(DbDateTimeTest, TimeValuesSurviveTheIsoText) {
  // Every time value of a few days spread over the range, second by second
  // for an hour around each, comes back exactly.
  for (TimeValue base : {0, 86400, 600000000, 1200000000, 2147480000}) {
    // The `tv >= base` test ends the loop if the count wraps below `base`. The last base is 3647
    // seconds under the largest 32-bit signed count, so its hour fits.
    for (TimeValue tv = base; tv < base + 3600 && tv >= base; ++tv) {
      double back = 0;
      ASSERT_TRUE(IsoTextToDateTime(DateTimeToIsoText(TimeValueToDateTime(tv)), back));
      // Whole seconds come back exactly only because the text keeps milliseconds and the reader
      // rounds to them.
      ASSERT_EQ(DateTimeToTimeValue(back), tv);
    }
  }
}

TEST(DbDateTimeTest, IsoTextsSortAsTheirDateTimes) {
  // Each value is strictly larger than the one before. 31046.000011574 is one second after 31046
  // (1/86400 ≈ 0.0000115741), and 40000.999988426 is one second before midnight. All years have
  // four digits, so text order must follow value order.
  std::vector<double> values = {0, 0.5, 1, 31046, 31046.000011574, 36000.25, 40000.999988426};
  for (size_t i = 1; i < values.size(); ++i) {
    EXPECT_LT(DateTimeToIsoText(values[i - 1]), DateTimeToIsoText(values[i])) << i;
  }
}

TEST(DbDateTimeTest, ReadsEngineSpellings) {
  struct Case {
    const char* Text;
    const char* Canonical;
  };
  const Case cases[] = {
      {"2003-01-02", "2003-01-02 00:00:00"},
      {"2003-01-02T04:05:06", "2003-01-02 04:05:06"},
      {"2003-01-02 04:05:06.5", "2003-01-02 04:05:06.500"},
      {"2003-01-02 04:05:06.123456", "2003-01-02 04:05:06.123"},
      {"2003-01-02 23:59:59.9996", "2003-01-03 00:00:00"},
  };
  for (const Case& c : cases) {
    double dt = 0;
    ASSERT_TRUE(IsoTextToDateTime(c.Text, dt)) << c.Text;
    EXPECT_EQ(DateTimeToIsoText(dt), c.Canonical);
  }
  // Refused: empty text, an unpadded month or day, an unpadded hour, Feb 30, a dot without digits,
  // a zone letter, and the slash form of time tags.
  for (const char* bad : {"", "2003-1-2", "2003-01-02 4:05:06", "2003-02-30 00:00:00",
                          "2003-01-02 04:05:06.", "2003-01-02 04:05:06Z", "12/31/2003"}) {
    double dt = 0;
    EXPECT_FALSE(IsoTextToDateTime(bad, dt)) << bad;
  }
}

TEST(DbDateTimeTest, TimeTagsConvertByPosition) {
  double expected = 0;
  ASSERT_TRUE(EncodeDateTime({2003, 1, 2, 4, 5, 6, 0}, expected));
  EXPECT_EQ(TimeTagToDateTime("01/02/2003 04:05:06"), expected);
  // Separators are not looked at.
  EXPECT_EQ(TimeTagToDateTime("01-02-2003T04.05.06"), expected);
  // Unpadded parts, invalid dates and short texts give the zero date-time.
  for (const char* bad : {"1/2/2003 4:05:06", "02/30/2003 00:00:00", "01/02/2003 04:05", "",
                          "ab/cd/efgh ij:kl:mn", "13/01/2003 00:00:00"}) {
    EXPECT_EQ(TimeTagToDateTime(bad), 0.0) << bad;
  }
}

}  // namespace
}  // namespace qv
