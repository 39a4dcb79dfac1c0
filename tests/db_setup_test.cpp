// The SQL store's setup tables, log messages and templates on real
// databases: the same suite on SQLite and PostgreSQL, rows checked with the
// engines' own clients.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/env/posix_env.h"
#include "storage/db/db_date_time.h"
#include "storage/db/db_server.h"
#include "storage/db/setup_rows.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_client.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Rows = std::vector<std::string>;

// Runs each setup test on a fresh SQLite or PostgreSQL database. Writes go through TDbServer, and
// results are checked with the engine's own client, so a check does not depend on the store's own
// reading code.
class DbSetupTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    admin_ = db_.Connect();
    ASSERT_NE(admin_, nullptr);
    if (GetParam() == TestEngine::kSqlite) {
      // The provider creates the file and its schema on the first open.
      ASSERT_EQ(ClientValue(db_, "SELECT COUNT(*) FROM QV_VER"), "1");
    }
    // Built after the SQLite schema check, so the store opens a database that already has its
    // tables.
    store_ = MakeStore();
  }

  std::unique_ptr<TDbServer> MakeStore() {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kStoreOracle;
    setup.DatabaseName = db_.alias();
    setup.LogFolder = db_.folder() + "/log/";
    // The context is built by hand: the real environment, the shared look-up, and OPS as the poll
    // group owner, the same owner that FullPollGroup uses.
    auto context = std::make_shared<TStorageContext>();
    context->Services.Env = PosixEnv();
    context->Lookup = lookup_;
    context->SummaryFlag = true;
    context->PollGroupOwner = "OPS";
    auto store = std::make_unique<TDbServer>(setup, context, &db_.provider());
    store->Prepare();
    std::string error;
    // EXPECT rather than ASSERT, because this function returns a value.
    EXPECT_TRUE(store->Connect("qvruradodud", error)) << error;
    return store;
  }

  void Exec(const std::string& sql) {
    TDbError error;
    ASSERT_TRUE(admin_->ExecuteScript(sql, error)) << sql << ": " << error.Message;
  }
  // Each row comes back as one string with its cells joined by "|", as the expected rows in the
  // tests show.
  Rows Client(const std::string& sql) { return ClientRows(db_, sql); }
  std::string Value(const std::string& sql) { return ClientValue(db_, sql); }
  bool Pg() const { return GetParam() == TestEngine::kPostgresql; }

  // A trigger that refuses the statement `event` (INSERT, UPDATE or
  // DELETE) on `table` when `condition` (on NEW or OLD) holds.
  void Refuse(const std::string& table, const std::string& event, const std::string& condition) {
    // The trigger SQL differs between engines, so the shared helper builds it for the engine that
    // is running.
    Exec(RefusingTriggerSql(GetParam(), table, event, condition));
  }
  void StopRefusing(const std::string& table, const std::string& event) {
    // Called after a Refuse for the same table and event, before any later step that needs that
    // statement to work again.
    Exec(DropRefusingTriggerSql(GetParam(), table, event));
  }

  TestDatabase db_;
  std::unique_ptr<IDbConnection> admin_;
  // Shared with the store's context, so digits set here are seen by store_ when it lists sensors
  // or builds a summary.
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<TDbServer> store_;
  std::string info_, error_;
};

// ---- Records with every field set ----

TStationSetup FullStation(const std::string& name) {
  // Every field gets a value different from its default, so a round trip shows any field that is
  // lost or swapped. Some values show a conversion: RDI_BASE_TIME of 6 hours is stored as a time
  // of day, REPORTING_INTERVAL of 5400 seconds as 1.5 hours, and TEMPLATE_NAME without its
  // STATION: prefix.
  TStationSetup s;
  ResetStationSetup(name, 0, s);
  s.UNIT_ID = "U1";
  s.SATELLITE_ID = "SAT";
  s.IPADDRESS = "10.0.0.1";
  s.IMEI_ID = "IMEI";
  s.SMS_ID = "SMS";
  s.SETUP_FILE_NAME = "setup.ini";
  s.LOG_FILE_NAME = "stn.log";
  s.RADIO_PATH_LIST = "R1,R2";
  s.PHONE_NUMBER_LIST = "555";
  s.USER_NAME = "op";
  s.PASSWORD = "pw";
  s.COMPORT_LIST = "COM1";
  s.ACKDELAY_LIST = "100";
  s.RESPONSE_TIMEOUT_LIST = "2000";
  s.MODEM_INIT_STRING = "ATZ";
  s.MODEM_HANGUP_STRING = "ATH";
  s.SITE_TYPE = 7;
  s.POLL_TYPE = 2;
  s.ENABLED = true;
  s.LOGIN_REQD = true;
  s.QUICK_PROTOCOL = false;
  s.AUTO_PROTOCOL = true;
  // LAST_POLL and INSTALLATION_DATE are time values, stored in the table as date-times.
  s.LAST_POLL = 600000123;
  s.CONCENTRATOR = true;
  s.HOURS_AHEAD = 2.5f;
  s.RDI_BASE_TIME = 6 * 3600;
  s.RDI_INTERVAL = 15 * 60 + 30;
  // 86399 is the last second of a day; 86400 is refused in another test.
  s.RDI_STAYON = 86399;
  s.TEMPLATE_NAME = "STATION:ABC";
  s.STATUS = 3;
  s.SITE_LONG_NAME = "Upper Creek";
  s.SITE_CODE = -42;
  s.USGS_ID = "0123";
  s.RESERVOIR = "Res";
  s.RIVER_MILE = 12.25f;
  s.SITE_COMMENT = "comment";
  s.INSTALLATION_DATE = 500000000;
  s.AGENCY = "AG";
  s.COUNTRY = "CO";
  s.DISTRICT = "DI";
  s.CITY = "CI";
  s.STATE = "ST";
  s.COUNTY = "CY";
  s.BASIN = "BA";
  s.LATITUDE = 45.5f;
  s.LONGITUDE = -120.25f;
  s.ELEVATION = 1234.5f;
  s.COEFFICIENT1 = 1.5f;
  s.COEFFICIENT2 = -2.25f;
  s.COEFFICIENT3 = 3.125f;
  s.PRIMARY_CHANNEL = 101;
  s.RANDOM_CHANNEL = 202;
  // 3723 seconds, stored as the time of day 01:02:03.
  s.REPORTING_TIME = 3600 + 120 + 3;
  s.REPORTING_INTERVAL = 5400;
  s.TZONE_CODE = "PST";
  s.GMT_OFFSET = -8;
  s.SHEF_ID = "SHEF";
  s.ALTERNATE_CHAR_ID_1 = "A1";
  s.ALTERNATE_CHAR_ID_2 = "A2";
  s.GPSTRING1 = "g1";
  s.GPSTRING2 = "g2";
  s.GPNUMBER1 = 0.5f;
  s.GPNUMBER2 = -0.75f;
  s.PICTURE_FILE_NAME = "pic.png";
  s.WEIGHTING_FACTOR = 0.25f;
  s.MBDEVICE_ID = "MB";
  s.MBCONSEC_REGISTER = true;
  s.MBBASE_REGISTER = 40001;
  s.MBREGISTER_TYPE = 3;
  s.MBREGISTER_COUNT = 12;
  s.MSGPARITY = 2;
  return s;
}

TSensorSetup FullSensor(const std::string& station, const std::string& sensor) {
  TSensorSetup s;
  // Reset first, so every field not set below holds its default for this station and sensor.
  ResetSensorSetup(station, sensor, s);
  s.EQUATION = "x*2";
  s.TAGNAME = "Tag";
  s.RAWLIST = "raw";
  s.ENABLED = true;
  s.RIGHT_DIGIT = 3;
  s.IS_TEXT = true;
  s.ROUNDOFF_TIME = 900;
  s.DATA_STORE_INTERVAL = 3600;
  // ALERT_TYPE 2 reads as WIND RUN in the table; 9 is refused in another test.
  s.ALERT_ID = 77;
  s.ALERT_TYPE = 2;
  // Stored without its prefix, so the table holds ABC.
  s.TEMPLATE_NAME = "SENSOR:ABC:" + sensor;
  s.LEFT_DIGIT = 4;
  s.UNITS = "ft";
  s.STATUS = 1;
  s.REFERENCE_1 = 10.5f;
  s.REFERENCE_2 = -3;
  s.DATA_TABLE = "QV_DATA1";
  s.DESCRIPTION = "Stage";
  s.MANUFACTURER = "M";
  s.MODEL_NUMBER = "MN";
  s.SHEF_PE_CODE = "HG";
  s.PARAMETER_CODE = "P";
  s.ALT_PARAMETER_CODE_1 = "P1";
  s.ALT_PARAMETER_CODE_2 = "P2";
  s.RATING_TABLE = "RT1";
  s.OFFSET = 0.5f;
  s.SHIFT = -0.25f;
  s.HIGH_HIGH_LIMIT = 100;
  s.HIGH_HIGH_ALARM = 1;
  s.HIGH_LIMIT = 90;
  s.HIGH_ALARM = 2;
  s.LOW_LIMIT = 10;
  s.LOW_ALARM = 3;
  s.LOW_LOW_LIMIT = 5;
  s.LOW_LOW_ALARM = 4;
  s.ROC_LIMIT = 1.5f;
  s.ROC_ALARM = 5;
  s.ROC_INTERVAL = 600;
  s.DEADBAND = 0.125f;
  s.NO_CHANGE_INTERVAL = 7200;
  s.NO_CHANGE_ALARM = 6;
  s.TEXT_LIMIT = "BAD";
  s.TEXT_ALARM = 7;
  s.STD_DEV_LIMIT = 2;
  s.STD_DEV_ALARM = 8;
  s.STD_DEV_INTERVAL = 60;
  s.AVG_LIMIT = 3;
  s.AVG_ALARM = 9;
  s.AVG_INTERVAL = 120;
  s.COEFFICIENT1 = 1;
  s.COEFFICIENT2 = 2;
  s.COEFFICIENT3 = 3;
  s.COEFFICIENT4 = 4;
  s.COEFFICIENT5 = 5.5f;
  s.GPNUMBER1 = 6;
  s.GPNUMBER2 = 7;
  s.GPSTRING1 = "s1";
  s.GPSTRING2 = "s2";
  s.DATA_EXCH_NUM = "DX";
  s.MIKE11_LABEL_1 = "L1";
  s.MIKE11_LABEL_2 = "L2";
  s.NO_ALARM_INTERVAL = 30;
  s.MBBASE_REGISTER = 30001;
  s.MBREGISTER_TYPE = 1;
  s.MBTAG_TYPE = 2;
  s.MBMSW = 0;
  s.USE_REJECT_HIGH = true;
  s.REJECT_HIGH_LIMIT = 500;
  s.USE_REJECT_LOW = true;
  s.REJECT_LOW_LIMIT = -5;
  return s;
}

