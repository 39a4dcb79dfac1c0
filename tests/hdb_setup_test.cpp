// The setup tables and templates of the HDB and InSQL stores on the real
// PostgreSQL server with the schema qvdb makes; rows checked with psql.
#include <algorithm>
#include <functional>

#include "storage/db/hdb_server.h"
#include "storage/db/insql_server.h"
#include "storage/db/procedure_setup.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/hdb_test_support.h"

namespace qv {
namespace {

// The fixture is parameterised by schema kind. Its SetUp sets kind_ before the base SetUp, builds
// the store class of that kind over the fixture's alias, then calls Prepare and Connect. TInSQLSvr
// is held through a unique_ptr to THDBSvr, so it derives from THDBSvr.
class ProcedureSetupTest : public HdbDatabaseTest,
                           public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    kind_ = GetParam();
    HdbDatabaseTest::SetUp();
    // When the base fixture skipped or failed fatally, no store is built and store_ stays null, so
    // the test bodies must not run on it.
    if (IsSkipped() || HasFatalFailure()) return;
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = hdb() ? kStoreHdb : kStoreInSql;
    setup.DatabaseName = db_.alias();
    // The backup log goes under the database's folder, so each test's log files stay apart.
    setup.LogFolder = db_.folder() + "/log/";
    // The lookup is an empty in-memory one. Setup here comes from the database, not from the
    // lookup.
    auto context = MakeContext(std::make_shared<TMemorySetupLookup>());
    if (hdb()) {
      store_ = std::make_unique<THDBSvr>(setup, context, &db_.provider());
    } else {
      store_ = std::make_unique<TInSQLSvr>(setup, context, &db_.provider());
    }
    // Prepare runs before Connect. The store is connected once here and reused by every test body.
    store_->Prepare();
    std::string error;
    ASSERT_TRUE(store_->Connect("qvruradodud", error)) << error;
  }

  bool hdb() const { return kind_ == "hdb"; }

  // A station with every kind of column filled.
  static TStationSetup Station(const std::string& name) {
    TStationSetup s;
    s.STATION_ID = name;
    s.ENABLED = true;
    s.UNIT_ID = "unit7";
    // The quote and semicolon in SITE_COMMENT check that values are bound; the comment reads back
    // unchanged.
    s.SITE_COMMENT = "it's; here";
    s.INSTALLATION_DATE = 6000000;
    s.LATITUDE = 45.5f;
    s.LONGITUDE = -120.25f;
    s.PRIMARY_CHANNEL = 195;
    s.REPORTING_TIME = 3723;  // 01:02:03
    s.REPORTING_INTERVAL = 5400;
    s.GMT_OFFSET = -8;
    s.SITE_TYPE = 3;
    s.POLL_TYPE = 2;
    s.LAST_POLL = 6000100;
    s.QUICK_PROTOCOL = true;
    s.RDI_STAYON = 86399;
    // Only the part after STATION: is written to the TEMPLATE_NAME column (TPL), and the read puts
    // the prefix back (STATION:TPL).
    s.TEMPLATE_NAME = "STATION:tpl";
    s.SITE_LONG_NAME = "Main Dam";
    s.SITE_CODE = 77;
    s.RIVER_MILE = 12.5f;
    s.PICTURE_FILE_NAME = "dam.png";
    return s;
  }

  // In Sensor, ROUNDOFF_TIME 900 stays within a day. ALERT_TYPE 2 is stored as the text WIND RUN.
  // USE_REJECT_LOW, REJECT_LOW_LIMIT and NO_ALARM_INTERVAL show where the HDB and InSQL functions
  // differ.
  static TSensorSetup Sensor(const std::string& station, const std::string& name) {
    TSensorSetup s;
    s.STE_STATION_ID = station;
    s.SENSORNAME = name;
    s.ENABLED = true;
    s.DATA_TABLE = "QV_DATA1";
    s.TAGNAME = "tag";
    s.RAWLIST = "1,2";
    s.RIGHT_DIGIT = 3;
    s.ROUNDOFF_TIME = 900;
    s.DATA_STORE_INTERVAL = 3600;
    s.ALERT_TYPE = 2;
    s.OFFSET = 1.25f;
    s.HIGH_ALARM = 4;
    s.NO_CHANGE_INTERVAL = 7;
    s.AVG_INTERVAL = 9;
    s.MIKE11_LABEL_2 = "m2";
    s.NO_ALARM_INTERVAL = 11;
    s.USE_REJECT_LOW = true;
    s.REJECT_LOW_LIMIT = 1.5f;
    return s;
  }

  // store_ is typed as THDBSvr because the InSQL store is held through the same pointer.
  std::unique_ptr<THDBSvr> store_;
  // info_ and error_ are shared out-parameters that carry over between calls. Tests that compare
  // error_ exactly clear it first.
  std::string info_, error_;
};

