/*
 * Checks the calendar conversions against fixed dates, round trips and limits. These cover month
 * and day carry, the 16-bit and 32-bit wrap of the plain encoders against the refusal of the
 * checked ones, rounding and clamping of platform date-times, and dates read from file names.
 */
#include "text/time_value.h"

#include <gtest/gtest.h>

#include <array>

namespace qv {
namespace {

TEST(DayNumber, EncodeTable) {
  struct Case {
    int y, m, d;
    DayNumber expected;
  };
  // Several rows check carry: {1999, 13, 1} is 2000-01-01 (5479), {2000, 3, 0} is 2000-02-29
  // (5538), and {1999, 25, 1} carries twice to 2001-01-01 (5479 + 366 = 5845).
  const Case cases[] = {
      {1985, 1, 1, 1},     {2000, 3, 1, 5539},  {2000, 1, 1, 5479},
      {1999, 13, 1, 5479}, {1984, 12, 31, 0},   {0, 0, 0, 0},
      {2000, 2, 29, 5538}, {2000, 3, 0, 5538},  {2003, 1, 32, EncodeDayNumber(2003, 2, 1)},
      {2164, 6, 5, 65535}, {1999, 25, 1, 5845},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDayNumber(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(DayNumber, DecodeRoundTrips) {
  // A step of 97 samples the whole 16-bit range. Day 0 is checked by its date, since it is the "no
  // date" value.
  for (int dn = 0; dn <= 65535; dn += 97) {
    int y, m, d;
    DecodeDayNumber(static_cast<DayNumber>(dn), y, m, d);
    if (dn == 0) {
      EXPECT_EQ(y * 10000 + m * 100 + d, 19841231);
      continue;
    }
    EXPECT_EQ(EncodeDayNumber(y, m, d), dn);
  }
}

TEST(TimeValue, EncodeAndDecode) {
  EXPECT_EQ(EncodeTimeValue(1985, 1, 1, 0, 0, 0), 86400);
  EXPECT_EQ(EncodeTimeValue(2053, 1, 18, 3, 14, 7), 2147483647);
  int y, mo, d, h, mi, s;
  // The added second crosses midnight and the year boundary at once.
  DecodeTimeValue(EncodeTimeValue(2003, 12, 31, 23, 59, 59) + 1, y, mo, d, h, mi, s);
  EXPECT_EQ((std::array<int, 6>{y, mo, d, h, mi, s}), (std::array<int, 6>{2004, 1, 1, 0, 0, 0}));
  // A date before 1985 gives only the seconds of the day.
  EXPECT_EQ(EncodeTimeValue(1970, 1, 2, 1, 0, 0), 3600);
}

// The checked encoders refuse what the 32-bit time value and the 16-bit day
// number cannot hold, where the plain ones wrap.
TEST(TimeValue, CheckedEncodeRefusesWhatDoesNotFit) {
  struct Case {
    int y, mo, d, h, mi, s;
    bool fits;
  };
  // {2053, 1, 17, 99, 0, 0} overflows only through the unchecked hour. {1970, 1, 2, ...} fits
  // because the day count is 0, which leaves 3600 seconds.
  const Case cases[] = {
      {2053, 1, 18, 3, 14, 7, true},    {2053, 1, 18, 3, 14, 8, false},
      {2052, 12, 31, 23, 59, 59, true}, {2060, 1, 1, 0, 0, 0, false},
      {2170, 1, 1, 0, 0, 0, false},     {1985, 1, 1, 0, 0, 0, true},
      {1970, 1, 2, 1, 0, 0, true},      {2053, 1, 17, 99, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The value -7 is a marker that shows a refused encode leaves the output untouched.
    TimeValue value = -7;
    EXPECT_EQ(TryEncodeTimeValue(c.y, c.mo, c.d, c.h, c.mi, c.s, value), c.fits) << c.y;
    EXPECT_EQ(value, c.fits ? EncodeTimeValue(c.y, c.mo, c.d, c.h, c.mi, c.s) : -7) << c.y;
  }
  DayNumber day = 7;
  EXPECT_TRUE(TryEncodeDayNumber(2164, 6, 5, day));
  EXPECT_EQ(day, 65535);
  EXPECT_FALSE(TryEncodeDayNumber(2164, 6, 6, day));
  EXPECT_EQ(day, 65535);
  EXPECT_EQ(EncodeDayNumber(2164, 6, 6), 0) << "the plain encoder still wraps";
}

TEST(TimeValue, SecondsSplitAndJoin) {
  EXPECT_EQ(SecondsOfDay(25, 0, 0), 90000);
  int h, m, s;
  SplitSeconds(90061, h, m, s);
  EXPECT_EQ(h * 10000 + m * 100 + s, 250101);
}

TEST(TimeValue, PlatformDateTime) {
  // 1984-12-31 is day 31047 of the platform's calendar.
  EXPECT_DOUBLE_EQ(TimeValueToDateTime(0), 31047.0);
  EXPECT_EQ(DateTimeToTimeValue(31048.0), 86400);
  // Sub-second offsets round to the nearest second, symmetrically on both sides of the epoch.
  EXPECT_EQ(DateTimeToTimeValue(31047.0 + 1.4 / 86400), 1);
  EXPECT_EQ(DateTimeToTimeValue(31047.0 + 1.6 / 86400), 2);
  EXPECT_EQ(DateTimeToTimeValue(31047.0 - 1.6 / 86400), -2);
  const TimeValue t = EncodeTimeValue(2003, 7, 4, 13, 14, 15);
  EXPECT_EQ(DateTimeToTimeValue(TimeValueToDateTime(t)), t);
  // Out-of-range inputs clamp to the largest time value instead of wrapping.
  EXPECT_EQ(DateTimeToTimeValue(1e300), 2147483647);
}

TEST(TimeValue, DayNumberOf) {
  EXPECT_EQ(DayNumberOf(5 * 86400 + 7), 5);
  EXPECT_EQ(DayNumberOf(EncodeTimeValue(2003, 12, 31, 23, 59, 59)), EncodeDayNumber(2003, 12, 31));
}

TEST(DayNumberFromName, Pictures) {
  EXPECT_EQ(DayNumberFromName("20031231.log", "yyyymmdd.log"), EncodeDayNumber(2003, 12, 31));
  EXPECT_EQ(DayNumberFromName("LOG\\20031231.LOG", "yyyymmdd"), EncodeDayNumber(2003, 12, 31));
  EXPECT_EQ(DayNumberFromName("12312003.xls", "mmddyyyy"), EncodeDayNumber(2003, 12, 31));
  EXPECT_EQ(DayNumberFromName("031231.log", "yymmdd"), 0);  // a two-digit year is before 1985
  EXPECT_EQ(DayNumberFromName("2003.log", "yyyymmdd"), 0);  // digits missing
  EXPECT_EQ(DayNumberFromName("", "yyyymmdd"), 0);
}

TEST(Weekday, IsoNumbers) {
  EXPECT_EQ(IsoWeekday(EncodeDayNumber(2003, 1, 15)), 3);  // a Wednesday
  EXPECT_EQ(IsoWeekday(EncodeDayNumber(2003, 1, 19)), 7);
}

}  // namespace
}  // namespace qv