TPollGroupSetup FullPollGroup(const std::string& group) {
  TPollGroupSetup p;
  // Reset with owner OPS, which matches the owner in the fixture's context.
  ResetPollGroupSetup(group, "OPS", 0, p);
  p.STATION_LIST = "A,B";
  p.CLIENTS = "C1";
  p.CONTROL = "CTL";
  p.CONTROL_ONLY = true;
  // Disabled, so GetPollGroupList with true leaves out a group built here unless the test enables
  // it.
  p.ENABLED = false;
  p.BASE_TIME = 300;
  p.INTERVAL = 1800;
  p.TIME_SYNC = 0;
  // 45 seconds, stored as the time of day 00:00:45.
  p.TIME_LIMIT = 45;
  p.POLL_TYPE = 2;
  p.OVERRIDE_ORDER = true;
  p.DESCRIPTION = "group";
  p.RESET_RTABLE = true;
  return p;
}

TSensorDecodeSetup FullStep(const std::string& station, const std::string& sensor, int seq) {
  TSensorDecodeSetup d;
  // Every step built here belongs to the GOES topic.
  ResetSensorDecodeSetup("GOES", station, sensor, d);
  d.ENABLED = true;
  // The format F<seq> lets a test see where each step ends up after renumbering.
  d.FORMAT = "F" + std::to_string(seq);
  d.SEQNUM = seq;
  d.RELATIVE_TIME = true;
  d.RELATIVE_POS = false;
  d.ADD_BASE = true;
  d.BIT_SIZE = 6;
  d.BOUND1 = -10;
  d.BOUND2 = 10;
  d.BLOCK_ID = "B";
  d.BIT_NEXT = 2;
  d.AMOUNT = 4;
  d.OFFSET_TIME = 60;
  d.SKIP_BLANK = 1;
  d.SKIP_COMMA = 1;
  d.SKIP_LF = 0;
  d.SKIP_PLUS = 1;
  d.IGNORE_CASE = true;
  d.TEMPLATE_NAME = "ABC";
  return d;
}

// ---- Round trips ----

TEST_P(DbSetupTest, StationRoundTripKeepsEveryField) {
  // Both writes are first writes, yet the info says Updated for each, unlike sensors, whose first
  // write says Inserted.
  for (const TStationSetup& written :
       {FullStation("STN1"), [] {
          TStationSetup d;  // the defaults, with the empty texts stored as nulls
          ResetStationSetup("STN2", 0, d);
          return d;
        }()}) {
    ASSERT_TRUE(store_->WriteStationSetup(written, info_, error_)) << error_;
    EXPECT_EQ(info_, "Updated Station Setup for " + written.STATION_ID);
    TStationSetup read;
    // A stale value in the target shows that ReadStationSetup overwrites every field; otherwise
    // the equality check below would fail.
    read.SPARE_TEXT2 = "stale";
    ASSERT_TRUE(store_->ReadStationSetup(written.STATION_ID, read, error_));
    TStationSetup expected = written;
    expected.UPDATE_TIME = read.UPDATE_TIME;  // not held in the table
    EXPECT_TRUE(read == expected) << written.STATION_ID;
    EXPECT_EQ(read.TEMPLATE_NAME, written.TEMPLATE_NAME);
    EXPECT_EQ(read.RDI_STAYON, written.RDI_STAYON);
  }
  // The columns as the client sees them: flags, hours, times of day, the
  // template name without its prefix and empty texts as nulls.
  EXPECT_EQ(Client("SELECT ENABLED, QUICK_PROTOCOL, RDI_BASE_TIME, TEMPLATE_NAME, UNIT_ID, "
                   "SITE_CODE, LAST_POLL FROM QV_SITES ORDER BY STATION_ID"),
            (Rows{"Y|N|1899-12-30 06:00:00|ABC|U1|-42|2004-01-05 10:42:03",
                  "Y|Y|1899-12-30 00:00:00|NULL|NULL|0|1984-12-31 00:00:00"}));
  // 5400 seconds stored in hours: 5400 / 3600 = 1.5.
  EXPECT_EQ(Value("SELECT REPORTING_INTERVAL FROM QV_SITES WHERE STATION_ID = 'STN1'"), "1.5");
}

TEST_P(DbSetupTest, SensorRoundTripKeepsEveryField) {
  TSensorSetup defaults;
  ResetSensorSetup("STN1", "Q", defaults);
  for (const TSensorSetup& written : {FullSensor("STN1", "WL"), defaults}) {
    ASSERT_TRUE(store_->WriteSensorSetup(written, info_, error_)) << error_;
    // The first write of each sensor says Inserted. Rewriting WL below says Updated.
    EXPECT_EQ(info_, "Inserted Sensor Setup for \"STN1." + written.SENSORNAME + "\"");
    TSensorSetup read;
    ASSERT_TRUE(store_->ReadSensorSetup("STN1", written.SENSORNAME, read, error_)) << error_;
    EXPECT_TRUE(read == written) << written.SENSORNAME;
    EXPECT_EQ(read.REFERENCE_1, written.REFERENCE_1);  // the fraction is kept
  }
  ASSERT_TRUE(store_->WriteSensorSetup(FullSensor("STN1", "WL"), info_, error_)) << error_;
  EXPECT_EQ(info_, "Updated Sensor Setup for \"STN1.WL\"");
  // The default alert type reads NORMAL and 2 reads WIND RUN. The template name is stored as ABC,
  // and the defaults' empty description as NULL.
  EXPECT_EQ(Client("SELECT SENSORNAME, ENABLED, IS_TEXT, ALERT_TYPE, TEMPLATE_NAME, DESCRIPTION, "
                   "DATA_TABLE FROM QV_SITESENSORS ORDER BY SENSORNAME"),
            (Rows{"Q|N|N|NORMAL|NULL|NULL|QV_DATA1", "WL|Y|Y|WIND RUN|ABC|Stage|QV_DATA1"}));
}

TEST_P(DbSetupTest, PollGroupRoundTripKeepsEveryField) {
  for (const char* group : {"12", "North"}) {
    const TPollGroupSetup written = FullPollGroup(group);
    ASSERT_TRUE(store_->WritePollGroupSetup(written, info_, error_)) << error_;
    EXPECT_EQ(info_, std::string("Inserted Poll Group setup for ") + group);
    TPollGroupSetup read;
    ASSERT_TRUE(store_->ReadPollGroupSetup(group, read, error_)) << error_;
    TPollGroupSetup expected = written;
    // The group name is stored upper case, so "North" reads back as NORTH.
    expected.GROUP_NUM = UpperCase(group);
    expected.UPDATE_TIME = read.UPDATE_TIME;
    EXPECT_TRUE(read == expected) << group;
  }
  TPollGroupSetup read;
  ASSERT_TRUE(store_->ReadPollGroupSetup("12", read, error_));
  // NUMBER is parsed from the group name: "12" gives 12.
  EXPECT_EQ(read.NUMBER, 12);
  ASSERT_TRUE(store_->ReadPollGroupSetup("north", read, error_));
  EXPECT_EQ(read.NUMBER, 0);  // not a number: 0, nothing raised
  // The owner is OPS, the owner the group was written with.
  EXPECT_EQ(read.OWNER, "OPS");
  ASSERT_TRUE(store_->WritePollGroupSetup(FullPollGroup("12"), info_, error_));
  EXPECT_EQ(info_, "Updated Poll Group setup for 12");
  // INTERVAL is a reserved word, written as a lower-case name in PostgreSQL and in backticks in
  // SQLite. LOG_FILE_PATH keeps its default, and TIME_LIMIT reads as 00:00:45.
  EXPECT_EQ(
      Client("SELECT GROUP_NUM, " + std::string(Pg() ? "interval" : "`INTERVAL`") +
             ", TIME_LIMIT, CONTROL_ONLY, LOG_FILE_PATH FROM QV_POLLGROUPS ORDER BY GROUP_NUM"),
      (Rows{"12|1800|1899-12-30 00:00:45|Y|\\FLASH DISK\\",
            "NORTH|1800|1899-12-30 00:00:45|Y|\\FLASH DISK\\"}));
}