// pronargs counts the visible function's parameters. The sensor function has 72 on HDB and 63 on
// InSQL, and HDB has no poll group function at all, hence no rows.
TEST_P(ProcedureSetupTest, TheFunctionsTakeTheirParameters) {
  const std::string count =
      "SELECT pronargs FROM pg_proc WHERE pg_function_is_visible(oid) AND proname = "
      "lower('QV_INSERT_OR_UPDATE_";
  EXPECT_EQ(Client(count + "SITE')"), Rows{"63"});
  EXPECT_EQ(Client(count + "SENSOR')"), Rows{hdb() ? "72" : "63"});
  EXPECT_EQ(Client(count + "POLLGROUPS')"), hdb() ? Rows{} : Rows{"18"});
  // psql calls the station function twice: one row, updated.
  const std::string call =
      "SELECT QV_INSERT_OR_UPDATE_SITE(in_station_id => 'P1', in_enabled => 'Y', "
      "in_reporting_time => '1899-12-30 01:00:00', in_site_long_name => ";
  EXPECT_EQ(Client(call + "'first')"), Rows{"0"});
  EXPECT_EQ(Client(call + "'second')"), Rows{"0"});
  EXPECT_EQ(Client("SELECT STATION_ID, SITE_LONG_NAME, REPORTING_TIME FROM QV_SITES"),
            Rows{"P1|second|1899-12-30 01:00:00"});
}

