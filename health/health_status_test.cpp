/*
 * Checks the status command end to end. A report is published as items by HealthItems, read back
 * from that cache through ReadHealthItems, and rendered as a table and as JSON, with the verdict
 * from HealthIsBad.
 */
#include "health/health_status.h"

#include "gtest/gtest.h"
#include "health/health_items.h"
#include "health/testing/sample_health_report.h"

namespace qv {
namespace {

// The items a server with `report` holds, read as the status command does.
THealthItemTexts ReadBack(const THealthReport& report) {
  // Publishes the report's items into a local map. The reader fails for any name that was not
  // published, which also fails the expectation below.
  THealthItemTexts cache;
  for (auto& [name, text] : HealthItems(report)) cache[name] = text;
  THealthItemTexts items;
  EXPECT_TRUE(ReadHealthItems(
      [&cache](const std::string& name, std::string& text) {
        auto found = cache.find(name);
        if (found == cache.end()) return false;
        text = found->second;
        return true;
      },
      items));
  return items;
}

THealthReport Healthy() {
  THealthReport report;
  report.QueueDepth = 3;
  report.StoredPerSecond = 200;
  report.Options = {{"LOGS", TOptionState::kConnected, 0}};
  // A quote in the station name exercises JSON escaping. The fields are last update 0, interval
  // 60, threshold 180, 40 readings today, and not stale.
  report.Stations = {{"STN\"1", 0, 60, 180, 40, false}};
  return report;
}

TEST(HealthStatusTest, HealthyServerPrintsTableAndJson) {
  const THealthItemTexts items = ReadBack(Healthy());
  EXPECT_FALSE(HealthIsBad(items));
  const std::string table = HealthTable(items);
  EXPECT_NE(table.find("QVRuraDodud health: OK"), std::string::npos) << table;
  // The name column is 20 wide plus a separator, so 17 spaces follow LOGS.
  EXPECT_NE(table.find("LOGS                 connected"), std::string::npos) << table;
  EXPECT_NE(table.find("60 s"), std::string::npos) << table;
  const std::string json = HealthJson(items);
  EXPECT_NE(json.find("\"stored\":{\"perSecond\":200.0"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"name\":\"STN\\\"1\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"stale\":false"), std::string::npos) << json;
}

TEST(HealthStatusTest, FailingOptionOrStaleStationIsBad) {
  THealthReport failing = Healthy();
  // A single failing option is enough, even beside a connected one.
  failing.Options.push_back({"PGDB", TOptionState::kFailing, 0});
  EXPECT_TRUE(HealthIsBad(ReadBack(failing)));
  THealthReport stale = Healthy();
  stale.Stations[0].Stale = true;
  const THealthItemTexts items = ReadBack(stale);
  EXPECT_TRUE(HealthIsBad(items));
  EXPECT_NE(HealthTable(items).find("STALE"), std::string::npos);
  EXPECT_NE(HealthJson(items).find("\"stale\":true"), std::string::npos);
  THealthReport paused = Healthy();
  paused.Options[0].State = TOptionState::kPaused;
  // Paused is not failing, so the server is not bad.
  EXPECT_FALSE(HealthIsBad(ReadBack(paused)));
}

TEST(HealthStatusTest, AFailedReadFailsTheWhole) {
  THealthItemTexts items;
  // The first global item fails, so the whole read fails.
  EXPECT_FALSE(ReadHealthItems([](const std::string&, std::string&) { return false; }, items));
}

TEST(HealthStatusTest, TheTableAndTheJsonOfATroubledServer) {
  const THealthItemTexts items = ReadBack(SampleHealthReport());
  // STN2, with no learnt interval, shows ? in the table but 0 in the JSON. Empty time texts print
  // blank in the table and as "" in the JSON, while JSON numbers are bare.
  EXPECT_EQ(HealthTable(items),
            "QVRuraDodud health: FAILING STALE\n"
            "Input queue: 12 waiting (high-water 800), oldest 3 s\n"
            "Stored: 200.0 per second (last minute), 5000 in all, 2 not stored\n"
            "\n"
            "Option               State         Last store\n"
            "LOGS                 connected     \n"
            "PGDB                 failing       \n"
            "\n"
            "Station              Last update          Every    Today    Stale\n"
            "STN1                                      60 s     40       \n"
            "STN2                                      ?        5        STALE\n");
  EXPECT_EQ(HealthJson(items),
            "{\"state\":\"FAILING STALE\","
            "\"queue\":{\"depth\":12,\"highWater\":800,\"oldestSeconds\":3},"
            "\"stored\":{\"perSecond\":200.0,\"total\":5000,\"notStored\":2},"
            "\"options\":[{\"name\":\"LOGS\",\"state\":\"connected\",\"lastStore\":\"\"},"
            "{\"name\":\"PGDB\",\"state\":\"failing\",\"lastStore\":\"\"}],"
            "\"stations\":[{\"name\":\"STN1\",\"lastUpdate\":\"\",\"intervalSeconds\":60,"
            "\"thresholdSeconds\":180,\"readingsToday\":40,\"stale\":false},"
            "{\"name\":\"STN2\",\"lastUpdate\":\"\",\"intervalSeconds\":0,"
            "\"thresholdSeconds\":90,\"readingsToday\":5,\"stale\":true}]}\n");
}

// The status command reads back every item the server publishes, and no other.
TEST(HealthStatusTest, EveryPublishedItemIsReadBack) {
  THealthItemTexts published;
  for (auto& [name, text] : HealthItems(SampleHealthReport())) published[name] = text;
  // Equality shows the reader asks for every published name, and an unpublished name would have
  // failed the read.
  EXPECT_EQ(ReadBack(SampleHealthReport()), published);
}

}  // namespace
}  // namespace qv