TEST_P(DbSetupTest, DecodeStepRoundTripKeepsEveryField) {
  TSensorDecodeSetup defaults;
  ResetSensorDecodeSetup("GOES", "STN1", "WL", defaults);
  defaults.SEQNUM = 2;
  // The full step and the defaults at SEQNUM 2 are both new rows, so each write says Inserted.
  for (const TSensorDecodeSetup& written : {FullStep("STN1", "WL", 1), defaults}) {
    ASSERT_TRUE(store_->WriteSensorDecodeSetup(written, "WL", info_, error_)) << error_;
    EXPECT_EQ(info_, "Inserted Sensor Decode Setup for GOES \"STN1.WL\"");
    TSensorDecodeSetup read;
    // The step number is passed as text.
    ASSERT_TRUE(store_->ReadSensorDecodeSetup("GOES", "STN1", "WL", std::to_string(written.SEQNUM),
                                              read, error_))
        << error_;
    EXPECT_TRUE(read == written) << written.SEQNUM;
  }
  // The record names sensor X, but the sensor argument is WL, and WL's step 1 is the one updated:
  // the argument picks the row.
  ASSERT_TRUE(store_->WriteSensorDecodeSetup(FullStep("STN1", "X", 1), "WL", info_, error_));
  EXPECT_EQ(info_, "Updated Sensor Decode Setup for GOES \"STN1.WL\"");
  // The defaults are format 6BIT, DELTA_TIME -900 and SKIP_PLUS 0.
  EXPECT_EQ(Client("SELECT SEQNUM, FORMAT, DELTA_TIME, TEMPLATE_NAME, BLOCK_ID, SKIP_PLUS FROM "
                   "QV_SITESENSORSDECODE ORDER BY SEQNUM"),
            (Rows{"1|F1|-900|ABC|B|1", "2|6BIT|-900|||0"}));
}

// ---- Reading what is not there ----

TEST_P(DbSetupTest, ReadingUnknownRowsGivesDefaultsAndTheMessages) {
  // An unknown station gives false, leaves error_ alone, and still fills the record with defaults.
  TStationSetup station;
  error_ = "untouched";
  EXPECT_FALSE(store_->ReadStationSetup("NOPE", station, error_));
  EXPECT_EQ(error_, "untouched");
  EXPECT_EQ(station.LOG_FILE_NAME, "[default]");
  EXPECT_EQ(station.SITE_TYPE, 3);
  TSensorSetup sensor;
  // The other reads also fill in defaults, but set an error with its code, the names, and a CR LF
  // at the end.
  EXPECT_FALSE(store_->ReadSensorSetup("NOPE", "WL", sensor, error_));
  EXPECT_EQ(error_, "Error 644: Unable to retrieve Sensor Setup parameters - \"NOPE.WL\"\r\n");
  EXPECT_EQ(sensor.DATA_TABLE, "QV_DATA1");
  TPollGroupSetup group;
  EXPECT_FALSE(store_->ReadPollGroupSetup("7", group, error_));
  EXPECT_EQ(error_, "Error 645: Unable to retrieve PollGroup Setup parameters - 7\r\n");
  EXPECT_EQ(group.INTERVAL, 900);
  TSensorDecodeSetup step;
  EXPECT_FALSE(store_->ReadSensorDecodeSetup("GOES", "NOPE", "WL", "1", step, error_));
  EXPECT_EQ(error_,
            "Error 647: Unable to retrieve Sensor Decode parameters - GOES for NOPE.WL\r\n");
  EXPECT_EQ(step.DELTA_TIME, -900);
  // An unknown log record gives true and leaves the output untouched.
  std::string sensors = "kept";
  EXPECT_TRUE(store_->ReadLogInfo("NOPE", "R1", sensors, error_));
  EXPECT_EQ(sensors, "kept");
}