// The write uppercases STATION_ID and UNIT_ID (stn9 to STN9, unit7 to UNIT7) and reports "Updated"
// even for a new station. BASIN is never set and stays NULL.
TEST_P(ProcedureSetupTest, StationsGoThroughTheFunction) {
  const TStationSetup written = Station("stn9");
  ASSERT_TRUE(store_->WriteStationSetup(written, info_, error_)) << error_;
  EXPECT_EQ(info_, "Updated Station Setup for stn9");
  EXPECT_EQ(Client("SELECT STATION_ID, UNIT_ID, TEMPLATE_NAME, SITE_COMMENT, REPORTING_TIME, "
                   "REPORTING_INTERVAL, PRIMARY_CHANNEL, BASIN FROM QV_SITES"),
            Rows{"STN9|UNIT7|TPL|it's; here|1899-12-30 01:02:03|1.5|195|NULL"});
  TStationSetup read;
  ASSERT_TRUE(store_->ReadStationSetup("STN9", read, error_)) << error_;
  TStationSetup expected = written;
  expected.STATION_ID = "STN9";
  expected.UNIT_ID = "UNIT7";
  expected.TEMPLATE_NAME = "STATION:TPL";
  // UPDATE_TIME is set on the database side, so it is taken from the read rather than predicted.
  expected.UPDATE_TIME = read.UPDATE_TIME;
  // Columns the function does not write keep the record's defaults.
  expected.LOG_FILE_NAME = "[default]";
  expected.MBBASE_REGISTER = 1;
  expected.MSGPARITY = 1;
  EXPECT_EQ(read, expected);

  // A second write with the same STATION_ID updates the one row instead of adding one.
  TStationSetup changed = written;
  changed.SITE_LONG_NAME = "Upper Dam";
  ASSERT_TRUE(store_->WriteStationSetup(changed, info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT count(*), max(SITE_LONG_NAME) FROM QV_SITES"), Rows{"1|Upper Dam"});

  TStationSetup late = Station("stn10");
  late.RDI_BASE_TIME = 86400;  // no time of day
  // RDI_BASE_TIME 86400 is a whole day, not a time within one. The write fails with 631, and the
  // count of 1 shows that stn10 was not half-written.
  EXPECT_FALSE(store_->WriteStationSetup(late, info_, error_));
  // rfind with position 0 returns 0 only when error_ begins with the text, so these checks test a
  // prefix.
  EXPECT_EQ(error_.rfind("Error 631: Unable to save Station parameters to Database - stn10\r\n", 0),
            0u)
      << error_;
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITES"), Rows{"1"});
}

// Where the stores differ on a station's numbers that are not numbers.
TEST_P(ProcedureSetupTest, AStationLatitudeThatIsNoNumber) {
  ASSERT_TRUE(store_->WriteStationSetup(Station("S1"), info_, error_)) << error_;
  // NaN is a float value that PostgreSQL accepts, so the row holds a latitude that is not a finite
  // number.
  Client("UPDATE QV_SITES SET LATITUDE = 'NaN'");
  TStationSetup read;
  // error_ is cleared so that the exact comparison below sees only what this read writes.
  error_.clear();
  // The HDB read succeeds with LATITUDE 0 and the other numbers intact. The InSQL read fails with
  // 643 and names the column.
  EXPECT_EQ(store_->ReadStationSetup("S1", read, error_), hdb());
  if (hdb()) {
    EXPECT_EQ(read.LATITUDE, 0);
    EXPECT_EQ(read.LONGITUDE, -120.25f);
  } else {
    EXPECT_EQ(error_,
              "Error 643: Unable to retrieve Station Setup parameters - S1\r\nLATITUDE is not a "
              "number");
  }
}

// The HDB function keeps all 72 sensor parameters, the InSQL one 63.
TEST_P(ProcedureSetupTest, SensorsGoThroughTheFunction) {
  // Both passes report "Inserted", so a repeated write with the same key goes through the
  // insert-or-update function rather than failing.
  const TSensorSetup written = Sensor("stn1", "wl");
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(store_->WriteSensorSetup(written, info_, error_)) << error_;
    EXPECT_EQ(info_, "Inserted Sensor Setup for \"stn1.wl\"");
  }
  // The first six columns match on both kinds. HDB also stores USE_REJECT_LOW Y, 1.5 and 11, while
  // InSQL leaves those three NULL.
  EXPECT_EQ(Client("SELECT STE_STATION_ID, SENSORNAME, ROUNDOFF_TIME, DATA_STORE_INTERVAL, "
                   "ALERT_TYPE, NO_CHANGE_INTERVAL, MIKE11_LABEL_2, USE_REJECT_LOW, "
                   "REJECT_LOW_LIMIT, NO_ALARM_INTERVAL FROM QV_SITESENSORS"),
            Rows{hdb() ? "STN1|WL|900|3600|WIND RUN|7|m2|Y|1.5|11"
                       : "STN1|WL|900|3600|WIND RUN|7|m2|NULL|NULL|NULL"});
  TSensorSetup read;
  ASSERT_TRUE(store_->ReadSensorSetup("stn1", "wl", read, error_)) << error_;
  EXPECT_EQ(read.ROUNDOFF_TIME, 900);
  EXPECT_EQ(read.ALERT_TYPE, 2);
  EXPECT_EQ(read.OFFSET, 1.25f);
  // USE_REJECT_LOW reads back true only on HDB, matching the NULL that InSQL stored.
  EXPECT_EQ(read.USE_REJECT_LOW, hdb());
  EXPECT_EQ(read.AVG_INTERVAL, 0);  // not read by these stores
  // HDB stored NO_ALARM_INTERVAL as 11 above, yet the read still gives 0, so the column is written
  // but not read.
  EXPECT_EQ(read.NO_ALARM_INTERVAL, 0);

  TSensorSetup late = Sensor("stn1", "ta");
  // ROUNDOFF_TIME 86400 is a full day, too long for a time of day, and the write fails with 930.
  late.ROUNDOFF_TIME = 86400;
  EXPECT_FALSE(store_->WriteSensorSetup(late, info_, error_));
  EXPECT_EQ(error_.rfind("Error 930: Unable to update Sensor Setup parameters - stn1.ta\r\n", 0),
            0u)
      << error_;
  // The error text ends with "\r\n Database - " followed by the alias. The check compares only
  // that tail.
  const std::string tail = "\r\n Database - " + db_.alias();
  EXPECT_EQ(error_.substr(error_.size() - tail.size()), tail) << error_;
}

// Only HDB reads SITE_DATATYPE_ID, and it returns it as text in SPARE_TEXT2 ("17"). The update
// runs only on HDB, and InSQL leaves SPARE_TEXT2 empty.
TEST_P(ProcedureSetupTest, HdbReadsTheSiteDatatype) {
  ASSERT_TRUE(store_->WriteSensorSetup(Sensor("S1", "WL"), info_, error_)) << error_;
  if (hdb()) Client("UPDATE QV_SITESENSORS SET SITE_DATATYPE_ID = 17");
  TSensorSetup read;
  ASSERT_TRUE(store_->ReadSensorSetup("S1", "WL", read, error_)) << error_;
  EXPECT_EQ(read.SPARE_TEXT2, hdb() ? "17" : "");
}

// InSQL writes poll groups through its function, HDB with statements.
TEST_P(ProcedureSetupTest, PollGroups) {
  // TIME_LIMIT 120 seconds is stored as 00:02:00 on day 1899-12-30 and reads back as 120.
  // GROUP_NUM is uppercased to G1.
  TPollGroupSetup group;
  group.GROUP_NUM = "g1";
  group.ENABLED = true;
  group.INTERVAL = 900;
  group.POLL_TYPE = 2;
  group.TIME_SYNC = 1;
  group.TIME_LIMIT = 120;
  group.OWNER = "me";
  ASSERT_TRUE(store_->WritePollGroupSetup(group, info_, error_)) << error_;
  EXPECT_EQ(info_, "Inserted Poll Group setup for g1");
  group.OWNER = "you";
  // After the OWNER change, HDB reports "Updated" while the InSQL function reports "Inserted"
  // again. Either way one row holds OWNER you.
  ASSERT_TRUE(store_->WritePollGroupSetup(group, info_, error_)) << error_;
  EXPECT_EQ(info_, hdb() ? "Updated Poll Group setup for g1" : "Inserted Poll Group setup for g1");
  // The interval column is quoted because INTERVAL is a keyword in PostgreSQL.
  EXPECT_EQ(Client("SELECT GROUP_NUM, \"interval\", POLL_TYPE, TIME_LIMIT, OWNER, DESCRIPTION "
                   "FROM QV_POLLGROUPS"),
            Rows{"G1|900|2|1899-12-30 00:02:00|you|NULL"});
  TPollGroupSetup read;
  ASSERT_TRUE(store_->ReadPollGroupSetup("g1", read, error_)) << error_;
  EXPECT_EQ(read.TIME_LIMIT, 120);
  EXPECT_EQ(read.OWNER, "you");

  // 90000 seconds is more than the 86400 of a day, so the write fails with 935. HDB follows the
  // group name with " - " and InSQL with "\r\n".
  group.TIME_LIMIT = 90000;
  EXPECT_FALSE(store_->WritePollGroupSetup(group, info_, error_));
  EXPECT_EQ(error_.rfind("Error 935: Unable to update Poll Group Setup parameters for pollgroup - "
                         "g1" +
                             std::string(hdb() ? " - " : "\r\n"),
                         0),
            0u)
      << error_;
}

TEST_P(ProcedureSetupTest, DeletingAStationRemovesWhatTheReadsSee) {
  ASSERT_TRUE(store_->WriteStationSetup(Station("S1"), info_, error_)) << error_;
  ASSERT_TRUE(store_->WriteSensorSetup(Sensor("S1", "WL"), info_, error_)) << error_;
  ASSERT_TRUE(store_->WriteStationSetup(Station("S2"), info_, error_)) << error_;
  Client(
      "INSERT INTO QV_SITESENSORSDECODE (TOPIC, STATION, SENSOR, SEQNUM) VALUES "
      "('T', 'S1', 'WL', 1), ('T', 'S2', 'WL', 1)");
  // The lowercase s1 finds station S1. The delete takes its sensors and its decode steps with it,
  // and leaves S2 and S2's step.
  ASSERT_TRUE(store_->DeleteStationSetup("s1", info_, error_)) << error_;
  EXPECT_EQ(info_, "Deleted station Setup for s1");
  EXPECT_EQ(Client("SELECT STATION_ID FROM QV_SITES"), Rows{"S2"});
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITESENSORS"), Rows{"0"});
  EXPECT_EQ(Client("SELECT STATION FROM QV_SITESENSORSDECODE"), Rows{"S2"});
  TStringList list;
  ASSERT_TRUE(store_->GetStationList(false, list, error_));
  EXPECT_EQ(list, TStringList{"S2"});
}

// HDB lists only enabled sensors; InSQL honours the wish.
TEST_P(ProcedureSetupTest, SensorLists) {
  // OFF is disabled. With the enabled-only flag false, HDB still lists 2 sensors and InSQL all 3.
  // With the flag true, both list 2, and an unknown station fails.
  Client(
      "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, RIGHT_DIGIT) VALUES "
      "('STN1', 'WL', 'Y', 2), ('STN1', 'OFF', 'N', 1), ('STN1', 'TA', 'Y', 1)");
  TStringList list;
  ASSERT_TRUE(store_->GetSensorList("stn1", false, list, error_));
  EXPECT_EQ(list.size(), hdb() ? 2u : 3u);
  ASSERT_TRUE(store_->GetSensorList("stn1", true, list, error_));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_FALSE(store_->GetSensorList("nosuch", false, list, error_));
  // Entries carry the right digits of the setup (2 unless it says).
  std::string text;
  // GetSensorListText replaces list with "STATION.SENSOR,digits" entries of the enabled sensors
  // only, with OFF absent. Their order is not fixed, so the list is sorted and both texts are
  // accepted.
  store_->GetSensorListText("STN1", list, text);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (TStringList{"STN1.TA,2", "STN1.WL,2"}));
  EXPECT_TRUE(text == "STN1.WL,2,STN1.TA,2" || text == "STN1.TA,2,STN1.WL,2") << text;
}

