/*
 * Checks QueryDate against a fixed base instant, kBase: each word or offset text is resolved
 * against it and compared with an instant built by EncodeTimeValue. Further tests use a Sunday
 * base, show that words use the given base even far from the present, and show that the scanner's
 * %Q directive takes the target's prior value as its base.
 */
#include "text/query_date.h"

#include <gtest/gtest.h>

#include "text/scanner.h"

namespace qv {
namespace {

// 2003-01-15 10:20:30, a Wednesday.
const TimeValue kBase = EncodeTimeValue(2003, 1, 15, 10, 20, 30);

// Builds expected instants; the time fields default to zero, so At(2003, 1, 15) is midnight at the
// start of the base day.
TimeValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeTimeValue(y, mo, d, h, mi, s);
}

TEST(QueryDate, WordsAndOffsets) {
  struct Case {
    const char* text;
    TimeValue expected;
  };
  // From Wednesday 10:20:30, THIS WEEK falls back to Sunday the 12th, and SOON and LAST/NEXT HOUR
  // land on whole hours. In a slashed offset the first field counts months and the second days, so
  // NOW + 0/17/0 runs past January 31 to February 1. A bare number adds hours (NOW+5 gives
  // 15:20:30), a bare time such as 10:30 gives 37800, empty text gives the base itself, and an
  // unreadable offset leaves the word's value unchanged.
  const Case cases[] = {
      {"NOW", kBase},
      {"TODAY", At(2003, 1, 15)},
      {"LAST 2 HOURS", At(2003, 1, 15, 8)},
      {"LAST 12 HOURS", At(2002 + 1, 1, 14, 22)},
      {"LAST HOUR", At(2003, 1, 15, 9)},
      {"NEXT HOUR", At(2003, 1, 15, 11)},
      {"THIS WEEK", At(2003, 1, 12)},
      {"LAST WEEK", At(2003, 1, 5)},
      {"NEXT WEEK", At(2003, 1, 19)},
      {"TOMORROW", At(2003, 1, 16)},
      {"YESTERDAY", At(2003, 1, 14)},
      {"LAST 5 DAYS", At(2003, 1, 10)},
      {"THIS MONTH", At(2003, 1, 1)},
      {"LAST MONTH", At(2002, 12, 1)},
      {"NEXT MONTH", At(2003, 2, 1)},
      {"THIS YEAR", At(2003, 1, 1)},
      {"LAST YEAR", At(2002, 1, 1)},
      {"NEXT YEAR", At(2004, 1, 1)},
      {"SOON", At(2003, 1, 15, 10)},
      {"today", At(2003, 1, 15)},
      {"TODAY   ", At(2003, 1, 15)},
      {"TODAY + 0/0/0 06:00:00", At(2003, 1, 15, 6)},
      {"NOW - 0/1/0", At(2003, 1, 14, 10, 20, 30)},
      {"  today-1:0:0", At(2003, 1, 14, 23)},
      {"NOW - 13/0/0", At(2001, 12, 15, 10, 20, 30)},
      {"NOW + 12/0/0", At(2004, 1, 15, 10, 20, 30)},
      {"NOW+5", At(2003, 1, 15, 15, 20, 30)},
      {"NOW + 0/17/0", At(2003, 2, 1, 10, 20, 30)},
      {"12/31/2003 23:00:00 + 0:90:0", At(2004, 1, 1, 0, 30)},
      {"12/31/2003 08:00:00", At(2003, 12, 31, 8)},
      {"10:30", 37800},
      {"", kBase},
      {"- 1:00:00", At(2003, 1, 15, 9, 20, 30)},
      {"TODAY + x:y:z", At(2003, 1, 15)},
  };
  for (const Case& c : cases) {
    // The text is streamed with each failure so that a mismatch names its case.
    EXPECT_EQ(QueryDate(c.text, kBase), c.expected) << "\"" << c.text << "\"";
  }
}

TEST(QueryDate, SundayBase) {
  const TimeValue sunday = EncodeTimeValue(2003, 1, 19, 12, 0, 0);
  // A Sunday base still gives the previous Sunday for THIS WEEK, the same as the Wednesday base,
  // and NEXT WEEK is then the base day itself.
  EXPECT_EQ(QueryDate("THIS WEEK", sunday), At(2003, 1, 12));
  EXPECT_EQ(QueryDate("NEXT WEEK", sunday), At(2003, 1, 19));
}

// Words count from the base alone, whatever the clock says; a base of 0 is
// 1984-12-31 00:00, not "now".
TEST(QueryDate, WordsCountFromTheBaseAlone) {
  // TODAY drops the time of day, and base 0 is already midnight, so the result stays 0.
  EXPECT_EQ(QueryDate("TODAY", 0), 0);
  EXPECT_EQ(QueryDate("TODAY", At(1990, 6, 1, 12)), At(1990, 6, 1));
  // One second before midnight on 2040-02-28, TOMORROW lands on the leap day.
  EXPECT_EQ(QueryDate("TOMORROW", At(2040, 2, 28, 23, 59, 59)), At(2040, 2, 29));
}

TEST(QueryDate, ScannerDirectiveUsesTargetAsBase) {
  int32_t value = kBase;
  std::string rest;
  // %Q reads YESTERDAY up to the comma and resolves it against the value the target held before
  // the scan, kBase. Being upper-case it then skips the comma, so %p takes the tail.
  EXPECT_TRUE(ScanText("YESTERDAY,tail", "%Q%p", value, rest));
  EXPECT_EQ(value, At(2003, 1, 14));
  EXPECT_EQ(rest, "tail");
}

}  // namespace
}  // namespace qv
