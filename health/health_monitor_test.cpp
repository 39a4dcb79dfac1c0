/*
 * Drives THealthMonitor with chosen times. The tests check staleness learning and returns, the
 * fixed-threshold override, the median interval, the queue and rate figures, and the daily and
 * total counts, as well as the one-hour rate history of THealthHistory.
 */
#include "health/health_monitor.h"

#include <chrono>

#include "gtest/gtest.h"
#include "health/health_history.h"

namespace qv {
namespace {

using std::chrono::seconds;

// Offsets seconds from a fixed base instant, so every test works with whole-second times.
THealthTime At(int64_t s) { return THealthTime(seconds(1'800'000'000 + s)); }

// Arrivals of one station at the given seconds.
void Arrive(THealthMonitor& monitor, const std::string& station, std::initializer_list<int> times) {
  for (int t : times) monitor.NoteArrival(station, 1, At(t));
}

TEST(HealthMonitorTest, StationGoesStaleAfterThreeUsualIntervalsAndComesBack) {
  THealthMonitor monitor(At(0));
  // Transmissions every 60 s, each a burst of three records.
  for (int t : {0, 60, 120, 180}) Arrive(monitor, "STN1", {t, t, t});
  EXPECT_TRUE(monitor.TakeStaleChanges(At(360)).empty());  // 180 s silent: not above 3 x 60
  const auto stale = monitor.TakeStaleChanges(At(361));
  // The threshold is three usual intervals of 60 s; at 361 s the silence is 361 - 180 = 181 s,
  // just over it.
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].Station, "STN1");
  EXPECT_TRUE(stale[0].Stale);
  EXPECT_EQ(stale[0].Threshold, 180);
  EXPECT_TRUE(monitor.TakeStaleChanges(At(400)).empty());  // reported once
  THealthReport report = monitor.Report(At(400));
  ASSERT_EQ(report.Stations.size(), 1u);
  EXPECT_TRUE(report.Stations[0].Stale);
  EXPECT_EQ(report.Stations[0].UsualInterval, 60);
  // Four bursts of three records each, all on one local day.
  EXPECT_EQ(report.Stations[0].ReadingsToday, 12);

  Arrive(monitor, "STN1", {500});
  const auto back = monitor.TakeStaleChanges(At(501));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_FALSE(back[0].Stale);
  // The silence runs from the last arrival at 180 s to the return at 500 s.
  EXPECT_EQ(back[0].SilentSeconds, 320);
  EXPECT_FALSE(monitor.Report(At(501)).Stations[0].Stale);
}

TEST(HealthMonitorTest, AStationIsNotJudgedBeforeItsIntervalIsLearnt) {
  THealthMonitor monitor(At(0));
  Arrive(monitor, "NEW", {0, 0, 30});  // one interval only
  // The burst at 0 and the record at 30 give a single interval of 30 s, one short of
  // kIntervalsNeeded, so the threshold stays 0.
  EXPECT_TRUE(monitor.TakeStaleChanges(At(10000)).empty());
  EXPECT_EQ(monitor.Report(At(10000)).Stations[0].Threshold, 0);
}

TEST(HealthMonitorTest, ASetThresholdOverridesTheLearntOne) {
  THealthMonitor monitor(At(0));
  monitor.SetStaleThreshold(20);
  Arrive(monitor, "STN2", {0});  // a threshold set judges even a new station
  // A silence of exactly 20 s does not exceed the threshold.
  EXPECT_TRUE(monitor.TakeStaleChanges(At(20)).empty());
  const auto stale = monitor.TakeStaleChanges(At(21));
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].Threshold, 20);
}

TEST(HealthMonitorTest, UsualIntervalIsTheMedianSoOneOutageDoesNotMoveIt) {
  THealthMonitor monitor(At(0));
  Arrive(monitor, "STN3", {0, 10, 20, 1000, 1010, 1020});
  // The intervals 10, 10, 980, 10, 10 have a median of 10, so the 980 s outage is ignored.
  EXPECT_EQ(monitor.Report(At(1020)).Stations[0].UsualInterval, 10);
}

TEST(HealthMonitorTest, QueueHighWaterRateAndCounters) {
  THealthMonitor monitor(At(0));
  monitor.NoteArrival("A", 7, At(0));
  // The fields are depth 3, oldest 2 s, stored 100 and not stored 4; the high-water mark of 7
  // comes from the earlier arrival.
  monitor.Sample({3, 2, 100, 4}, At(10));
  THealthReport report = monitor.Report(At(10));
  EXPECT_EQ(report.QueueDepth, 3);
  EXPECT_EQ(report.QueueHighWater, 7);
  EXPECT_EQ(report.OldestQueuedSeconds, 2);
  EXPECT_DOUBLE_EQ(report.StoredPerSecond, 10.0);  // 100 in the first 10 s
  EXPECT_EQ(report.NotStored, 4u);
  // After the first minute the rate covers the last minute only.
  for (int t = 11; t <= 200; ++t) monitor.Sample({0, 0, 100 + 5u * (t - 10), 4}, At(t));
  // At 200 s the window's front is the sample taken at 140 s, so the rate is (1050 - 750) / 60 =
  // 5.
  EXPECT_NEAR(monitor.Report(At(200)).StoredPerSecond, 5.0, 1e-9);
  monitor.Sample({9, 0, 1050, 4}, At(201));
  EXPECT_EQ(monitor.Report(At(201)).QueueHighWater, 9);
}

TEST(HealthMonitorTest, ReadingsTodayStartAgainOnANewDay) {
  THealthMonitor monitor(At(0));
  Arrive(monitor, "D", {0, 5});
  EXPECT_EQ(monitor.Report(At(5)).Stations[0].ReadingsToday, 2);
  // Two days later, with no arrival yet, the stored day differs, so the count reads 0 before any
  // record resets it.
  EXPECT_EQ(monitor.Report(At(5 + 2 * 86400)).Stations[0].ReadingsToday, 0);
  Arrive(monitor, "D", {2 * 86400});
  EXPECT_EQ(monitor.Report(At(2 * 86400)).Stations[0].ReadingsToday, 1);
}

TEST(HealthHistoryTest, RatesPerSecondOverTheLastHour) {
  THealthHistory history;
  history.Add(1000, 50, 4);
  history.Add(1001, 250, 9);
  history.Add(1003, 450, 0);
  ASSERT_EQ(history.Points().size(), 3u);
  EXPECT_EQ(history.Points()[0].StoredPerSecond, 0);
  // Rates come from neighbouring points: (250 - 50) / 1 = 200 and (450 - 250) / 2 = 100; the first
  // point has no predecessor.
  EXPECT_EQ(history.Points()[1].StoredPerSecond, 200);
  EXPECT_EQ(history.Points()[1].QueueDepth, 9);
  EXPECT_EQ(history.Points()[2].StoredPerSecond, 100);
  history.Add(1000 + 3601, 450, 0);
  // The point at 1000 is more than 3600 s older than the new one and is dropped, while 1001,
  // exactly 3600 s older, is kept.
  EXPECT_EQ(history.Points().front().Time, 1001);
}

// Counts that never go down: every arrival, per station and in all, and the
// order in which the stations were first heard from.
TEST(HealthMonitorTest, ArrivalsAreCountedFromTheStart) {
  THealthMonitor monitor(At(0));
  Arrive(monitor, "STN2", {0, 0, 60});
  Arrive(monitor, "STN1", {1});
  // A day later: "today" starts again, the totals do not.
  Arrive(monitor, "STN2", {86400 * 2});
  monitor.Sample({0, 0, 3, 1, 2}, At(86400 * 2));
  const THealthReport report = monitor.Report(At(86400 * 2));
  // Four records from STN2 plus one from STN1. The report lists stations by name, so STN1 comes
  // first despite its Order of 1.
  EXPECT_EQ(report.Received, 5u);
  EXPECT_EQ(report.StoredTotal, 3u);
  EXPECT_EQ(report.NotStored, 1u);
  EXPECT_EQ(report.Declined, 2u);
  ASSERT_EQ(report.Stations.size(), 2u);
  EXPECT_EQ(report.Stations[0].Station, "STN1");
  EXPECT_EQ(report.Stations[0].Readings, 1u);
  EXPECT_EQ(report.Stations[0].Order, 1);
  EXPECT_EQ(report.Stations[1].Readings, 4u);
  // Only the record from two days later counts as today.
  EXPECT_EQ(report.Stations[1].ReadingsToday, 1);
  EXPECT_EQ(report.Stations[1].Order, 0);
}

}  // namespace
}  // namespace qv