// Stations come ordered by their template flag.
TEST_P(ProcedureSetupTest, StationListAndSummary) {
  // TEMPLATE_FLAG values 2, 1 and 0 come back as C, B, A, ascending by flag. With enabled-only
  // set, the disabled B drops out. The data rows are inserted as 01-05, 01-01, 01-09, so the
  // summary must find the minimum and maximum.
  Client(
      "INSERT INTO QV_SITES (STATION_ID, ENABLED, TEMPLATE_FLAG, SITE_LONG_NAME) VALUES "
      "('A', 'Y', 2, 'Alpha'), ('B', 'N', 1, NULL), ('C', 'Y', 0, NULL);"
      "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) VALUES "
      "('A', 'WL', 'Y', 'QV_DATA1');"
      "INSERT INTO QV_DATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE) VALUES "
      "('A', 'WL', '2003-01-05 00:00:00', 'S'), ('A', 'WL', '2003-01-01 00:00:00', 'S'), "
      "('A', 'WL', '2003-01-09 00:00:00', 'S')");
  TStringList list;
  ASSERT_TRUE(store_->GetStationList(false, list, error_));
  EXPECT_EQ(list, (TStringList{"C", "B", "A"}));
  ASSERT_TRUE(store_->GetStationList(true, list, error_));
  EXPECT_EQ(list, (TStringList{"C", "A"}));
  // Earliest and latest whatever order the rows come in.
  std::string line;
  // The lowercase a finds station A, and the summary quotes its SITE_LONG_NAME Alpha.
  ASSERT_TRUE(store_->GetStationSummary("a", false, line));
  EXPECT_EQ(line, "\"Alpha\",01/01/2003 00:00:00,01/09/2003 00:00:00,,,No,1");
  // ObjectExists finds qv_data1 in lowercase, and the quoted OR text names no object.
  EXPECT_TRUE(store_->ObjectExists("qv_data1"));
  EXPECT_FALSE(store_->ObjectExists("QV_DATA1' OR '1'='1"));
}

