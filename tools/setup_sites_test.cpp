/*
 * Checks that setup text is read into stations and sensors, that faults name their line, and that
 * the result loads into a new SQLite database through the platform provider. The database test
 * writes the same sites twice, so the second pass exercises the update path on rows the first pass
 * inserted.
 */
#include "tools/setup_sites.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/platform_db_provider.h"

namespace qv {
namespace {

// Mixes sections with [Values] keys, lower-case names, a quoted IsText, a comment line and a
// [General] section that the reader skips.
constexpr char kSetup[] =
    "[General]\n"
    "SummaryFlag = TRUE\n"
    "[Station stn1]\n"
    "Enabled = YES\n"
    "[Sensor STN1:wl]\n"
    "Enable = TRUE\n"
    "RightDigits = 3\n"
    "[sensor STN1:MSG]\n"
    "Enable = TRUE\n"
    "IsText = \"TRUE\"\n"
    "; a comment\n"
    "[Sensor STN2:Q]\n"
    "Enable = FALSE\n"
    "[Values]\n"
    "STATION:STN3,Enabled = NO\n"
    "Sensor:STN1:WL,Enabled = YES\n"
    "Sensor:STN3:TA,Enable = 1\n";

TEST(SetupSitesTest, ReadsStationsAndSensors) {
  TSetupSites sites;
  std::string error;
  ASSERT_TRUE(ReadSetupSites(kSetup, "test.ini", sites, error)) << error;
  // STN1 comes from its own section, STN2 only from its sensor section and so keeps the default
  // Enabled, and STN3 from a [Values] key that sets Enabled = NO.
  ASSERT_EQ(sites.Stations.size(), 3u);
  EXPECT_EQ(sites.Stations[0].Station, "STN1");
  EXPECT_EQ(sites.Stations[1].Station, "STN2");
  EXPECT_TRUE(sites.Stations[1].Enabled);
  EXPECT_FALSE(sites.Stations[2].Enabled);
  // Sensor:STN1:WL in [Values] changes the WL already read rather than adding a fifth sensor, so
  // the order is WL, MSG, Q, TA.
  ASSERT_EQ(sites.Sensors.size(), 4u);
  EXPECT_EQ(sites.Sensors[0].Sensor, "WL");
  EXPECT_EQ(sites.Sensors[0].RightDigits, 3);
  EXPECT_TRUE(sites.Sensors[0].Enabled);
  EXPECT_TRUE(sites.Sensors[1].IsText);
  EXPECT_FALSE(sites.Sensors[2].Enabled);
  EXPECT_EQ(sites.Sensors[3].Station, "STN3");
  EXPECT_TRUE(sites.Sensors[3].Enabled);
}

TEST(SetupSitesTest, FaultsNameTheLine) {
  TSetupSites sites;
  std::string error;
  EXPECT_FALSE(ReadSetupSites("[Sensor A:B]\nRightDigits = many\n", "x.ini", sites, error));
  EXPECT_EQ(error, "x.ini:2: RightDigits is not a number of decimals");
  EXPECT_FALSE(ReadSetupSites("\n\njust words\n", "x.ini", sites, error));
  EXPECT_EQ(error, "x.ini:3: expected Name = Value");
}

TEST(SetupSitesTest, LoadsIntoANewSqliteDatabaseAndUpdatesOnReload) {
  // The process id in the folder name keeps concurrent runs apart.
  const auto folder =
      std::filesystem::temp_directory_path() / ("qv_sites_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  TPlatformDbProvider provider((folder / "none.conf").string(), folder.string());
  TDbError db_error;
  auto db = provider.Open({"SITES", "", ""}, db_error);
  ASSERT_NE(db, nullptr) << db_error.Message;
  TSetupSites sites;
  std::string error;
  ASSERT_TRUE(ReadSetupSites(kSetup, "test.ini", sites, error));
  int inserted = 0, updated = 0;
  ASSERT_TRUE(WriteSetupSites(*db, sites, inserted, updated, error)) << error;
  // Seven rows: three stations plus four sensors.
  EXPECT_EQ(inserted, 7);
  EXPECT_EQ(updated, 0);
  // Only WL's Enabled changes, so the row check below shows that an update rewrites ENABLED as
  // "N".
  sites.Sensors[0].Enabled = false;
  ASSERT_TRUE(WriteSetupSites(*db, sites, inserted, updated, error)) << error;
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(updated, 7);
  TDbRows rows;
  ASSERT_TRUE(db->Execute("SELECT * FROM QV_SITESENSORS ORDER BY STE_STATION_ID, SENSORNAME", {},
                          &rows, db_error));
  // Ordered by station, then by name, so MSG comes before WL under STN1.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.Value(0, "SENSORNAME").AsText(), "MSG");
  EXPECT_EQ(rows.Value(0, "DATA_TABLE").AsText(), "QV_TXTDATA1");
  EXPECT_EQ(rows.Value(1, "SENSORNAME").AsText(), "WL");
  EXPECT_EQ(rows.Value(1, "ENABLED").AsText(), "N");
  EXPECT_EQ(rows.Value(1, "RIGHT_DIGIT").AsInteger(), 3);
  // The connection is closed before its folder is removed.
  db.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qv
