/*
 * Tests TDayFile through gtest, building each name from a template with empty or given default
 * folder and extension. The cases cover how a picture is completed, which names the dated parts
 * give, when PeriodChanged reports a new period, how a "#nn" multiplier rounds the finest marker,
 * and how a marker inside the folder text, odd multipliers and a first call at time zero behave.
 */
#include "storage/files/day_file.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Calendar time to a TimeValue; hour, minute and second default to midnight.
TimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, second);
}

TEST(DayFile, CompletesThePicture) {
  TDayFile name("yyyymmdd", "LOG\\", ".log");
  EXPECT_EQ(name.FileName(), "LOG\\yyyymmdd.log");
  // The template already has a folder and an extension, so neither default is added.
  TDayFile kept("C:\\DATA\\yyyymmdd.txt", "LOG\\", ".log");
  EXPECT_EQ(kept.FileName(), "C:\\DATA\\yyyymmdd.txt");
}

TEST(DayFile, DailyNames) {
  TDayFile name("C:\\DATA\\LOG\\yyyymmdd.log", "", "");
  EXPECT_TRUE(name.HasDatePart());
  EXPECT_EQ(name.PeriodSeconds(), 86400);
  EXPECT_EQ(name.FileNameFor(At(2003, 12, 31, 0, 0, 1)), "C:\\DATA\\LOG\\20031231.log");
  // 23:59:59 is still 12/31, so the daily period and its name stay; midnight of 1/1 starts the
  // next one.
  EXPECT_EQ(name.FileNameFor(At(2003, 12, 31, 23, 59, 59)), "C:\\DATA\\LOG\\20031231.log");
  EXPECT_EQ(name.FileNameFor(At(2004, 1, 1)), "C:\\DATA\\LOG\\20040101.log");
}

// One table row: `first` sets the current period through FileNameFor, then `second` is checked
// with PeriodChanged and then named.
struct PeriodCase {
  const char* picture;
  TimeValue first;
  TimeValue second;
  bool changed;
  const char* second_name;
};

// With "dd.log" only the day of the month is compared, so 1/5 and 2/5 both give 05 and no change.
// The rows before the epoch check that days round down: -1 and -86400 both lie in 12/30/1984.
TEST(DayFile, PeriodChangedTable) {
  const PeriodCase cases[] = {
      {"yyyymmdd.log", At(2003, 12, 31, 23, 59, 59), At(2004, 1, 1), true, "20040101.log"},
      {"yyyymmdd.log", At(2003, 12, 31, 1), At(2003, 12, 31, 23), false, "20031231.log"},
      {"yymmddhh#06.log", At(2003, 12, 31, 5, 59), At(2003, 12, 31, 6, 0), true, "03123106.log"},
      {"yymmddhh#06.log", At(2003, 12, 31, 6, 0), At(2003, 12, 31, 11, 59), false, "03123106.log"},
      {"dd.log", At(2004, 1, 5, 10), At(2004, 2, 5, 10), false, "05.log"},
      {"dd.log", At(2004, 1, 5, 10), At(2004, 1, 6, 10), true, "06.log"},
      {"data.log", At(2004, 1, 5), At(2005, 6, 7), false, "data.log"},
      {"yyyymmddhhmi.log", At(2004, 1, 5, 10, 1), At(2004, 1, 5, 10, 2), true, "200401051002.log"},
      {"yyyy.log", At(2004, 1, 5), At(2004, 12, 31), false, "2004.log"},
      {"yyyymmdd.log", At(2003, 12, 31), At(2003, 12, 31, 23, 59, 59), false, "20031231.log"},
      // Times before the epoch (12/31/1984 00:00:00) count down from it.
      {"yyyymmdd.log", -43200, 0, true, "19841231.log"},
      {"yyyymmdd.log", -86400, -1, false, "19841230.log"},
      {"yyyymmdd.log", 43200, -1, true, "19841230.log"},
  };
  for (const PeriodCase& c : cases) {
    TDayFile name(c.picture, "", "");
    name.FileNameFor(c.first);
    // After a true answer LastTime equals `second`, so the FileNameFor below keeps that period;
    // after false it decodes again, finds no change and keeps the name of `first`.
    EXPECT_EQ(name.PeriodChanged(c.second), c.changed) << c.picture;
    EXPECT_EQ(name.FileNameFor(c.second), c.second_name) << c.picture;
  }
}

TEST(DayFile, MultiplierRoundsTheFinestPart) {
  TDayFile name("yymmddhh#06.log", "", "");
  EXPECT_EQ(name.Multiplier(), 6);
  EXPECT_EQ(name.PeriodSeconds(), 6 * 3600);
  // With #06 the hour rounds down to a multiple of 6: 5 gives 00, 17 gives 12, 18 stays 18; with
  // #15 minute 44 gives 30.
  EXPECT_EQ(name.FileNameFor(At(2003, 12, 31, 5, 59)), "03123100.log");
  EXPECT_EQ(name.FileNameFor(At(2003, 12, 31, 17, 0)), "03123112.log");
  EXPECT_EQ(name.FileNameFor(At(2003, 12, 31, 18, 0)), "03123118.log");
  TDayFile minutes("hhmi#15.log", "", "");
  EXPECT_EQ(minutes.PeriodSeconds(), 15 * 60);
  EXPECT_EQ(minutes.FileNameFor(At(2003, 12, 31, 9, 44)), "0930.log");
}

TEST(DayFile, MarkersAreFoundInTheFolderToo) {
  TDayFile name("yyyymmdd.log", "Admin\\", "");
  // The "mi" inside "Admin" is the first minute marker, so minute 07 is written over it and the
  // period becomes one minute.
  EXPECT_EQ(name.FileNameFor(At(2003, 12, 31, 10, 7)), "Ad07n\\20031231.log");
  EXPECT_EQ(name.PeriodSeconds(), 60);
}

TEST(DayFile, OddMultipliersStaySafe) {
  TDayFile zero("yyyymmdd#00.log", "", "");
  EXPECT_EQ(zero.Multiplier(), 1);
  EXPECT_EQ(zero.FileNameFor(At(2003, 12, 31)), "20031231.log");
  // A "#nn" before the markers shifts the name; digits never run past its end.
  TDayFile early("#02mmdd", "", "");
  const std::string written = early.FileNameFor(At(2003, 12, 31));
  EXPECT_EQ(written.size(), 4u);
}

TEST(DayFile, FirstNameForTimeZero) {
  TDayFile name("yyyymmdd.log", "", "");
  // LastTime starts at 0, yet the unset year still forces a first period, which gives 12/31/1984.
  EXPECT_EQ(name.FileNameFor(0), "19841231.log");
  EXPECT_FALSE(TDayFile().HasDatePart());
  // A default TDayFile has no markers, so FileNameFor returns its empty name unchanged.
  EXPECT_EQ(TDayFile().FileNameFor(At(2003, 1, 1)), "");
}

}  // namespace
}  // namespace qv