// Deleting a step renumbers the later ones; a step that is not there
// changes nothing.
TEST_P(ProcedureSetupTest, DeletingADecodingStep) {
  Client(
      "INSERT INTO QV_SITESENSORSDECODE (TOPIC, STATION, SENSOR, SEQNUM, FORMAT) VALUES "
      "('T', 'S1', 'WL', 1, 'a'), ('T', 'S1', 'WL', 2, 'b'), ('T', 'S1', 'WL', 3, 'c'), "
      "('T', 'S1', 'WL', 4, 'd')");
  // Deleting step 2 of steps 1 to 4 moves c and d down to steps 2 and 3.
  ASSERT_TRUE(store_->DeleteSensorDecodeSetup("t", "s1", "wl", 2, info_, error_)) << error_;
  EXPECT_EQ(info_, "Deleted Sensor Decode Setup for t \"s1.wl\"");
  const std::string steps = "SELECT SEQNUM, FORMAT FROM QV_SITESENSORSDECODE ORDER BY SEQNUM";
  EXPECT_EQ(Client(steps), (Rows{"1|a", "2|c", "3|d"}));
  error_.clear();
  // A missing step 7 and a missing sensor NONE both return false without any error text and
  // without renumbering, as the unchanged rows show.
  EXPECT_FALSE(store_->DeleteSensorDecodeSetup("T", "S1", "WL", 7, info_, error_));
  EXPECT_FALSE(store_->DeleteSensorDecodeSetup("T", "S1", "NONE", 1, info_, error_));
  EXPECT_EQ(error_, "");
  EXPECT_EQ(Client(steps), (Rows{"1|a", "2|c", "3|d"}));
}