TEST_P(DbSetupTest, LowerCaseNamesFindTheUpperCaseRows) {
  // Names written in lower case are stored upper case, and reads and look-ups with lower-case
  // names still find them.
  TStationSetup station = FullStation("stn_a");
  ASSERT_TRUE(store_->WriteStationSetup(station, info_, error_)) << error_;
  ASSERT_TRUE(store_->WriteSensorSetup(FullSensor("stn_a", "wl"), info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT STE_STATION_ID, SENSORNAME FROM QV_SITESENSORS"), Rows{"STN_A|WL"});
  TStationSetup read;
  EXPECT_TRUE(store_->ReadStationSetup("stn_a", read, error_));
  TSensorSetup sensor;
  EXPECT_TRUE(store_->ReadSensorSetup("stn_a", "wl", sensor, error_)) << error_;
  EXPECT_EQ(store_->GetStationCoefficient("stn_a", 2), -2.25f);
  EXPECT_EQ(store_->GetShift("stn_a", "wl"), -0.25f);
}

// ---- Look-ups ----

TEST_P(DbSetupTest, LookUpsReadOneColumn) {
  ASSERT_TRUE(store_->WriteStationSetup(FullStation("STN1"), info_, error_)) << error_;
  ASSERT_TRUE(store_->WriteSensorSetup(FullSensor("STN1", "WL"), info_, error_)) << error_;
  // "none" shows that the call writes the rating table name.
  std::string rating = "none";
  store_->GetRatingTable("STN1", "WL", rating);
  EXPECT_EQ(rating, "RT1");
  EXPECT_EQ(store_->GetShift("STN1", "WL"), -0.25f);
  EXPECT_EQ(store_->GetOffset("STN1", "WL"), 0.5f);  // OFFSET is reserved in PostgreSQL
  EXPECT_EQ(store_->GetElevation("STN1"), 1234.5f);
  EXPECT_EQ(store_->GetStationCoefficient("STN1", 3), 3.125f);
  // Station coefficient 4 and sensor coefficient 0 are out of range and give 0, as does the shift
  // of an unknown sensor.
  EXPECT_EQ(store_->GetStationCoefficient("STN1", 4), 0);
  EXPECT_EQ(store_->GetSensorCoefficient("STN1", "WL", 5), 5.5f);
  EXPECT_EQ(store_->GetSensorCoefficient("STN1", "WL", 0), 0);
  EXPECT_EQ(store_->GetStationGpNumber("STN1", 2), -0.75f);
  EXPECT_EQ(store_->GetSensorGpNumber("STN1", "WL", 1), 6);
  EXPECT_EQ(store_->GetShift("STN1", "NONE"), 0);
  Exec("UPDATE QV_SITESENSORS SET RATING_TABLE = NULL");
  store_->GetRatingTable("STN1", "WL", rating);
  EXPECT_EQ(rating, "RT1");  // a null leaves it untouched
}

// ---- Log messages ----

TEST_P(DbSetupTest, LogMessagesAreInsertedThenUpdated) {
  const TimeValue time = EncodeTimeValue(2003, 12, 31, 23, 59, 5);
  // The first message for a source and time inserts a row; the second at the same time updates it.
  ASSERT_TRUE(store_->StoreLogMessage("qvcalc", time, "started", info_, error_)) << error_;
  EXPECT_EQ(info_, "QV_LOG data inserted by \"qvcalc\" at \"" + FormatText("%j", time) + "\"");
  ASSERT_TRUE(store_->StoreLogMessage("qvcalc", time, "again", info_, error_)) << error_;
  EXPECT_EQ(info_, "QV_LOG updated by \"qvcalc\" at \"" + FormatText("%j", time) + "\"");
  // Source and description are stored upper case, and there is one row.
  EXPECT_EQ(Client("SELECT TIME_TAG, SOURCE, DESCRIPTION FROM QV_LOG"),
            Rows{"2003-12-31 23:59:05|QVCALC|AGAIN"});
  // An empty source and a paused store both return true without adding a row, so the count stays
  // at 1.
  EXPECT_TRUE(store_->StoreLogMessage("", time, "no source", info_, error_));
  store_->SetPaused(true);
  EXPECT_TRUE(store_->StoreLogMessage("other", time, "paused", info_, error_));
  store_->SetPaused(false);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_LOG"), "1");
}

TEST_P(DbSetupTest, ALogMessageThatIsNotStoredGivesFalse) {
  Exec("DROP TABLE QV_LOG");
  error_.clear();
  // Without QV_LOG the write fails with Error 619, naming the source followed by a dot.
  EXPECT_FALSE(store_->StoreLogMessage("qvcalc", 600000000, "lost", info_, error_));
  EXPECT_EQ(
      error_.rfind("Error 619: Unable to insert/update QV_LOG data value: \"qvcalc.\" for ", 0), 0u)
      << error_;
}

// ---- Lists ----

TEST_P(DbSetupTest, ListsBindTheNamesAndFollowTheRows) {
  // The name with a quote and a comment marker is stored and listed like any other. B has template
  // AAA, so it sorts first, and A is disabled.
  for (const char* name : {"B", "A", "O'HARA; --"}) {
    TStationSetup station;
    ResetStationSetup(name, 0, station);
    station.ENABLED = std::string(name) != "A";
    station.TEMPLATE_NAME = std::string(name) == "B" ? "STATION:AAA" : "STATION:ZZZ";
    ASSERT_TRUE(store_->WriteStationSetup(station, info_, error_)) << error_;
  }
  // The stale entry shows that the list is replaced, not appended to.
  TStringList list{"stale"};
  EXPECT_TRUE(store_->GetStationList(false, list, error_));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.front(), "B");  // ordered by template name
  EXPECT_TRUE(store_->GetStationList(true, list, error_));
  EXPECT_EQ(list, (TStringList{"B", "O'HARA; --"}));

  // A station with no sensors gives false and an empty list.
  EXPECT_FALSE(store_->GetSensorList("O'HARA; --", false, list, error_));
  EXPECT_TRUE(list.empty());
  for (const char* sensor : {"WL", "Q", "OFF"}) {
    TSensorSetup setup = FullSensor("O'HARA; --", sensor);
    setup.ENABLED = std::string(sensor) != "OFF";
    setup.RIGHT_DIGIT = 5;
    ASSERT_TRUE(store_->WriteSensorSetup(setup, info_, error_)) << error_;
  }
  // The lower-case name finds the station. All three sensors are listed, and two when only enabled
  // ones are asked for.
  EXPECT_TRUE(store_->GetSensorList("o'hara; --", false, list, error_));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(store_->GetSensorList("O'HARA; --", true, list, error_));
  EXPECT_EQ(list.size(), 2u);

  // The digits come from the setup application, not the table.
  lookup_->SetSensor("O'HARA; --", "WL", "RightDigits", "2");
  lookup_->SetSensor("O'HARA; --", "Q", "RightDigits", "3");
  std::string text = "kept";
  // Each entry is station.sensor,digits, and the text joins the entries with commas. The order is
  // not fixed, so both sides are sorted, and either order of the text is accepted.
  store_->GetSensorListText("O'HARA; --", list, text);
  TStringList expected{"O'HARA; --.WL,2", "O'HARA; --.Q,3"};
  std::sort(list.begin(), list.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(text == "O'HARA; --.WL,2,O'HARA; --.Q,3" || text == "O'HARA; --.Q,3,O'HARA; --.WL,2")
      << text;
  text = "kept";
  // For an unknown station the text is untouched and the list is empty.
  store_->GetSensorListText("NOBODY", list, text);
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(list.empty());
}

TEST_P(DbSetupTest, PollGroupAndLogRecordLists) {
  TPollGroupSetup on = FullPollGroup("1"), off = FullPollGroup("2");
  // Only group 1 is enabled, so the enabled list holds just it.
  on.ENABLED = true;
  ASSERT_TRUE(store_->WritePollGroupSetup(on, info_, error_));
  ASSERT_TRUE(store_->WritePollGroupSetup(off, info_, error_));
  TStringList list;
  EXPECT_TRUE(store_->GetPollGroupList(true, list, error_));
  EXPECT_EQ(list, TStringList{"1"});
  EXPECT_TRUE(store_->GetPollGroupList(false, list, error_));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(store_->DeletePollGroupSetup("2", info_, error_));
  EXPECT_EQ(info_, "Deleted Poll Group setup for 2");
  EXPECT_EQ(Client("SELECT GROUP_NUM FROM QV_POLLGROUPS"), Rows{"1"});

  // The same station and record in another case: the second write replaces SENSORS, leaving one
  // row for R1.
  EXPECT_TRUE(store_->WriteLogInfo("stn1", "r1", "WL,Q", info_, error_));
  EXPECT_TRUE(store_->WriteLogInfo("STN1", "R1", "WL,Q,TA", info_, error_));
  EXPECT_TRUE(store_->WriteLogInfo("STN1", "R2", "HG", info_, error_));
  EXPECT_EQ(
      Client("SELECT STE_STATION_ID, RECORD_ID, SENSORS FROM QV_RECORDIDS ORDER BY RECORD_ID"),
      (Rows{"STN1|R1|WL,Q,TA", "STN1|R2|HG"}));
  std::string sensors;
  EXPECT_TRUE(store_->ReadLogInfo("stn1", "r1", sensors, error_));
  EXPECT_EQ(sensors, "WL,Q,TA");
  EXPECT_TRUE(store_->GetLogInfoList("stn1", list, error_));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (TStringList{"R1", "R2"}));
  // Lower-case names delete the upper-case R2 row, leaving one.
  EXPECT_TRUE(store_->DeleteLogInfo("stn1", "r2", info_, error_));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_RECORDIDS"), "1");
}

// ---- Station summary ----

TEST_P(DbSetupTest, SummaryTakesTheEarliestAndLatestTimes) {
  TStationSetup station;
  ResetStationSetup("STN1", 0, station);
  station.SITE_LONG_NAME = "Upper Creek";
  ASSERT_TRUE(store_->WriteStationSetup(station, info_, error_));
  std::string line;
  // With no data, both times are MM/DD/YYYY placeholders, an enabled station shows Yes, and the
  // line ends with 0. The lower-case name finds the station.
  EXPECT_TRUE(store_->GetStationSummary("stn1", false, line));
  EXPECT_EQ(line, "\"Upper Creek\",MM/DD/YYYY,MM/DD/YYYY,,,Yes,0");
  for (const char* sensor : {"WL", "Q"}) {
    ASSERT_TRUE(store_->WriteSensorSetup(FullSensor("STN1", sensor), info_, error_));
  }
  // A middle, the latest, then the earliest: the order of the rows is not
  // the order of time.
  Exec(
      "INSERT INTO QV_DATA1 (SENSORNAME, STATION_ID, TIME_TAG, SOURCE, ED_VALUE) VALUES "
      "('WL', 'STN1', '2003-06-01 00:00:00', 'S', 1), "
      "('WL', 'STN1', '2003-12-31 23:59:05', 'S', 2), "
      "('WL', 'OTHER', '1999-01-01 00:00:00', 'S', 4)");
  Exec(
      "INSERT INTO QV_TXTDATA1 (SENSORNAME, STATION_ID, TIME_TAG, SOURCE, TEXT_VALUE) VALUES "
      "('Q', 'STN1', '2003-01-02 03:04:05', 'S', 'x')");
  // A table name that is not a plain name is never pasted into a statement.
  // (Pasted, this one would drop the station condition and find OTHER's row.)
  Exec("UPDATE QV_SITESENSORS SET DATA_TABLE = 'QV_DATA1 --' WHERE SENSORNAME = 'Q'");
  // Q's table name is not a plain name, so Q adds nothing: both times come from WL's rows, OTHER's
  // older row is ignored, and the line ends with 2.
  EXPECT_TRUE(store_->GetStationSummary("STN1", false, line));
  EXPECT_EQ(line, "\"Upper Creek\",06/01/2003 00:00:00,12/31/2003 23:59:05,,,Yes,2");
  // Q's text table now gives the earliest time.
  Exec("UPDATE QV_SITESENSORS SET DATA_TABLE = 'QV_TXTDATA1' WHERE SENSORNAME = 'Q'");
  EXPECT_TRUE(store_->GetStationSummary("STN1", false, line));
  EXPECT_EQ(line, "\"Upper Creek\",01/02/2003 03:04:05,12/31/2003 23:59:05,,,Yes,2");
  lookup_->SetSensor("STN1", "WL", "RightDigits", "1");
  lookup_->SetSensor("STN1", "Q", "RightDigits", "1");
  // With true, the line has only the earliest time, followed by station.sensor,digits pairs in
  // either order.
  EXPECT_TRUE(store_->GetStationSummary("STN1", true, line));
  EXPECT_TRUE(line == "\"Upper Creek\",01/02/2003 03:04:05,,,Yes,STN1.WL,1,STN1.Q,1" ||
              line == "\"Upper Creek\",01/02/2003 03:04:05,,,Yes,STN1.Q,1,STN1.WL,1")
      << line;
}

// ---- Deleting ----

TEST_P(DbSetupTest, DeletingAStationTakesItsSensorsAndSteps) {
  for (const char* name : {"STN1", "STN2"}) {
    ASSERT_TRUE(store_->WriteStationSetup(FullStation(name), info_, error_));
    ASSERT_TRUE(store_->WriteSensorSetup(FullSensor(name, "WL"), info_, error_));
    ASSERT_TRUE(store_->WriteSensorDecodeSetup(FullStep(name, "WL", 1), "WL", info_, error_));
  }
  // Deleting a sensor also deletes its decode steps.
  ASSERT_TRUE(store_->DeleteSensorSetup("stn2", "wl", info_, error_)) << error_;
  EXPECT_EQ(info_, "Deleted Sensor Setup for \"stn2.wl\"");
  // Deleting a station also deletes its sensors and steps; STN2 keeps its station row.
  ASSERT_TRUE(store_->DeleteStationSetup("stn1", info_, error_)) << error_;
  EXPECT_EQ(info_, "Deleted station Setup for stn1");
  EXPECT_EQ(Client("SELECT STATION_ID FROM QV_SITES"), Rows{"STN2"});
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITESENSORS"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITESENSORSDECODE"), "0");
}

// ---- Decoding steps ----

class DecodeSteps : public DbSetupTest {
 protected:
  // Writes steps 1 to count for STN1.WL, with formats F1 to F<count>.
  void AddSteps(int count) {
    for (int seq = 1; seq <= count; ++seq) {
      ASSERT_TRUE(store_->WriteSensorDecodeSetup(FullStep("STN1", "WL", seq), "WL", info_, error_))
          << error_;
    }
  }
  Rows Steps() { return Client("SELECT SEQNUM, FORMAT FROM QV_SITESENSORSDECODE ORDER BY SEQNUM"); }
};

