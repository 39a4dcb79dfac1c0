// The HDB schema's functions called by psql, as any client of the
// database calls them.
#include <string>

#include "tests/hdb_test_support.h"

namespace qv {
namespace {

using HdbSchemaTest = HdbDatabaseTest;

// A second create of the hdb kind on the test database exits with 0, while an unknown kind exits
// with 2, which is distinct from the exit code 1 that the SQLite refusal at the end of this file
// expects.
TEST_F(HdbSchemaTest, RunsAgainOnItsOwnDatabase) {
  std::string out;
  EXPECT_EQ(RunQvdb(db_, "create --kind hdb QVTEST", out), 0) << out;
  EXPECT_EQ(RunQvdb(db_, "create --kind nosuch QVTEST", out), 2) << out;
}

// Both calls share station, sensor, time tag and source, so the second call meets the first call's
// row. The numeric function keeps ORIG_VALUE at 1.5 and takes only the new ED_VALUE of 2.5, while
// the text function replaces TEXT_VALUE outright. Rows{"0"} is the return code of each call.
TEST_F(HdbSchemaTest, AnUpdateKeepsTheOriginalValue) {
  // The prefix stops after in_source so that each call can append its own value arguments and the
  // closing parenthesis.
  const std::string call =
      "SELECT QV_INSERT_OR_UPDATE_DATA_ONLY(in_station_id => 'STN1', in_sensorname => 'WL', "
      "in_time_tag => '2003-01-02 04:05:06', in_source => 'S', ";
  EXPECT_EQ(Client(call + "in_orig_value => 1.5, in_ed_value => 1.5)"), Rows{"0"});
  EXPECT_EQ(Client(call + "in_orig_value => 2.5, in_ed_value => 2.5)"), Rows{"0"});
  EXPECT_EQ(Client("SELECT ORIG_VALUE, ED_VALUE FROM QV_DATA1"), Rows{"1.5|2.5"});

  const std::string text =
      "SELECT QV_INS_OR_UPD_TXTDATA_ONLY('STN1', 'NOTE', '2003-01-02 04:05:06', 'S', ";
  EXPECT_EQ(Client(text + "'first')"), Rows{"0"});
  EXPECT_EQ(Client(text + "'second')"), Rows{"0"});
  EXPECT_EQ(Client("SELECT TEXT_VALUE FROM QV_TXTDATA1"), Rows{"second"});
}

TEST_F(HdbSchemaTest, LastUpdateAndLastPollOnlyMoveForward) {
  // The site row is inserted first because both functions update the LAST_UPDATE or LAST_POLL
  // column of an existing QV_SITES row.
  Client("INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1')");
  for (const char* function : {"QV_UPDATE_LAST_UPDATE", "QV_UPDATE_LAST_POLL"}) {
    // The column to read is derived from the function name, so one loop body checks both
    // functions.
    const std::string column =
        std::string(function) == "QV_UPDATE_LAST_POLL" ? "LAST_POLL" : "LAST_UPDATE";
    const std::string call = std::string("SELECT ") + function + "('";
    const std::string read = "SELECT " + column + " FROM QV_SITES";
    EXPECT_EQ(Client(call + "2003-01-02 00:00:00', 'STN1')"), Rows{"0"});
    EXPECT_EQ(Client(read), Rows{"2003-01-02 00:00:00"});
    // The return code of the earlier time is not checked; only the unchanged column matters. The
    // value 2003-01-01 loses to the stored 2003-01-02, and 2003-01-03 then wins.
    Client(call + "2003-01-01 00:00:00', 'STN1')");
    EXPECT_EQ(Client(read), Rows{"2003-01-02 00:00:00"}) << function;
    Client(call + "2003-01-03 00:00:00', 'STN1')");
    EXPECT_EQ(Client(read), Rows{"2003-01-03 00:00:00"}) << function;
  }
}

// The argument after 47 lands in FREQ_OFFSET and the second of the two 300s in ACTUAL_LEN, as the
// select shows. The second call replaces those (-1 to 2, 300 to 301) but passes a NULL battery, so
// 12.5 stays. A non-null 13.25 replaces it.
TEST_F(HdbSchemaTest, AGoesUpdateKeepsTheBatteryWhenNull) {
  const std::string call =
      "SELECT QV_INSERT_OR_UPDATE_GOESQC('CE1234', '2003-01-02 04:05:06', 'G', 'STN1', 'G', "
      "47, ";
  Client(call + "-1, '+N', 'N', 195, 'E', 'N', 300, 300, 0, NULL, 12.5)");
  Client(call + "2, '+N', 'N', 195, 'E', 'N', 300, 301, 0, NULL, NULL)");
  EXPECT_EQ(Client("SELECT FREQ_OFFSET, ACTUAL_LEN, BATTERY_VOLTAGE FROM QV_GOESQC"),
            Rows{"2|301|12.5"});
  Client(call + "2, '+N', 'N', 195, 'E', 'N', 300, 301, 0, NULL, 13.25)");
  EXPECT_EQ(Client("SELECT BATTERY_VOLTAGE FROM QV_GOESQC"), Rows{"13.25"});
}

// The row is inserted through QV_SITES and read back through qv_ext_sites, then deleted through
// the ext tables and counted through the QV_ names. Both names therefore reach the same rows. The
// sensor is deleted before its station within one client call.
TEST_F(HdbSchemaTest, StationsAndSensorsAreViewsOverTheExtTables) {
  Client("INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y')");
  Client(
      "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, SITE_DATATYPE_ID) "
      "VALUES ('STN1', 'WL', 17)");
  EXPECT_EQ(Client("SELECT STATION_ID FROM qv_ext_sites"), Rows{"STN1"});
  EXPECT_EQ(Client("SELECT SITE_DATATYPE_ID FROM QV_SITESENSORS"), Rows{"17"});
  Client(
      "DELETE FROM qv_ext_sitesensors WHERE STE_STATION_ID = 'STN1';"
      "DELETE FROM qv_ext_sites WHERE STATION_ID = 'STN1'");
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITES"), Rows{"0"});
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITESENSORS"), Rows{"0"});
}

// The InSQL numeric function takes the time as text and answers with a code.
class InSqlSchemaTest : public HdbDatabaseTest {
 protected:
  // kind_ is set in the constructor so that it is already in place when the base fixture's SetUp
  // runs.
  InSqlSchemaTest() { kind_ = "insql"; }
};

// Only the first case is stored. Time tags must be MM/DD/YYYY HH:MM:SS with two-digit fields and a
// real date, so month 13, February 30, unpadded fields and a NULL time answer 1. An empty or NULL
// station answers 2.
TEST_F(InSqlSchemaTest, DataFunctionsAnswerWithACode) {
  const struct {
    const char* station;
    const char* time;
    const char* code;
  } cases[] = {
      {"'STN1'", "'01/02/2003 04:05:06'", "0"},
      {"'STN1'", "'13/45/2003 10:00:00'", "1"},
      {"'STN1'", "'02/30/2003 10:00:00'", "1"},
      {"'STN1'", "'1/2/2003 4:05:06'", "1"},
      {"'STN1'", "NULL", "1"},
      {"''", "'01/02/2003 04:05:06'", "2"},
      {"NULL", "'01/02/2003 04:05:06'", "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Client(std::string("SELECT QV_INSERT_OR_UPDATE_DATA_ONLY(in_station_id => ") +
                     c.station + ", in_sensorname => 'WL', in_time_tag => " + c.time +
                     ", in_source => 'S', in_orig_value => 4, in_ed_value => 4)"),
              Rows{c.code})
        << c.station << " " << c.time;
  }
  // A single row shows that none of the refused cases wrote anything, and that the text time
  // became the timestamp 2003-01-02 04:05:06.
  EXPECT_EQ(Client("SELECT STATION_ID, TIME_TAG, ORIG_VALUE FROM QV_DATA1"),
            Rows{"STN1|2003-01-02 04:05:06|4"});
  // A NULL sensor name makes the text function answer 2, the same code as a missing station in the
  // numeric function.
  EXPECT_EQ(Client("SELECT QV_INS_OR_UPD_TXTDATA_ONLY('STN1', 'T', '2003-01-02', 'S', 'x'), "
                   "QV_INS_OR_UPD_TXTDATA_ONLY('STN1', NULL, '2003-01-02', 'S', 'x')"),
            Rows{"0|2"});
  // The shared functions work on the plain QV_SITES table here.
  Client("INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1')");
  Client("SELECT QV_UPDATE_LAST_POLL('2003-01-02 00:00:00', 'STN1')");
  EXPECT_EQ(Client("SELECT LAST_POLL FROM QV_SITES"), Rows{"2003-01-02 00:00:00"});
}

// The refusal needs no server: an SQLite alias never gets the functions.
TEST(HdbSchemaOnSqlite, IsRefused) {
  // This test uses its own SQLite TestDatabase instead of the PostgreSQL fixture, so it needs no
  // server.
  TestDatabase db;
  std::string why;
  ASSERT_TRUE(db.Create(TestEngine::kSqlite, why)) << why;
  std::string out;
  // Exit code 1, together with the exact message, is the refusal. No schema is made on the SQLite
  // alias.
  EXPECT_EQ(RunQvdb(db, "create --kind hdb QVTEST", out), 1);
  EXPECT_EQ(out, "qvdb: QVTEST: stored procedures need a PostgreSQL database\n");
}

}  // namespace
}  // namespace qv