// A numbered step names its sensor with its number, step 0 keeps the
// sensor asked for, and a step number that is not an integer is message 647
// (the record keeps its defaults). A log record that is not there reads as
// no sensors.
TEST_P(ProcedureSetupTest, DecodingStepsAndLogRecordsAsRead) {
  // Only steps 0 and 2 exist. Step 2 comes back with SENSOR WL-2, and step 0 keeps the sensor
  // asked for, wl.
  Client(
      "INSERT INTO QV_SITESENSORSDECODE (TOPIC, STATION, SENSOR, SEQNUM, FORMAT) VALUES "
      "('T', 'S1', 'WL', 0, 'z'), ('T', 'S1', 'WL', 2, 'b')");
  // The head is the start of every failed read in the cases below. Bad numbers add a line naming
  // the text.
  const std::string head =
      "Error 647: Unable to retrieve Sensor Decode parameters - t for s1.wl\r\n";
  const struct {
    const char* seq;
    bool found;
    const char* sensor;
    const char* format;
    std::string error;
  } cases[] = {
      {"2", true, "WL-2", "b", ""},
      {"0", true, "wl", "z", ""},
      {"7", false, "wl", "6BIT", head},
      {"x", false, "wl", "6BIT", head + "\"x\" is not an integer"},
      {"2.0", false, "wl", "6BIT", head + "\"2.0\" is not an integer"},
      {"4294967298", false, "wl", "6BIT", head + "\"4294967298\" is not an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seq);
    // A fresh record is made for each case, so a failure shows the record's defaults: the sensor
    // asked for, and FORMAT 6BIT.
    TSensorDecodeSetup step;
    error_.clear();
    EXPECT_EQ(store_->ReadSensorDecodeSetup("t", "s1", "wl", c.seq, step, error_), c.found);
    EXPECT_EQ(step.SENSOR, c.sensor);
    EXPECT_EQ(step.FORMAT, c.format);
    EXPECT_EQ(error_, c.error);
  }
  Client(
      "INSERT INTO QV_RECORDIDS (STE_STATION_ID, RECORD_ID, SENSORS) VALUES ('S1', 'R1', 'WL,Q')");
  // sensors starts as stale, so the empty result for the missing record shows that the read clears
  // it while still returning true.
  std::string sensors = "stale";
  EXPECT_TRUE(store_->ReadLogInfo("s1", "r1", sensors, error_));
  EXPECT_EQ(sensors, "WL,Q");
  EXPECT_TRUE(store_->ReadLogInfo("s1", "none", sensors, error_));
  EXPECT_EQ(sensors, "");
}

// Awkward names are bound as they are: a quote and a semicolon are
// characters of the name, a name too long for its column fails the write.
TEST_P(ProcedureSetupTest, AwkwardNames) {
  // The name ends with a SQL comment marker after a quote and a semicolon. Stored as a name, it
  // leaves QV_SITES intact, as the next select shows.
  const std::string sly = "X';DROP TABLE QV_SITES;--";
  ASSERT_TRUE(store_->WriteStationSetup(Station(sly), info_, error_)) << error_;
  ASSERT_TRUE(store_->WriteSensorSetup(Sensor(sly, sly), info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT STATION_ID FROM QV_SITES"), Rows{"X';DROP TABLE QV_SITES;--"});
  TStringList list;
  ASSERT_TRUE(store_->GetSensorList(sly, true, list, error_));
  EXPECT_EQ(list, TStringList{"X';DROP TABLE QV_SITES;--"});
  // 300 characters is too long for the station and sensor name columns. Both writes fail, and
  // their messages begin with the name.
  const std::string long_name(300, 'N');
  EXPECT_FALSE(store_->WriteStationSetup(Station(long_name), info_, error_));
  EXPECT_EQ(error_.rfind("Error 631: Unable to save Station parameters to Database - NNN", 0), 0u);
  EXPECT_FALSE(store_->WriteSensorSetup(Sensor("S1", long_name), info_, error_));
  EXPECT_EQ(error_.rfind("Error 930: Unable to update Sensor Setup parameters - S1.NNN", 0), 0u);
  ASSERT_TRUE(store_->DeleteStationSetup(sly, info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITES"), Rows{"0"});
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITESENSORS"), Rows{"0"});
}

// A template "T'PL" (a quote in its name: bound, not pasted) with sensor WL
// and three steps, followed by F1 and F2.
class ProcedureTemplateTest : public ProcedureSetupTest {
 protected:
  // Three stations are written through the store: the template T'PL and its followers F1 and F2.
  // The template gets sensor WL and steps 1 to 3, whose station is written T''PL inside the SQL
  // literal. Then the template is applied to both followers, using lowercase names.
  void SetUp() override {
    ProcedureSetupTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* name : {"T'PL", "F1", "F2"}) {
      ASSERT_TRUE(store_->WriteStationSetup(Station(name), info_, error_)) << error_;
    }
    ASSERT_TRUE(store_->WriteSensorSetup(Sensor("T'PL", "WL"), info_, error_)) << error_;
    Client(
        "INSERT INTO QV_SITESENSORSDECODE (TOPIC, STATION, SENSOR, SEQNUM, FORMAT) VALUES "
        "('T', 'T''PL', 'WL', 1, 'a'), ('T', 'T''PL', 'WL', 2, 'b'), "
        "('T', 'T''PL', 'WL', 3, 'c')");
    for (const char* follower : {"f1", "f2"}) {
      ASSERT_TRUE(store_->ApplyTemplate(follower, "*", "t'pl", info_, error_)) << error_;
    }
  }

  // The station is pasted into the SQL text, so callers must double any quote themselves, as the
  // T''PL below does.
  Rows Steps(const std::string& station) {
    return Client(
        "SELECT SEQNUM, FORMAT, TEMPLATE_NAME FROM QV_SITESENSORSDECODE WHERE STATION "
        "= '" +
        station + "' ORDER BY SEQNUM");
  }
};

TEST_P(ProcedureTemplateTest, ApplyCopiesSensorsAndSteps) {
  // Applying sets each follower's TEMPLATE_NAME to T'PL, and the template's sensor, with
  // ROUNDOFF_TIME 900, and its three steps are copied, each marked with T'PL.
  EXPECT_EQ(Client("SELECT STATION_ID, TEMPLATE_NAME FROM QV_SITES WHERE STATION_ID LIKE 'F%' "
                   "ORDER BY 1"),
            (Rows{"F1|T'PL", "F2|T'PL"}));
  EXPECT_EQ(Client("SELECT STE_STATION_ID, TEMPLATE_NAME, ROUNDOFF_TIME FROM QV_SITESENSORS "
                   "WHERE STE_STATION_ID = 'F1'"),
            Rows{"F1|T'PL|900"});
  EXPECT_EQ(Steps("F1"), (Rows{"1|a|T'PL", "2|b|T'PL", "3|c|T'PL"}));
  // An empty site name fails with a message and changes nothing.
  EXPECT_FALSE(store_->ApplyTemplate("", "*", "T'PL", info_, error_));
  EXPECT_EQ(error_, "No site name or template name for the template assignment");
}

// The template's step 2 leaves every follower; the later steps move down
// only where a step was deleted.
TEST_P(ProcedureTemplateTest, RemoveDecodeTopicRenumbersOnlyAfterADelete) {
  // F2's step 2 is its own, not the template's: it stays, and so do 3.
  Client(
      "UPDATE QV_SITESENSORSDECODE SET TEMPLATE_NAME = 'OWN' WHERE STATION = 'F2' AND "
      "SEQNUM = 2");
  TStringList list;
  // The list names both followers even though F2 loses nothing. F1 loses step 2 and its step 3
  // becomes 2, while F2 keeps its OWN step 2 and its step 3 keeps its number.
  ASSERT_TRUE(store_->RemoveDecodeTopic("t", "t'pl", "wl", 2, list, error_)) << error_;
  EXPECT_EQ(list, (TStringList{"F1", "F2"}));
  EXPECT_EQ(Steps("F1"), (Rows{"1|a|T'PL", "2|c|T'PL"}));
  EXPECT_EQ(Steps("F2"), (Rows{"1|a|T'PL", "2|b|OWN", "3|c|T'PL"}));
  // The template's own steps are not touched: T'PL still has three.
  EXPECT_EQ(Steps("T''PL").size(), 3u);
}

TEST_P(ProcedureTemplateTest, SetDecodeTemplateNameEmptiesIt) {
  // The template name passed in plays no part here: every step of F1's WL gets an empty
  // TEMPLATE_NAME, and F2's steps keep T'PL.
  ASSERT_TRUE(store_->SetDecodeTemplateName("f1", "wl", "whatever", error_)) << error_;
  EXPECT_EQ(Steps("F1"), (Rows{"1|a|", "2|b|", "3|c|"}));
  EXPECT_EQ(Steps("F2")[0], "1|a|T'PL");
}

TEST_P(ProcedureTemplateTest, UpdatesReachTheFollowers) {
  // UpdateTemplateStation copies SITE_COMMENT and UNIT_ID to each station whose TEMPLATE_NAME is
  // T'PL. The lowercase low stays lowercase, unlike the uppercasing done by WriteStationSetup, and
  // IMEI_ID is not copied.
  TStationSetup tpl = Station("t'pl");
  tpl.SITE_COMMENT = "from the template";
  tpl.UNIT_ID = "low";
  tpl.IMEI_ID = "not copied";
  ASSERT_TRUE(store_->UpdateTemplateStation("", tpl));
  EXPECT_EQ(Client("SELECT STATION_ID, SITE_COMMENT, UNIT_ID, IMEI_ID FROM QV_SITES WHERE "
                   "TEMPLATE_NAME = 'T''PL' ORDER BY 1"),
            (Rows{"F1|from the template|low|NULL", "F2|from the template|low|NULL"}));

  // Only F2's sensor is renamed to T'PL.WL, and only F2 receives DESCRIPTION. F1's sensor, whose
  // TEMPLATE_NAME is T'PL, is left as it was. MIKE11_LABEL_2 is not copied.
  Client("UPDATE QV_SITESENSORS SET TEMPLATE_NAME = 'T''PL.WL' WHERE STE_STATION_ID = 'F2'");
  TSensorSetup sensor = Sensor("t'pl", "wl");
  sensor.DESCRIPTION = "copied";
  sensor.MIKE11_LABEL_2 = "not copied";
  ASSERT_TRUE(store_->UpdateTemplateSensor("", "", sensor));
  EXPECT_EQ(Client("SELECT STE_STATION_ID, DESCRIPTION, MIKE11_LABEL_2 FROM QV_SITESENSORS "
                   "WHERE STE_STATION_ID LIKE 'F%' ORDER BY 1"),
            (Rows{"F1|NULL|m2", "F2|copied|m2"}));
}

// An operation of several statements whose last statement fails leaves
// the setup tables as they were: the follower keeps its sensors, its steps
// and its template.
TEST_P(ProcedureTemplateTest, AnOperationThatFailsPartWayChangesNothing) {
  // Each case names an operation and the table of its last DELETE, which is an ext table on HDB.
  // The error prefix of RemoveTemplate is empty, so any text passes.
  const struct {
    const char* name;
    std::string refused;  // the table of the operation's last DELETE
    std::function<bool()> operation;
    std::string error;  // what the error text begins with
  } cases[] = {
      {"DeleteStationSetup", hdb() ? "qv_ext_sites" : "qv_sites",
       [&] { return store_->DeleteStationSetup("f1", info_, error_); },
       "Error 641: Unable to delete Station Setup for f1\r\n"},
      {"DeleteSensorSetup", hdb() ? "qv_ext_sitesensors" : "qv_sitesensors",
       [&] { return store_->DeleteSensorSetup("F1", "WL", info_, error_); },
       "Error 642: Unable to delete Sensor Setup for \"F1.WL\"\r\n"},
      {"RemoveTemplate", "qv_sitesensorsdecode",
       [&] { return store_->RemoveTemplate("F1", "T'PL", info_, error_); }, ""},
  };
  const Rows before = SetupKeyRows(db_);
  // There are 3 stations (T'PL, F1, F2), each with a WL sensor, giving 3, and 3 steps each, giving
  // 9.
  ASSERT_EQ(before.size(), 3u + 3u + 9u);  // stations, sensors, steps
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The trigger condition 1 = 1 refuses every DELETE on that table. Earlier statements of the
    // operation have already run, so equal rows afterwards mean they were rolled back.
    Client(RefusingTriggerSql(TestEngine::kPostgresql, c.refused, "DELETE", "1 = 1"));
    error_.clear();
    EXPECT_FALSE(c.operation());
    EXPECT_EQ(error_.rfind(c.error, 0), 0u) << error_;
    EXPECT_EQ(SetupKeyRows(db_), before);
    // The trigger is dropped inside the loop, so each case refuses only its own table.
    Client(DropRefusingTriggerSql(TestEngine::kPostgresql, c.refused, "DELETE"));
  }
  // With no trigger left, RemoveTemplate succeeds: F1 loses the WL copied from the template and
  // its steps.
  EXPECT_TRUE(store_->RemoveTemplate("F1", "T'PL", info_, error_));
  EXPECT_EQ(Client("SELECT STE_STATION_ID FROM QV_SITESENSORS ORDER BY 1"), (Rows{"F2", "T'PL"}));
  EXPECT_EQ(Steps("F1"), Rows{});
}

// Reapplying reports a follower that failed; every follower is tried.
TEST_P(ProcedureTemplateTest, ReapplyFailsWhenAStationFailed) {
  // F1 has a WL of its own: the copy meets its key.
  Client("UPDATE QV_SITESENSORS SET TEMPLATE_NAME = 'OWN' WHERE STE_STATION_ID = 'F1'");
  // F2's formats are changed to old so that a successful reapply shows as a, b and c again.
  Client("UPDATE QV_SITESENSORSDECODE SET FORMAT = 'old' WHERE STATION = 'F2'");
  TStringList list;
  // Mode 0 fails because F1's own WL blocks the copy. F2 is still processed, its steps restored,
  // and the list names both followers.
  EXPECT_FALSE(store_->ReapplyTemplate("WL", "T'PL", list, 0, info_, error_));
  EXPECT_EQ(list, (TStringList{"F1", "F2"}));
  EXPECT_EQ(Steps("F2"), (Rows{"1|a|T'PL", "2|b|T'PL", "3|c|T'PL"}));
  // Mode 1 takes the template's sensor off the followers that have it from it.
  EXPECT_TRUE(store_->ReapplyTemplate("WL", "T'PL", list, 1, info_, error_));
  // Mode 1 removed WL only from F2, where it came from the template. F1's OWN sensor stays.
  EXPECT_EQ(Client("SELECT STE_STATION_ID FROM QV_SITESENSORS ORDER BY 1"), (Rows{"F1", "T'PL"}));
  // Detaching is not done by these stores: the names stay.
  EXPECT_TRUE(store_->DetachTemplate("T'PL", info_, error_));
  EXPECT_EQ(Client("SELECT count(*) FROM QV_SITES WHERE TEMPLATE_NAME = 'T''PL'"), Rows{"2"});
}

// The suffixes hdb and insql become part of each test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, ProcedureSetupTest, ::testing::Values("hdb", "insql"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Kinds, ProcedureTemplateTest, ::testing::Values("hdb", "insql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qv