TEST_P(DecodeSteps, DeletingAStepMovesTheLaterStepsDown) {
  // With no steps the maximum is 0, and deleting step 1 fails without touching error_.
  EXPECT_EQ(store_->GetMaxDecodeSeqNum("GOES", "STN1", "WL"), 0);
  error_ = "untouched";
  EXPECT_FALSE(store_->DeleteSensorDecodeSetup("GOES", "STN1", "WL", 1, info_, error_));
  EXPECT_EQ(error_, "untouched");
  AddSteps(4);
  EXPECT_EQ(store_->GetMaxDecodeSeqNum("goes", "stn1", "wl"), 4);
  // Deleting step 2 of four moves F3 and F4 down to 2 and 3, so no gap is left. Topic and names
  // match in any case.
  ASSERT_TRUE(store_->DeleteSensorDecodeSetup("goes", "stn1", "wl", 2, info_, error_)) << error_;
  EXPECT_EQ(info_, "Deleted Sensor Decode Setup for goes \"stn1.wl\"");
  EXPECT_EQ(Steps(), (Rows{"1|F1", "2|F3", "3|F4"}));
  TStringList list;
  EXPECT_TRUE(store_->GetDecodeSeqNums("GOES", "STN1", "WL", list, error_));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (TStringList{"1", "2", "3"}));
  // Only one topic is left for this sensor: GOES.
  EXPECT_TRUE(store_->GetDecodeTopics("stn1", "wl", list, error_));
  EXPECT_EQ(list, TStringList{"GOES"});
}

TEST_P(DecodeSteps, AStepNumberOutsideTheStepsChangesNothing) {
  AddSteps(3);
  // 0, -1 and 4 lie outside steps 1 to 3, so each fails and nothing moves.
  for (int seq : {0, -1, 4}) {
    EXPECT_FALSE(store_->DeleteSensorDecodeSetup("GOES", "STN1", "WL", seq, info_, error_)) << seq;
    EXPECT_EQ(Steps(), (Rows{"1|F1", "2|F2", "3|F3"})) << seq;
  }
  // A gap: step 2 is missing, so there is nothing to delete.
  Exec("DELETE FROM QV_SITESENSORSDECODE WHERE SEQNUM = 2");
  // With step 2 already gone, deleting it fails, and the steps before and after it keep their
  // numbers.
  EXPECT_FALSE(store_->DeleteSensorDecodeSetup("GOES", "STN1", "WL", 2, info_, error_));
  EXPECT_EQ(Steps(), (Rows{"1|F1", "3|F3"}));
}

TEST_P(DecodeSteps, AFailedRenumberingLeavesTheStepsAsTheyWere) {
  AddSteps(4);
  // The trigger refuses only the update that moves F4, the last step of the renumbering. The
  // delete before it is undone too, so all four steps remain as they were.
  Refuse("qv_sitesensorsdecode", "UPDATE", "NEW.FORMAT = 'F4'");
  error_.clear();
  EXPECT_FALSE(store_->DeleteSensorDecodeSetup("GOES", "STN1", "WL", 2, info_, error_));
  EXPECT_NE(error_.find("Error 650: Unable to delete Sensor Decode Setup for \"GOES STN1.WL\""),
            std::string::npos)
      << error_;
  EXPECT_EQ(Steps(), (Rows{"1|F1", "2|F2", "3|F3", "4|F4"}));
}

TEST_P(DecodeSteps, ClearingTakesEveryStepOfTheTopic) {
  AddSteps(2);
  TSensorDecodeSetup other = FullStep("STN1", "WL", 1);
  other.TOPIC = "RTU";
  ASSERT_TRUE(store_->WriteSensorDecodeSetup(other, "WL", info_, error_));
  // Clears every GOES step of the sensor, with the names in any case; the RTU step stays.
  EXPECT_TRUE(store_->ClearSensorDecodes("goes", "stn1", "wl", info_, error_));
  EXPECT_EQ(Client("SELECT TOPIC, SEQNUM FROM QV_SITESENSORSDECODE"), Rows{"RTU|1"});
  Exec("DROP TABLE QV_SITESENSORSDECODE");
  EXPECT_FALSE(store_->ClearSensorDecodes("RTU", "STN1", "WL", info_, error_));
  // Once the table is gone, clearing fails with this fixed message.
  EXPECT_EQ(error_, "Can not clear all sensor decode records from the database.");
}

// ---- Fields that cannot be bound ----

TEST_P(DbSetupTest, FieldsThatCannotBeBoundAreRefusedWithTheMessage) {
  TStationSetup station = FullStation("STN1");
  // 86400 seconds is a whole day, not a time of day, so the write is refused.
  station.RDI_STAYON = 86400;
  EXPECT_FALSE(store_->WriteStationSetup(station, info_, error_));
  EXPECT_EQ(error_.rfind("Error 631: Unable to save Station parameters to Database - STN1\r\n", 0),
            0u)
      << error_;
  station = FullStation("STN1");
  // A NaN elevation is refused too.
  station.ELEVATION = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(store_->WriteStationSetup(station, info_, error_));
  station = FullStation("STN1");
  station.RDI_STAYON = -1;  // the zero date-time, read back as 0
  ASSERT_TRUE(store_->WriteStationSetup(station, info_, error_)) << error_;
  TStationSetup read;
  ASSERT_TRUE(store_->ReadStationSetup("STN1", read, error_));
  // The -1 that was written reads back as 0.
  EXPECT_EQ(read.RDI_STAYON, 0);

  TSensorSetup sensor = FullSensor("STN1", "WL");
  // ALERT_TYPE 9 is refused with Error 930.
  sensor.ALERT_TYPE = 9;
  EXPECT_FALSE(store_->WriteSensorSetup(sensor, info_, error_));
  EXPECT_EQ(error_, "Error 930: Unable to update Sensor Setup parameters - STN1.WL");
  sensor = FullSensor("STN1", "WL");
  // An infinite offset is refused as well.
  sensor.OFFSET = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(store_->WriteSensorSetup(sensor, info_, error_));
  TPollGroupSetup group = FullPollGroup("1");
  // 90000 seconds is more than a day. The error names the TIME_LIMIT field.
  group.TIME_LIMIT = 90000;
  EXPECT_FALSE(store_->WritePollGroupSetup(group, info_, error_));
  EXPECT_EQ(error_.rfind("Error 935: Unable to update Poll Group Setup parameters for pollgroup - "
                         "1 - TIME_LIMIT: ",
                         0),
            0u)
      << error_;
  // None of the refused sensor or poll group writes left a row.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITESENSORS"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_POLLGROUPS"), "0");
}

// ---- Templates ----

