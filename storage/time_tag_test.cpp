/*
 * Tests that the fast tag reader and writer agree with the general "%j" formatter and "%J" scanner
 * on random times, leave other layouts untouched, refuse times past the largest value, and report
 * exactness only for the printed text.
 */
#include "storage/time_tag.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/formatter.h"
#include "text/scanner.h"

namespace qv {
namespace {

TEST(TimeTag, AgreesWithScannerAndFormatter) {
  // A fixed seed keeps the 20000 sampled times the same on every run.
  std::mt19937 random(20031231);
  std::uniform_int_distribution<int32_t> any_time(0, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const TimeValue time = any_time(random);
    const std::string tag = FormatText("%j", time);
    TimeValue read = -1;
    ASSERT_TRUE(ReadTimeTag(tag, read)) << tag;
    TimeValue scanned = -1;
    ScanText(tag, "%J", scanned);
    // The fast read must equal the scanner's result, not merely succeed.
    ASSERT_EQ(read, scanned) << tag;
    std::string text = "x";
    AppendTimeText(text, time, tag);
    // A tag printed from the time is exact, so it is appended unchanged after the text already
    // there.
    ASSERT_EQ(text, "x" + tag);
  }
}

TEST(TimeTag, OtherLayoutsAreLeftToTheScanner) {
  for (const char* tag :
       {"1/2/2003 4:05:06", "12/31/2003 23:59", "12-31-2003 23:59:05", "12/31/2003T23:59:05",
        "12/31/20x3 23:59:05", "", "12/31/2003 23:59:05 "}) {
    // 77 is a sentinel: a refused tag must leave `time` as it was.
    TimeValue time = 77;
    EXPECT_FALSE(ReadTimeTag(tag, time)) << tag;
    EXPECT_EQ(time, 77);
  }
}

TEST(TimeTag, TimesPastTheLastTimeValueAreRefused) {
  for (const char* tag : {"01/18/2053 03:14:08", "01/01/2060 00:00:00", "01/01/2170 00:00:00"}) {
    TimeValue time = 77;
    EXPECT_FALSE(ReadTimeTag(tag, time)) << tag;
    EXPECT_EQ(time, 77);
    EXPECT_FALSE(ScanText(tag, "%J", time)) << tag;
  }
  TimeValue time = 0;
  EXPECT_TRUE(ReadTimeTag("01/18/2053 03:14:07", time));
  // The last accepted second reads as INT32_MAX; one second later is refused by both readers.
  EXPECT_EQ(time, 2147483647);
}

TEST(TimeTag, OutOfRangeFieldsScanAsTheScannerDoes) {
  for (const char* tag : {"13/45/2003 25:61:61", "00/00/0000 00:00:00", "02/30/1970 10:00:00"}) {
    TimeValue read = -1;
    TimeValue scanned = -2;
    // Fields out of range still read, matching the scanner, but such a tag is not the time's
    // printed form.
    ASSERT_TRUE(ReadTimeTag(tag, read)) << tag;
    ScanText(tag, "%J", scanned);
    EXPECT_EQ(read, scanned) << tag;
    std::string text;
    AppendTimeText(text, read, tag);
    EXPECT_EQ(text, FormatText("%j", read)) << "a tag that is not the printed form is reprinted";
  }
}

// A tag read as exact is written as it stands: it must be the printed time.
TEST(TimeTag, ExactIsTrueOnlyForThePrintedFormOfTheTime) {
  std::mt19937 random(19850101);
  std::uniform_int_distribution<int32_t> any_time(kSecondsPerDay, INT32_MAX);  // from 1985 on
  std::vector<std::string> tags = {
      "02/29/2004 12:00:00", "02/29/2003 12:00:00", "02/29/2000 00:00:00", "02/29/2051 00:00:00",
      "04/31/2003 00:00:00", "04/30/2003 23:59:59", "12/31/2003 24:00:00", "12/31/2003 23:60:00",
      "12/31/2003 23:59:60", "00/10/2003 00:00:00", "13/10/2003 00:00:00", "10/00/2003 00:00:00",
      "12/31/1984 00:00:00", "01/01/1985 00:00:00", "06/15/1970 10:00:00", "01/18/2053 03:14:07"};
  for (int i = 0; i < 20000; ++i) tags.push_back(FormatText("%j", any_time(random)));
  for (const std::string& tag : tags) {
    TimeValue time = 0;
    bool exact = false;
    ASSERT_TRUE(ReadTimeTag(tag, time, exact)) << tag;
    // Exactness is checked against a fresh print of the time that was read.
    const bool printed = FormatText("%j", time) == tag;
    // The epoch's own day prints as it reads but is left to the formatter.
    if (tag != "12/31/1984 00:00:00") EXPECT_EQ(exact, printed) << tag;
  }
}

TEST(TimeTag, AppendFormatsWhenTheTagDiffers) {
  const TimeValue time = EncodeTimeValue(2003, 12, 31, 10, 15, 0);
  std::string text;
  // A differing tag and an empty one both fall back to formatting the time.
  AppendTimeText(text, time, "12/31/2003 10:02:30");
  EXPECT_EQ(text, "12/31/2003 10:15:00");
  text.clear();
  AppendTimeText(text, time, "");
  EXPECT_EQ(text, "12/31/2003 10:15:00");
}

}  // namespace
}  // namespace qv
