#include "storage/time_tag.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/formatter.h"
#include "text/scanner.h"

namespace qv {
namespace {

TEST(TimeTag, AgreesWithScannerAndFormatter) {
  std::mt19937 random(20031231);
  std::uniform_int_distribution<int32_t> any_time(0, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const TimeValue time = any_time(random);
    const std::string tag = FormatText("%j", time);
    TimeValue read = -1;
    ASSERT_TRUE(ReadTimeTag(tag, read)) << tag;
    TimeValue scanned = -1;
    ScanText(tag, "%J", scanned);
    ASSERT_EQ(read, scanned) << tag;
    std::string text = "x";
    AppendTimeText(text, time, tag);
    ASSERT_EQ(text, "x" + tag);
  }
}

TEST(TimeTag, OtherLayoutsAreLeftToTheScanner) {
  for (const char* tag :
       {"1/2/2003 4:05:06", "12/31/2003 23:59", "12-31-2003 23:59:05", "12/31/2003T23:59:05",
        "12/31/20x3 23:59:05", "", "12/31/2003 23:59:05 "}) {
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
  EXPECT_EQ(time, 2147483647);
}

TEST(TimeTag, OutOfRangeFieldsScanAsTheScannerDoes) {
  for (const char* tag : {"13/45/2003 25:61:61", "00/00/0000 00:00:00", "02/30/1970 10:00:00"}) {
    TimeValue read = -1;
    TimeValue scanned = -2;
    ASSERT_TRUE(ReadTimeTag(tag, read)) << tag;
    ScanText(tag, "%J", scanned);
    EXPECT_EQ(read, scanned) << tag;
    std::string text;
    AppendTimeText(text, read, tag);
    EXPECT_EQ(text, FormatText("%j", read)) << "a tag that is not the printed form is reprinted";
  }
}

TEST(TimeTag, AppendFormatsWhenTheTagDiffers) {
  const TimeValue time = EncodeTimeValue(2003, 12, 31, 10, 15, 0);
  std::string text;
  AppendTimeText(text, time, "12/31/2003 10:02:30");
  EXPECT_EQ(text, "12/31/2003 10:15:00");
  text.clear();
  AppendTimeText(text, time, "");
  EXPECT_EQ(text, "12/31/2003 10:15:00");
}

}  // namespace
}  // namespace qv