class Templates : public DbSetupTest {
 protected:
  // The template station TPL with sensors S1 to S3, two steps each.
  void MakeTemplate() {
    TStationSetup station;
    // The template station TPL holds only its default values.
    ResetStationSetup("TPL", 0, station);
    ASSERT_TRUE(store_->WriteStationSetup(station, info_, error_)) << error_;
    for (const char* sensor : {"S1", "S2", "S3"}) {
      TSensorSetup setup = FullSensor("TPL", sensor);
      // Cleared so that the template's own rows are not marked as copies.
      setup.TEMPLATE_NAME.clear();
      ASSERT_TRUE(store_->WriteSensorSetup(setup, info_, error_)) << error_;
      for (int seq : {1, 2}) {
        TSensorDecodeSetup step = FullStep("TPL", sensor, seq);
        step.TEMPLATE_NAME.clear();
        ASSERT_TRUE(store_->WriteSensorDecodeSetup(step, sensor, info_, error_)) << error_;
      }
    }
  }
  void AddStation(const std::string& name) {
    TStationSetup station;
    ResetStationSetup(name, 0, station);
    ASSERT_TRUE(store_->WriteStationSetup(station, info_, error_)) << error_;
  }
  std::string Count(const std::string& table, const std::string& where) {
    // Counts rows with a WHERE clause pasted in; used only with the tests' fixed conditions.
    return Value("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  // Follower sensor rows equal to the template's row in the copied columns.
  std::string Faithful(const std::string& sensor) {
    // Counts followers whose row for the sensor equals the template's in these columns, so a
    // result of 50 means every copy matches.
    return Value(
        "SELECT COUNT(*) FROM QV_SITESENSORS f JOIN QV_SITESENSORS t ON t.STE_STATION_ID = 'TPL' "
        "AND t.SENSORNAME = f.SENSORNAME WHERE f.TEMPLATE_NAME = 'TPL' AND f.SENSORNAME = '" +
        sensor +
        "' AND f.UNITS = t.UNITS AND f.DESCRIPTION = t.DESCRIPTION AND f.HIGH_LIMIT = "
        "t.HIGH_LIMIT AND f.ALERT_TYPE = t.ALERT_TYPE AND f.RIGHT_DIGIT = t.RIGHT_DIGIT AND "
        "f.COEFFICIENT5 = t.COEFFICIENT5 AND f.ENABLED = t.ENABLED");
  }
};

TEST_P(Templates, ApplyTemplateEdgeCases) {
  MakeTemplate();
  AddStation("STN1");
  // An empty station or an empty template gives the fixed error and assigns nothing.
  EXPECT_FALSE(store_->ApplyTemplate("", "*", "TPL", info_, error_));
  EXPECT_EQ(error_, "No site name or template name for the template assignment");
  error_.clear();
  EXPECT_FALSE(store_->ApplyTemplate("STN1", "*", "", info_, error_));
  EXPECT_EQ(error_, "No site name or template name for the template assignment");
  EXPECT_EQ(Count("QV_SITES", "TEMPLATE_NAME = 'TPL'"), "0");

  // An empty sensor assigns the station to TPL without copying any sensor. The names match in any
  // case.
  EXPECT_TRUE(store_->ApplyTemplate("stn1", "", "tpl", info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT TEMPLATE_NAME FROM QV_SITES WHERE STATION_ID = 'STN1'"), Rows{"TPL"});
  EXPECT_EQ(Count("QV_SITESENSORS", "STE_STATION_ID = 'STN1'"), "0");
  AddStation("EMPTY");
  AddStation("STN2");
  // A template station with no sensors can still be assigned with "*".
  EXPECT_TRUE(store_->ApplyTemplate("STN2", "*", "EMPTY", info_, error_)) << error_;
  EXPECT_EQ(Count("QV_SITES", "TEMPLATE_NAME = 'EMPTY'"), "1");

  // Lower-case names: the copies are the station's own, upper-case rows.
  EXPECT_TRUE(store_->ApplyTemplate("stn1", "s1", "tpl", info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT STE_STATION_ID, SENSORNAME, TEMPLATE_NAME FROM QV_SITESENSORS WHERE "
                   "STE_STATION_ID <> 'TPL'"),
            Rows{"STN1|S1|TPL"});
  EXPECT_EQ(Client("SELECT STATION, SENSOR, SEQNUM, TEMPLATE_NAME, SKIP_PLUS FROM "
                   "QV_SITESENSORSDECODE WHERE STATION = 'STN1' ORDER BY SEQNUM"),
            (Rows{"STN1|S1|1|TPL|NULL", "STN1|S1|2|TPL|NULL"}));  // SKIP_PLUS is not copied

  // A sensor the station has from elsewhere is not replaced.
  TSensorSetup own = FullSensor("STN2", "S2");
  own.TEMPLATE_NAME.clear();
  own.UNITS = "own";
  ASSERT_TRUE(store_->WriteSensorSetup(own, info_, error_));
  error_.clear();
  EXPECT_FALSE(store_->ApplyTemplate("STN2", "S2", "TPL", info_, error_));
  EXPECT_FALSE(error_.empty());
  EXPECT_EQ(Client("SELECT UNITS FROM QV_SITESENSORS WHERE STE_STATION_ID = 'STN2'"), Rows{"own"});
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "STATION = 'STN2'"), "0");
}

TEST_P(Templates, ReplacingACopiedSensorIsAllOrNothing) {
  MakeTemplate();
  AddStation("STN1");
  ASSERT_TRUE(store_->ApplyTemplate("STN1", "S1", "TPL", info_, error_)) << error_;
  // The template changes after the copy, and the insert of the new steps is refused, so the
  // reapply fails.
  Exec("UPDATE QV_SITESENSORS SET UNITS = 'new' WHERE STE_STATION_ID = 'TPL'");
  Exec("UPDATE QV_SITESENSORSDECODE SET FORMAT = 'NEW' WHERE STATION = 'TPL'");
  Refuse("qv_sitesensorsdecode", "INSERT", "NEW.FORMAT = 'NEW'");
  error_.clear();
  EXPECT_FALSE(store_->ApplyTemplate("STN1", "S1", "TPL", info_, error_));
  EXPECT_NE(error_.find("refused by the test"), std::string::npos) << error_;
  // The old copy remains whole: its units and its steps F1 and F2.
  EXPECT_EQ(Client("SELECT UNITS FROM QV_SITESENSORS WHERE STE_STATION_ID = 'STN1'"), Rows{"ft"});
  EXPECT_EQ(Client("SELECT FORMAT FROM QV_SITESENSORSDECODE WHERE STATION = 'STN1' ORDER BY "
                   "SEQNUM"),
            (Rows{"F1", "F2"}));
  StopRefusing("qv_sitesensorsdecode", "INSERT");
  // With the trigger gone, the same call replaces the row and both steps.
  EXPECT_TRUE(store_->ApplyTemplate("STN1", "S1", "TPL", info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT UNITS FROM QV_SITESENSORS WHERE STE_STATION_ID = 'STN1'"), Rows{"new"});
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "STATION = 'STN1' AND FORMAT = 'NEW'"), "2");
}

// An operation of several statements whose last statement fails leaves
// every setup table as it was: the station keeps its sensors, the sensor its
// steps, the follower its template and its copies.
TEST_P(Templates, AnOperationThatFailsPartWayChangesNothing) {
  MakeTemplate();
  AddStation("STN1");
  // STN1 follows TPL with all three sensors.
  ASSERT_TRUE(store_->ApplyTemplate("STN1", "*", "TPL", info_, error_)) << error_;
  const struct {
    const char* name;
    const char* refused;  // the table of the operation's last DELETE
    std::function<bool()> operation;
    std::string error;  // what the error text begins with
  } cases[] = {
      {"DeleteStationSetup", "qv_sites",
       [&] { return store_->DeleteStationSetup("stn1", info_, error_); },
       "Error 641: Unable to delete Station Setup for stn1\r\n"},
      {"DeleteSensorSetup", "qv_sitesensors",
       [&] { return store_->DeleteSensorSetup("STN1", "S2", info_, error_); },
       "Error 642: Unable to delete Sensor Setup for \"STN1.S2\"\r\n"},
      {"RemoveTemplate", "qv_sitesensorsdecode",
       [&] { return store_->RemoveTemplate("STN1", "TPL", info_, error_); }, ""},
  };
  // Keys of every setup row: 2 stations, 3 + 3 sensors, 6 + 6 steps.
  const Rows before = SetupKeyRows(db_);
  ASSERT_EQ(before.size(), 2u + 6u + 12u);  // stations, sensors, steps
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every DELETE on the table each operation deletes from last is refused, so the operation
    // fails after its other statements have run.
    Refuse(c.refused, "DELETE", "1 = 1");
    error_.clear();
    EXPECT_FALSE(c.operation());
    // rfind at position 0 is true only for a prefix, and the empty prefix for RemoveTemplate
    // accepts any text.
    EXPECT_EQ(error_.rfind(c.error, 0), 0u) << error_;
    EXPECT_EQ(SetupKeyRows(db_), before);
    // Removed before the next case, so deletes on this table work again.
    StopRefusing(c.refused, "DELETE");
  }
  // Unhindered, each does the whole of its work.
  EXPECT_TRUE(store_->DeleteSensorSetup("STN1", "S2", info_, error_)) << error_;
  // Deleting S2 removed its steps too.
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "STATION = 'STN1' AND SENSOR = 'S2'"), "0");
  EXPECT_TRUE(store_->RemoveTemplate("STN1", "TPL", info_, error_)) << error_;
  EXPECT_EQ(Count("QV_SITESENSORS", "STE_STATION_ID = 'STN1'"), "0");
  // RemoveTemplate unassigned STN1 and deleted its copied sensors.
  EXPECT_EQ(Count("QV_SITES", "TEMPLATE_NAME = 'TPL'"), "0");
}

// Applying the whole template ("*") copies sensor by sensor: a sensor whose
// copy fails is left out whole, row and steps, the others are copied, the
// station stays assigned, and the result tells that one failed.
TEST_P(Templates, TheWholeTemplateIsAppliedSensorBySensor) {
  MakeTemplate();
  AddStation("STN1");
  // Only the inserts of STN1's S2 steps are refused.
  Refuse("qv_sitesensorsdecode", "INSERT", "NEW.STATION = 'STN1' AND NEW.SENSOR = 'S2'");
  error_.clear();
  EXPECT_FALSE(store_->ApplyTemplate("STN1", "*", "TPL", info_, error_));
  EXPECT_NE(error_.find("refused by the test"), std::string::npos) << error_;
  EXPECT_EQ(Client("SELECT TEMPLATE_NAME FROM QV_SITES WHERE STATION_ID = 'STN1'"), Rows{"TPL"});
  // S2's sensor row is missing too, not just its steps.
  EXPECT_EQ(
      Client("SELECT SENSORNAME FROM QV_SITESENSORS WHERE STE_STATION_ID = 'STN1' ORDER BY 1"),
      (Rows{"S1", "S3"}));
  EXPECT_EQ(Client("SELECT SENSOR, COUNT(*) FROM QV_SITESENSORSDECODE WHERE STATION = 'STN1' "
                   "GROUP BY SENSOR ORDER BY 1"),
            (Rows{"S1|2", "S3|2"}));
}

TEST_P(Templates, FlagsMarkTemplateStations) {
  MakeTemplate();
  AddStation("STN1");
  // MarkTemplate sets flag 1, with the name in any case. SetTemplateFlag sets any number. Marking
  // an unknown station still succeeds.
  EXPECT_TRUE(store_->MarkTemplate("tpl", info_, error_));
  EXPECT_TRUE(store_->SetTemplateFlag("stn1", 7, info_, error_));
  EXPECT_TRUE(store_->MarkTemplate("UNKNOWN", info_, error_));
  TStringList list{"stale"};
  // Lists the stations with exactly that flag, replacing the list.
  EXPECT_TRUE(store_->GetFlaggedStations(1, list, error_));
  EXPECT_EQ(list, TStringList{"TPL"});
  EXPECT_TRUE(store_->GetFlaggedStations(7, list, error_));
  EXPECT_EQ(list, TStringList{"STN1"});
  EXPECT_EQ(Client("SELECT STATION_ID, TEMPLATE_FLAG FROM QV_SITES ORDER BY STATION_ID"),
            (Rows{"STN1|7", "TPL|1"}));
}

