// The SQL store's setup tables, log messages and templates on real
// databases: the same suite on SQLite and PostgreSQL, rows checked with the
// engines' own clients.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "storage/db/db_date_time.h"
#include "storage/db/db_server.h"
#include "storage/db/setup_records.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_client.h"
#include "tests/db_test_support.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Rows = std::vector<std::string>;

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
    store_ = MakeStore();
  }

  std::unique_ptr<TDbServer> MakeStore() {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kStoreOracle;
    setup.DatabaseName = db_.alias();
    setup.LogFolder = db_.folder() + "/log/";
    auto context = std::make_shared<TStorageContext>();
    context->Lookup = lookup_;
    context->SummaryFlag = true;
    context->PollGroupOwner = "OPS";
    auto store = std::make_unique<TDbServer>(setup, context, &db_.provider());
    store->Prepare();
    std::string error;
    EXPECT_TRUE(store->Connect("qvruradodud", error)) << error;
    return store;
  }

  void Exec(const std::string& sql) {
    DbError error;
    ASSERT_TRUE(admin_->ExecuteScript(sql, error)) << sql << ": " << error.message;
  }
  Rows Client(const std::string& sql) { return ClientRows(db_, sql); }
  std::string Value(const std::string& sql) { return ClientValue(db_, sql); }
  bool Pg() const { return GetParam() == TestEngine::kPostgresql; }

  // A trigger that refuses the statement `event` (INSERT or UPDATE) on
  // `table` when `condition` (on NEW) holds.
  void Refuse(const std::string& table, const std::string& event, const std::string& condition) {
    if (Pg()) {
      Exec("CREATE FUNCTION refuse_" + table +
           "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF " + condition +
           " THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; END$$;" +
           "CREATE TRIGGER refuse BEFORE " + event + " ON " + table +
           " FOR EACH ROW EXECUTE FUNCTION refuse_" + table + "()");
    } else {
      Exec("CREATE TRIGGER refuse BEFORE " + event + " ON " + table + " WHEN " + condition +
           " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    }
  }

  TestDatabase db_;
  std::unique_ptr<DbConnection> admin_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<TDbServer> store_;
  std::string info_, error_;
};

// ---- Records with every field set ----

TStationSetup FullStation(const std::string& name) {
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
  s.LAST_POLL = 600000123;
  s.CONCENTRATOR = true;
  s.HOURS_AHEAD = 2.5f;
  s.RDI_BASE_TIME = 6 * 3600;
  s.RDI_INTERVAL = 15 * 60 + 30;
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
  ResetSensorSetup(station, sensor, s);
  s.EQUATION = "x*2";
  s.TAGNAME = "Tag";
  s.RAWLIST = "raw";
  s.ENABLED = true;
  s.RIGHT_DIGIT = 3;
  s.IS_TEXT = true;
  s.ROUNDOFF_TIME = 900;
  s.DATA_STORE_INTERVAL = 3600;
  s.ALERT_ID = 77;
  s.ALERT_TYPE = 2;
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
  ResetPollGroupSetup(group, "OPS", 0, p);
  p.STATION_LIST = "A,B";
  p.CLIENTS = "C1";
  p.CONTROL = "CTL";
  p.CONTROL_ONLY = true;
  p.ENABLED = false;
  p.BASE_TIME = 300;
  p.INTERVAL = 1800;
  p.TIME_SYNC = 0;
  p.TIME_LIMIT = 45;
  p.POLL_TYPE = 2;
  p.OVERRIDE_ORDER = true;
  p.DESCRIPTION = "group";
  p.RESET_RTABLE = true;
  return p;
}

TSensorDecodeSetup FullStep(const std::string& station, const std::string& sensor, int seq) {
  TSensorDecodeSetup d;
  ResetSensorDecodeSetup("GOES", station, sensor, d);
  d.ENABLED = true;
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
  for (const TStationSetup& written :
       {FullStation("STN1"), [] {
          TStationSetup d;  // the defaults, with the empty texts stored as nulls
          ResetStationSetup("STN2", 0, d);
          return d;
        }()}) {
    ASSERT_TRUE(store_->WriteStationSetup(written, info_, error_)) << error_;
    EXPECT_EQ(info_, "Updated Station Setup for " + written.STATION_ID);
    TStationSetup read;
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
  EXPECT_EQ(Value("SELECT REPORTING_INTERVAL FROM QV_SITES WHERE STATION_ID = 'STN1'"), "1.5");
}

TEST_P(DbSetupTest, SensorRoundTripKeepsEveryField) {
  TSensorSetup defaults;
  ResetSensorSetup("STN1", "Q", defaults);
  for (const TSensorSetup& written : {FullSensor("STN1", "WL"), defaults}) {
    ASSERT_TRUE(store_->WriteSensorSetup(written, info_, error_)) << error_;
    EXPECT_EQ(info_, "Inserted Sensor Setup for \"STN1." + written.SENSORNAME + "\"");
    TSensorSetup read;
    ASSERT_TRUE(store_->ReadSensorSetup("STN1", written.SENSORNAME, read, error_)) << error_;
    EXPECT_TRUE(read == written) << written.SENSORNAME;
    EXPECT_EQ(read.REFERENCE_1, written.REFERENCE_1);  // the fraction is kept
  }
  ASSERT_TRUE(store_->WriteSensorSetup(FullSensor("STN1", "WL"), info_, error_)) << error_;
  EXPECT_EQ(info_, "Updated Sensor Setup for \"STN1.WL\"");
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
    expected.GROUP_NUM = UpperCase(group);
    expected.UPDATE_TIME = read.UPDATE_TIME;
    EXPECT_TRUE(read == expected) << group;
  }
  TPollGroupSetup read;
  ASSERT_TRUE(store_->ReadPollGroupSetup("12", read, error_));
  EXPECT_EQ(read.NUMBER, 12);
  ASSERT_TRUE(store_->ReadPollGroupSetup("north", read, error_));
  EXPECT_EQ(read.NUMBER, 0);  // not a number: 0, nothing raised
  EXPECT_EQ(read.OWNER, "OPS");
  ASSERT_TRUE(store_->WritePollGroupSetup(FullPollGroup("12"), info_, error_));
  EXPECT_EQ(info_, "Updated Poll Group setup for 12");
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
  for (const TSensorDecodeSetup& written : {FullStep("STN1", "WL", 1), defaults}) {
    ASSERT_TRUE(store_->WriteSensorDecodeSetup(written, "WL", info_, error_)) << error_;
    EXPECT_EQ(info_, "Inserted Sensor Decode Setup for GOES \"STN1.WL\"");
    TSensorDecodeSetup read;
    ASSERT_TRUE(store_->ReadSensorDecodeSetup("GOES", "STN1", "WL", std::to_string(written.SEQNUM),
                                              read, error_))
        << error_;
    EXPECT_TRUE(read == written) << written.SEQNUM;
  }
  ASSERT_TRUE(store_->WriteSensorDecodeSetup(FullStep("STN1", "X", 1), "WL", info_, error_));
  EXPECT_EQ(info_, "Updated Sensor Decode Setup for GOES \"STN1.WL\"");
  EXPECT_EQ(Client("SELECT SEQNUM, FORMAT, DELTA_TIME, TEMPLATE_NAME, BLOCK_ID, SKIP_PLUS FROM "
                   "QV_SITESENSORSDECODE ORDER BY SEQNUM"),
            (Rows{"1|F1|-900|ABC|B|1", "2|6BIT|-900|||0"}));
}

// ---- Reading what is not there ----

TEST_P(DbSetupTest, ReadingUnknownRowsGivesDefaultsAndTheMessages) {
  TStationSetup station;
  error_ = "untouched";
  EXPECT_FALSE(store_->ReadStationSetup("NOPE", station, error_));
  EXPECT_EQ(error_, "untouched");
  EXPECT_EQ(station.LOG_FILE_NAME, "[default]");
  EXPECT_EQ(station.SITE_TYPE, 3);
  TSensorSetup sensor;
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
  std::string sensors = "kept";
  EXPECT_TRUE(store_->ReadLogInfo("NOPE", "R1", sensors, error_));
  EXPECT_EQ(sensors, "kept");
}

TEST_P(DbSetupTest, LowerCaseNamesFindTheUpperCaseRows) {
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
  std::string rating = "none";
  store_->GetRatingTable("STN1", "WL", rating);
  EXPECT_EQ(rating, "RT1");
  EXPECT_EQ(store_->GetShift("STN1", "WL"), -0.25f);
  EXPECT_EQ(store_->GetOffset("STN1", "WL"), 0.5f);  // OFFSET is reserved in PostgreSQL
  EXPECT_EQ(store_->GetElevation("STN1"), 1234.5f);
  EXPECT_EQ(store_->GetStationCoefficient("STN1", 3), 3.125f);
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

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, DbSetupTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace qv
