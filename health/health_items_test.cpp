/*
 * Checks how a health report becomes named cache items. Each report figure must appear as text
 * under its item name, and the overall state text is derived from failing options and stale
 * stations. Tab-joined name lists must split back into the same names, and times are formatted on
 * the local clock.
 */
#include "health/health_items.h"

#include <map>

#include "gtest/gtest.h"
#include "health/testing/sample_health_report.h"

namespace qv {
namespace {

// Collects the item pairs into a map so tests can look items up by name; a name given twice keeps
// its last text, and a missing name reads as empty.
std::map<std::string, std::string> ItemMap(const THealthReport& report) {
  std::map<std::string, std::string> map;
  for (auto& [name, value] : HealthItems(report)) map[name] = value;
  return map;
}

TEST(HealthItemsTest, EveryFigureHasItsItem) {
  auto items = ItemMap(SampleHealthReport());
  EXPECT_EQ(items["$HEALTH.STATE"], "FAILING STALE");
  EXPECT_EQ(items["$HEALTH.QUEUE.DEPTH"], "12");
  EXPECT_EQ(items["$HEALTH.QUEUE.HIGHWATER"], "800");
  EXPECT_EQ(items["$HEALTH.QUEUE.OLDEST"], "3");
  EXPECT_EQ(items["$HEALTH.STORED.PERSECOND"], "200.0");
  EXPECT_EQ(items["$HEALTH.STORED.TOTAL"], "5000");
  EXPECT_EQ(items["$HEALTH.NOTSTORED"], "2");
  EXPECT_EQ(items["$HEALTH.OPTIONS"], "LOGS\tPGDB");
  EXPECT_EQ(items["$HEALTH.OPTION.PGDB.STATE"], "failing");
  EXPECT_EQ(items["$HEALTH.OPTION.LOGS.STATE"], "connected");
  EXPECT_EQ(items["$HEALTH.OPTION.LOGS.LASTSTORE"], "");
  EXPECT_EQ(items["$HEALTH.STATIONS"], "STN1\tSTN2");
  EXPECT_EQ(items["$HEALTH.STALE"], "STN2");
  EXPECT_EQ(items["$HEALTH.STATION.STN2.STALE"], "1");
  EXPECT_EQ(items["$HEALTH.STATION.STN1.READINGSTODAY"], "40");
  EXPECT_EQ(items["$HEALTH.STATION.STN1.THRESHOLD"], "180");
}

TEST(HealthItemsTest, StateTextFollowsOptionsAndStations) {
  THealthReport report;
  EXPECT_EQ(HealthStateText(report), "OK");
  // A paused option does not count as failing, so the state stays OK until a stale station
  // appears.
  report.Options = {{"A", TOptionState::kPaused, 0}};
  EXPECT_EQ(HealthStateText(report), "OK");
  report.Stations = {{"S", 0, 0, 0, 0, true}};
  EXPECT_EQ(HealthStateText(report), "STALE");
}

TEST(HealthItemsTest, TabListsRoundTripAndTimesAreLocal) {
  // Empty text yields no names, yet a trailing empty name still survives the round trip.
  EXPECT_TRUE(SplitTabList("").empty());
  const std::vector<std::string> names = {"A", "B C", ""};
  EXPECT_EQ(SplitTabList(TabList(names)), names);
  EXPECT_EQ(LocalTimeText(0), "");
  EXPECT_EQ(LocalTimeText(86400 * 365).size(), 19u);
}

}  // namespace
}  // namespace qv