TEST_P(Templates, FiftyFollowersThroughApplyReapplyUpdateDetachAndRemove) {
  MakeTemplate();
  TStringList stations;
  for (int i = 1; i <= 50; ++i) {
    char name[8];
    // F01 to F50 fit in the buffer with the terminator.
    std::snprintf(name, sizeof name, "F%02d", i);
    stations.push_back(name);
    AddStation(name);
    ASSERT_TRUE(store_->ApplyTemplate(name, "*", "tpl", info_, error_)) << name << error_;
  }
  // 50 followers × 3 sensors = 150 rows, and × 2 steps = 300.
  EXPECT_EQ(Count("QV_SITES", "TEMPLATE_NAME = 'TPL'"), "50");
  EXPECT_EQ(Count("QV_SITESENSORS", "TEMPLATE_NAME = 'TPL'"), "150");
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "TEMPLATE_NAME = 'TPL'"), "300");
  for (const char* sensor : {"S1", "S2", "S3"}) EXPECT_EQ(Faithful(sensor), "50");

  // Mode 2 lists the followers and changes nothing.
  TStringList list;
  // Mode 2 lists the followers and changes nothing.
  EXPECT_TRUE(store_->ReapplyTemplate("S1", "tpl", list, 2, info_, error_));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, stations);
  EXPECT_EQ(Count("QV_SITESENSORS", "TEMPLATE_NAME = 'TPL'"), "150");

  // Mode 0: a changed template sensor replaces every follower's copy.
  TSensorSetup s1 = FullSensor("TPL", "S1");
  s1.TEMPLATE_NAME.clear();
  s1.UNITS = "m";
  ASSERT_TRUE(store_->WriteSensorSetup(s1, info_, error_));
  // Mode 0 replaces each follower's S1 with the template's current row; the step count stays at
  // 300.
  EXPECT_TRUE(store_->ReapplyTemplate("S1", "TPL", list, 0, info_, error_)) << error_;
  EXPECT_EQ(Count("QV_SITESENSORS", "TEMPLATE_NAME = 'TPL' AND SENSORNAME = 'S1' AND UNITS = 'm'"),
            "50");
  EXPECT_EQ(Faithful("S1"), "50");
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "TEMPLATE_NAME = 'TPL'"), "300");

  // Mode 1: the sensor leaves every follower, with its steps.
  EXPECT_TRUE(store_->ReapplyTemplate("s2", "tpl", list, 1, info_, error_));
  EXPECT_EQ(Count("QV_SITESENSORS", "TEMPLATE_NAME = 'TPL'"), "100");
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "TEMPLATE_NAME = 'TPL'"), "200");
  EXPECT_EQ(Count("QV_SITESENSORS", "STE_STATION_ID = 'TPL'"), "3");

  // A template sensor update reaches the rows marked "TPL.S3" only.
  Exec(
      "UPDATE QV_SITESENSORS SET TEMPLATE_NAME = 'TPL.S3' WHERE STE_STATION_ID = 'F01' AND "
      "SENSORNAME = 'S3'");
  TSensorSetup s3 = FullSensor("TPL", "S3");
  s3.UNITS = "km";
  // With empty arguments, the update reaches only the row marked TPL.S3, which is F01's S3.
  EXPECT_TRUE(store_->UpdateTemplateSensor("", "", s3));
  EXPECT_EQ(Client("SELECT STE_STATION_ID FROM QV_SITESENSORS WHERE UNITS = 'km'"), Rows{"F01"});

  // A template station update reaches every follower, not the template.
  TStationSetup tpl = FullStation("tpl");
  tpl.SITE_COMMENT = "from the template";
  tpl.MSGPARITY = 9;
  // Station fields reach the 50 followers but not TPL itself. MSGPARITY is not copied, and the
  // followers stay assigned.
  EXPECT_TRUE(store_->UpdateTemplateStation("", tpl));
  EXPECT_EQ(Count("QV_SITES", "SITE_COMMENT = 'from the template'"), "50");
  EXPECT_EQ(Count("QV_SITES", "MSGPARITY = 9"), "0");
  EXPECT_EQ(Count("QV_SITES", "TEMPLATE_NAME = 'TPL'"), "50");

  // One station leaves the template with its copies.
  EXPECT_TRUE(store_->RemoveTemplate("f50", "tpl", info_, error_));
  EXPECT_EQ(Client("SELECT TEMPLATE_NAME FROM QV_SITES WHERE STATION_ID = 'F50'"), Rows{""});
  EXPECT_EQ(Count("QV_SITESENSORS", "STE_STATION_ID = 'F50'"), "0");
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "STATION = 'F50'"), "0");

  // Detaching empties the names of stations and sensors; steps keep theirs.
  EXPECT_TRUE(store_->DetachTemplate("tpl", info_, error_));
  EXPECT_EQ(Count("QV_SITES", "TEMPLATE_NAME = ''"), "50");
  EXPECT_EQ(Count("QV_SITESENSORS", "TEMPLATE_NAME = ''"), "97");
  EXPECT_EQ(Count("QV_SITESENSORS", "TEMPLATE_NAME = 'TPL.S3'"), "1");
  EXPECT_EQ(Count("QV_SITESENSORSDECODE", "TEMPLATE_NAME = 'TPL'"), "196");
  // After the detach no followers remain, so the list is empty.
  EXPECT_TRUE(store_->ReapplyTemplate("S1", "TPL", list, 0, info_, error_));
  EXPECT_TRUE(list.empty());
}

TEST_P(Templates, ReapplyReportsAFollowerThatFailed) {
  MakeTemplate();
  for (const char* name : {"F1", "F2", "F3"}) {
    AddStation(name);
    // Assigns the station only, with no copies.
    ASSERT_TRUE(store_->ApplyTemplate(name, "", "TPL", info_, error_));
  }
  // F2 gets an S1 of its own that is not a template copy.
  TSensorSetup own = FullSensor("F2", "S1");
  own.TEMPLATE_NAME.clear();
  ASSERT_TRUE(store_->WriteSensorSetup(own, info_, error_));
  TStringList list;
  error_.clear();
  // Reapplying S1 fails for F2, whose own row is kept. F1 and F3 still get the copy, and all three
  // stations are listed.
  EXPECT_FALSE(store_->ReapplyTemplate("S1", "TPL", list, 0, info_, error_));
  EXPECT_FALSE(error_.empty());
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(Client("SELECT STE_STATION_ID, TEMPLATE_NAME FROM QV_SITESENSORS WHERE SENSORNAME = "
                   "'S1' AND STE_STATION_ID <> 'TPL' ORDER BY STE_STATION_ID"),
            (Rows{"F1|TPL", "F2|NULL", "F3|TPL"}));
}

// ---- Through qvdb, as an operator runs it ----

class Qvdb : public DbSetupTest {
 protected:
  // Runs qvdb on the test alias; the exit status, and stdout and stderr.
  int Run(const std::string& args, std::string& output) {
    // The program path and the option values are single-quoted for the shell. args is pasted as
    // given, so callers quote their own JSON. stderr is merged into the output.
    const std::string command = std::string("'") + QV_QVDB_PROGRAM + "' --aliases '" +
                                db_.folder() + "/aliases.conf' --data '" + db_.folder() + "' " +
                                args + " 2>&1";
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    // Reads until end of file. pclose returns the child's wait status.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // Returns -1 when popen fails or the program does not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_P(Qvdb, RecordsGoInAndOutThroughTheStoreOperations) {
  const std::string file = db_.folder() + "/station.txt";
  // The setup file format: a ";" comment line, KEY = value pairs, a quoted value that keeps its
  // trailing blank, and an interval of 900 seconds.
  std::ofstream(file) << "; a station of the setup file\nSTATION_ID = stn9\nSITE_LONG_NAME = "
                         "\"Lower Creek \"\nREPORTING_INTERVAL=900\nENABLED=N\n";
  std::string out;
  EXPECT_EQ(Run("station write QVTEST " + file, out), 0) << out;
  EXPECT_EQ(out, "Updated Station Setup for stn9\n");
  // 900 seconds is stored as 0.25 hours and read back as 900.
  EXPECT_EQ(Client("SELECT STATION_ID, SITE_LONG_NAME, REPORTING_INTERVAL, ENABLED FROM QV_SITES"),
            Rows{"STN9|Lower Creek |0.25|N"});
  EXPECT_EQ(Run("station read QVTEST stn9 --kv", out), 0) << out;
  EXPECT_NE(out.find("\nREPORTING_INTERVAL=900\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nSITE_LONG_NAME=Lower Creek \n"), std::string::npos) << out;

  EXPECT_EQ(Run("sensor write QVTEST '{\"STE_STATION_ID\": \"stn9\", \"SENSORNAME\": \"wl\", "
                "\"ENABLED\": true, \"OFFSET\": 0.5}'",
                out),
            0)
      << out;
  EXPECT_EQ(out, "Inserted Sensor Setup for \"stn9.wl\"\n");
  EXPECT_EQ(Run("sensors QVTEST STN9", out), 0);
  EXPECT_EQ(out, "WL\n");
  // A missing sensor exits with 1 and prints the store's error text followed by a newline.
  EXPECT_EQ(Run("sensor read QVTEST STN9 Q", out), 1);
  EXPECT_EQ(out, "Error 644: Unable to retrieve Sensor Setup parameters - \"STN9.Q\"\r\n\n");
  // 1e39 is beyond the float range, so the write gives Error 930 and exit code 1.
  EXPECT_EQ(Run("sensor write QVTEST '{\"STE_STATION_ID\": \"S\", \"SENSORNAME\": \"X\", "
                "\"OFFSET\": 1e39}'",
                out),
            1);
  EXPECT_EQ(out, "Error 930: Unable to update Sensor Setup parameters - S.X\n");
  EXPECT_EQ(Run("summary QVTEST stn9", out), 0);
  EXPECT_EQ(out, "\"\",MM/DD/YYYY,MM/DD/YYYY,,,No,1\n");  // a disabled station has no name
}

TEST_P(Qvdb, TemplateCommandsReportTheirFailures) {
  std::string out;
  ASSERT_EQ(Run("station write QVTEST '{\"STATION_ID\": \"TPL\"}'", out), 0) << out;
  ASSERT_EQ(Run("station write QVTEST '{\"STATION_ID\": \"F1\"}'", out), 0) << out;
  ASSERT_EQ(Run("sensor write QVTEST '{\"STE_STATION_ID\": \"TPL\", \"SENSORNAME\": \"S1\"}'", out),
            0);
  // Exit codes: 0 for success, 1 for an operation that failed, 2 for an unknown command.
  EXPECT_EQ(Run("template apply QVTEST F1 '*' ''", out), 1);
  EXPECT_EQ(out, "No site name or template name for the template assignment\n");
  EXPECT_EQ(Run("template apply QVTEST F1 '*' tpl", out), 0) << out;
  EXPECT_EQ(Run("template reapply QVTEST TPL S1 2", out), 0);
  EXPECT_EQ(out, "F1\n");
  EXPECT_EQ(Run("template mark QVTEST tpl", out), 0);
  // Marking changes only the station row; sensor template names are untouched.
  EXPECT_EQ(Client("SELECT STE_STATION_ID, TEMPLATE_NAME FROM QV_SITESENSORS ORDER BY 1"),
            (Rows{"F1|TPL", "TPL|NULL"}));
  EXPECT_EQ(Run("log QVTEST \"it's done; --\" --source qvdb", out), 0) << out;
  // The source and description are stored upper case, with the quote and semicolon kept.
  EXPECT_EQ(Client("SELECT SOURCE, DESCRIPTION FROM QV_LOG"), Rows{"QVDB|IT'S DONE; --"});
  // F1 has no decode steps, so deleting step 1 fails.
  EXPECT_EQ(Run("decode delete QVTEST GOES F1 S1 1", out), 1);
  EXPECT_EQ(Run("station frobnicate QVTEST F1", out), 2);
}

// ---- Bad input ----

TEST_P(DbSetupTest, AwkwardNamesAreStoredAndFoundLiterally) {
  const std::string long_name(300, 'x');
  // "50%", "5_%" and "A_B" hold pattern characters that must match literally, so "A_B" and "AXB"
  // are two stations, each listing only its own sensor. The empty name is stored too.
  const std::vector<std::string> names = {
      "O'Brien", "A;DROP TABLE QV_SITES;--", "50%", "5_%", "A_B", "AXB", "", "\"quoted\"",
      long_name};
  size_t stored = 0;
  for (const std::string& name : names) {
    const bool ok = store_->WriteStationSetup(FullStation(name), info_, error_);
    // PostgreSQL holds names of up to 50 characters; SQLite takes any length.
    if (name.size() > 50 && Pg()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(
          error_.rfind("Error 631: Unable to save Station parameters to Database - " + name, 0),
          0u);
      continue;
    }
    ASSERT_TRUE(ok) << name << ": " << error_;
    ++stored;
    // Each station gets one sensor, named after the station with S appended.
    ASSERT_TRUE(store_->WriteSensorSetup(FullSensor(name, name + "S"), info_, error_)) << error_;
    TStationSetup read;
    ASSERT_TRUE(store_->ReadStationSetup(name, read, error_)) << name;
    EXPECT_EQ(read.STATION_ID, UpperCase(name));
    TStringList sensors;
    EXPECT_TRUE(store_->GetSensorList(name, false, sensors, error_)) << name;
    EXPECT_EQ(sensors, TStringList{UpperCase(name + "S")}) << name;
    EXPECT_EQ(store_->GetElevation(name), 1234.5f) << name;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITES"), std::to_string(stored));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITESENSORS"), std::to_string(stored));
  // A quote is doubled inside a SQL literal; exactly one station is O'BRIEN.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITES WHERE STATION_ID = 'O''BRIEN'"), "1");

  // A template with a quote in its name, copied to a station with one.
  EXPECT_TRUE(store_->ApplyTemplate("50%", "*", "O'Brien", info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT STE_STATION_ID, SENSORNAME, TEMPLATE_NAME FROM QV_SITESENSORS WHERE "
                   "TEMPLATE_NAME = 'O''BRIEN'"),
            Rows{"50%|O'BRIENS|O'BRIEN"});
  TStringList followers;
  // Mode 1 removes the copy and lists 50% as the only follower; the station keeps its own sensor.
  EXPECT_TRUE(store_->ReapplyTemplate("O'BrienS", "o'brien", followers, 1, info_, error_));
  EXPECT_EQ(followers, TStringList{"50%"});
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITESENSORS WHERE STE_STATION_ID = '50%'"), "1");
  // Deleting removes only that station.
  EXPECT_TRUE(store_->DeleteStationSetup("A;DROP TABLE QV_SITES;--", info_, error_));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITES"), std::to_string(stored - 1));
}

TEST_P(DbSetupTest, ExtremeNumbersAreRefusedOrStoredExactly) {
  const float big = std::numeric_limits<float>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = static_cast<float>(1e39);  // what a 32-bit float makes of 1e39
  const struct {
    const char* what;
    void (*change)(TStationSetup&, float, float, float);
    bool stored;
  } cases[] = {
      {"largest float", [](TStationSetup& s, float b, float, float) { s.LATITUDE = b; }, true},
      {"smallest float", [](TStationSetup& s, float b, float, float) { s.LONGITUDE = -b; }, true},
      {"tiny float",
       [](TStationSetup& s, float, float, float) {
         s.RIVER_MILE = std::numeric_limits<float>::denorm_min();
       },
       true},
      {"NaN", [](TStationSetup& s, float, float n, float) { s.ELEVATION = n; }, false},
      {"1e39", [](TStationSetup& s, float, float, float i) { s.HOURS_AHEAD = i; }, false},
      {"-1e39", [](TStationSetup& s, float, float, float i) { s.GPNUMBER1 = -i; }, false},
      {"86400 s", [](TStationSetup& s, float, float, float) { s.REPORTING_TIME = 86400; }, false},
      {"-2 s", [](TStationSetup& s, float, float, float) { s.RDI_BASE_TIME = -2; }, false},
      {"86399 s", [](TStationSetup& s, float, float, float) { s.RDI_INTERVAL = 86399; }, true},
      {"integer limits",
       [](TStationSetup& s, float, float, float) {
         s.SITE_CODE = std::numeric_limits<int32_t>::min();
         s.MBBASE_REGISTER = std::numeric_limits<int32_t>::max();
         s.SITE_TYPE = 255;
       },
       true},
      {"time value limits",
       [](TStationSetup& s, float, float, float) {
         s.LAST_POLL = std::numeric_limits<int32_t>::max();
         s.INSTALLATION_DATE = std::numeric_limits<int32_t>::min();
       },
       true},
      {"a year of hours",
       [](TStationSetup& s, float, float, float) { s.REPORTING_INTERVAL = 365 * 86400; }, true},
  };
  // Each case starts with no station rows, so a refused write shows as a count of zero.
  for (const auto& c : cases) {
    Exec("DELETE FROM QV_SITES");
    TStationSetup written = FullStation("STN1");
    // Applies the case's change using the largest float, NaN and the out-of-range value.
    c.change(written, big, nan, inf);
    error_.clear();
    const bool ok = store_->WriteStationSetup(written, info_, error_);
    EXPECT_EQ(ok, c.stored) << c.what << ": " << error_;
    if (!c.stored) {
      EXPECT_EQ(
          error_.rfind("Error 631: Unable to save Station parameters to Database - STN1\r\n", 0),
          0u)
          << c.what;
      EXPECT_EQ(Value("SELECT COUNT(*) FROM QV_SITES"), "0") << c.what;
      continue;
    }
    TStationSetup read;
    ASSERT_TRUE(store_->ReadStationSetup("STN1", read, error_)) << c.what;
    written.UPDATE_TIME = read.UPDATE_TIME;
    // Stored values read back exactly, including the largest float, the denormal and the integer
    // limits.
    EXPECT_TRUE(read == written) << c.what;
  }
}

}  // namespace

// Each derived fixture needs its own instantiation; all four suites run on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, DbSetupTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });
INSTANTIATE_TEST_SUITE_P(Engines, Templates,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });
INSTANTIATE_TEST_SUITE_P(Engines, Qvdb,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });
INSTANTIATE_TEST_SUITE_P(Engines, DecodeSteps,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace qv
