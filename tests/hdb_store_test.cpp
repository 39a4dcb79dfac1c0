// The HDB store on the real PostgreSQL server with the schema qvdb makes;
// rows checked with psql.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/builtin_stores.h"
#include "storage/db/hdb_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/hdb_test_support.h"
#include "text/scanner.h"

namespace qv {
namespace {

constexpr char kTag[] = "12/31/2003 23:59:05";

class HdbStoreTest : public HdbDatabaseTest {
 protected:
  void SetUp() override {
    HdbDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* sensor : {"WL", "TXT", "W'L"})
      lookup_->SetSensor("STN1", sensor, "Enable", "TRUE");
    Client("INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y')");
    store_ = MakeStore(db_.alias());
    std::string error;
    ASSERT_TRUE(store_->Connect("qvruradodud", error)) << error;
  }

  std::unique_ptr<THDBSvr> MakeStore(const std::string& alias, int keep_days = 0) {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kStoreHdb;
    setup.DatabaseName = alias;
    setup.KeepDays = keep_days;
    setup.LogFolder = db_.folder() + "/log/";
    auto store = std::make_unique<THDBSvr>(setup, MakeContext(lookup_), &db_.provider());
    store->Prepare();
    return store;
  }

  bool Store(const std::string& sensor, const std::string& value, bool is_text = false,
             const std::string& tag = kTag, const std::string& station = "STN1") {
    info_.clear();
    error_.clear();
    return store_->StoreDataValue(station, sensor, "$GOESTIMED", tag, value, is_text, info_,
                                  error_);
  }

  std::string BackupLines() {
    std::string all;
    const std::filesystem::path folder = db_.folder() + "/log";
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<THDBSvr> store_;
  std::string info_, error_;
};

TEST_F(HdbStoreTest, IsTheStoreOfTypeHdb) {
  RegisterBuiltinStores();
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreHdb;
  auto store = CreateStore(setup, MakeContext(lookup_));
  EXPECT_NE(dynamic_cast<THDBSvr*>(store.get()), nullptr);
}

TEST_F(HdbStoreTest, NumericValuesKeepTheirOriginal) {
  ASSERT_TRUE(Store("WL", "1.5")) << error_;
  EXPECT_EQ(info_, "Inserted or updated $GOESTIMED value: \"STN1.WL\" for \"" + std::string(kTag) +
                       "\" is 1.5");
  ASSERT_TRUE(Store("WL", "-2.25")) << error_;
  EXPECT_EQ(Client("SELECT STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ORIG_VALUE, ED_VALUE "
                   "FROM QV_DATA1"),
            Rows{"STN1|WL|2003-12-31 23:59:05|S|1.5|-2.25"});
  std::string value, info, error;
  ASSERT_TRUE(store_->ReadDataValue("STN1", "WL", "", kTag, false, value, info, error)) << error;
  EXPECT_EQ(value, "1.50");
}

TEST_F(HdbStoreTest, TextValues) {
  const struct {
    const char* in;
    const char* stored;
  } cases[] = {{"yes", "1"}, {"No", "0"}, {"maybe", "maybe"}, {"a;'b", "a;'b"}};
  int second = 0;
  for (const auto& c : cases) {
    const std::string tag = "01/02/2003 04:05:0" + std::to_string(second++);
    ASSERT_TRUE(Store("TXT", c.in, true, tag)) << error_;
    std::string value, info, error;
    ASSERT_TRUE(store_->ReadDataValue("STN1", "TXT", "", tag, true, value, info, error)) << error;
    EXPECT_EQ(value, c.stored) << c.in;
  }
}

TEST_F(HdbStoreTest, ReadingsNotStoredAndWhy) {
  const struct {
    const char* station;
    const char* sensor;
    const char* value;
    const char* error;
  } cases[] = {
      {"STN1", "WL", "", "\r\nNull value."},
      {"STN1", "", "1", "\r\nNull sensor."},
      {"", "WL", "1", "\r\nNull station."},
      {"STN1", "WL", "abc", "\r\nError converting string to float"},
      {"STN1", "WL", "12,5", "\r\nError converting string to float"},
      {"STN1", "OFF", "1", "\r\nDo not data type $GOESTIMED|STN1.OFF."},
  };
  lookup_->SetSensor("STN1", "OFF", "Enable", "FALSE");
  for (const auto& c : cases) {
    EXPECT_TRUE(Store(c.sensor, c.value, false, kTag, c.station)) << c.value;
    EXPECT_EQ(error_, c.error) << c.sensor << " " << c.value;
  }
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
  EXPECT_EQ(BackupLines(), "");
  store_->SetPaused(true);
  EXPECT_TRUE(Store("WL", "1"));
  std::string info, error;
  EXPECT_FALSE(store_->StoreGoesBattery("STN1", "$GOESTIMED", kTag, "12", info, error));
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
}

// A number too large for a double is not dropped silently: 619 and the
// backup log.
TEST_F(HdbStoreTest, AValueThatDoesNotFitGoesToTheBackupLog) {
  EXPECT_FALSE(Store("WL", "1e999"));
  EXPECT_EQ(
      error_.rfind("Error 619: Unable to insert/update QV_DATA1 data value: \"STN1.WL\" for " +
                       std::string(kTag) + " is 1e999\r\nError converting string to float",
                   0),
      0u)
      << error_;
  EXPECT_NE(error_.find("Writing data to backup log file"), std::string::npos) << error_;
  EXPECT_NE(BackupLines().find("STN1.WL,1e999"), std::string::npos) << BackupLines();
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
}

TEST_F(HdbStoreTest, AFailedFunctionGoesToTheBackupLog) {
  const std::string station(300, 'S');  // longer than the column
  lookup_->SetSensor(station, "WL", "Enable", "TRUE");
  EXPECT_FALSE(Store("WL", "7", false, kTag, station));
  EXPECT_EQ(error_.rfind("Error 619: Unable to insert/update QV_DATA1 data value: ", 0), 0u)
      << error_;
  EXPECT_NE(error_.find("\r\nUnable to write data to QV_DATA1. Writing data to backup log file"),
            std::string::npos)
      << error_;
  EXPECT_NE(BackupLines().find(station + ".WL,7"), std::string::npos);
}

// No row is a failed read, not a value of -1.
TEST_F(HdbStoreTest, ReadWithoutARowFails) {
  std::string value, info, error;
  EXPECT_FALSE(store_->ReadDataValue("STN1", "WL", "", kTag, false, value, info, error));
  EXPECT_EQ(value, "-1");
  EXPECT_EQ(error, "Error 625: Unable to read data from \"QV_DATA1\" for \"STN1.WL\" for " +
                       std::string(kTag));
  // Names are bound, not pasted: a quote is an ordinary character.
  ASSERT_TRUE(Store("W'L", "3")) << error_;
  EXPECT_TRUE(store_->ReadDataValue("STN1", "W'L", "", kTag, false, value, info, error)) << error;
  EXPECT_EQ(value, "3.00");
}

TEST_F(HdbStoreTest, GoesQualityKeepsItsBattery) {
  const std::string text =
      "12/31/2003 23:59:05,TYPE,$GOESTIMED,CHAN,195,ADDR,CE1234A6,FAIL,G,SIG,44,FREQ,-1,MOD,N,"
      "QUAL,N,SAT,E,UC,ok,LEN,120,ACT,121,PAR,0,BUF,1";
  std::string info, error;
  ASSERT_TRUE(store_->StoreGoesQuality("stn1", "$GOESTIMED", "x", text, info, error)) << error;
  EXPECT_EQ(info, "Inserted Quality data: \"CE1234A6 - stn1\" at \"" + std::string(kTag) + "\"");
  ASSERT_TRUE(store_->StoreGoesBattery("stn1", "$GOESTIMED", kTag, "12.75", info, error)) << error;
  ASSERT_TRUE(store_->StoreGoesQuality("STN1", "$GOESTIMED", "x", text, info, error)) << error;
  EXPECT_EQ(Client("SELECT NESDIS_ID, STATION_ID, SIG_STRENGTH, FREQ_OFFSET, CHANNEL, "
                   "BATTERY_VOLTAGE FROM QV_GOESQC"),
            Rows{"CE1234A6|STN1|44|-1|195|12.75"});
  EXPECT_FALSE(
      store_->StoreGoesQuality("STN1", "$GOESTIMED", "x", "soon,TYPE,$GOESTIMED", info, error));
  EXPECT_EQ(error.rfind("Error 613: Unable to insert Quality data for ", 0), 0u) << error;
}

TEST_F(HdbStoreTest, RtuQualityUpdatesOrReports) {
  const std::string text =
      "12/31/2003 23:59:05,PORT, com2 ,DIR,rx,SEQ,5,OP,3,ST,0,RET,1,GOOD,9,"
      "BAD,1,CRC,0";
  std::string info, error;
  ASSERT_TRUE(store_->StoreRtuQuality("stn1", "RTUTT", kTag, text, info, error)) << error;
  ASSERT_TRUE(store_->StoreRtuQuality("STN1", "RTUTT", kTag, text + "0", info, error)) << error;
  EXPECT_EQ(Client("SELECT STATION_ID, RX_TX, PORT, GOOD, CRC FROM QV_RTUQC"),
            Rows{"STN1|R|COM2|9|0"});
  // An engine error other than a key violation is reported, not dropped.
  const std::string station(300, 'S');
  EXPECT_FALSE(store_->StoreRtuQuality(station, "RTUTT", kTag, text, info, error));
  EXPECT_EQ(error, "Error 629: Unable to insert Quality data for " + station + " at \"" +
                       std::string(kTag) + "\"");
}

TEST_F(HdbStoreTest, StationTimesOnlyMoveForward) {
  TimeValue later = 0, earlier = 0;
  ASSERT_TRUE(ScanText("01/02/2003 04:05:06", "%J", later));
  ASSERT_TRUE(ScanText("01/01/2003 00:00:00", "%J", earlier));
  std::string info, error;
  ASSERT_TRUE(store_->UpdateLastUpdate("stn1", later, info, error)) << error;
  EXPECT_EQ(info, "Updated Last Update data: \"stn1\" at \"01/02/2003 04:05:06\"");
  ASSERT_TRUE(store_->UpdateLastUpdate("stn1", earlier, info, error)) << error;
  ASSERT_TRUE(store_->UpdateLastPoll("STN1", earlier, info, error)) << error;
  EXPECT_EQ(info, "Updated Last Poll data: \"STN1\" at \"01/01/2003 00:00:00\"");
  ASSERT_TRUE(store_->UpdateLastPoll("STN1", later, info, error)) << error;
  EXPECT_EQ(Client("SELECT LAST_UPDATE, LAST_POLL FROM QV_SITES"),
            Rows{"2003-01-02 04:05:06|2003-01-02 04:05:06"});

  Client("DROP FUNCTION QV_UPDATE_LAST_UPDATE; DROP FUNCTION QV_UPDATE_LAST_POLL");
  EXPECT_FALSE(store_->UpdateLastUpdate("stn1", later, info, error));
  EXPECT_EQ(error, "Error 615: Unable to update Last Update data: \"stn1\"");
  EXPECT_FALSE(store_->UpdateLastPoll("stn1", later, info, error));
  EXPECT_EQ(error, "Error 660: Unable to update Last Poll data: \"stn1\"");
}

TEST_F(HdbStoreTest, NeverPurges) {
  auto store = MakeStore(db_.alias(), 1);
  std::string info = "x", error = "y";
  ASSERT_TRUE(store->Connect("qvruradodud", error)) << error;
  ASSERT_TRUE(Store("WL", "1", false, "01/02/1990 00:00:00")) << error_;
  EXPECT_TRUE(store->PurgeOldData(info, error));
  EXPECT_EQ(info + error, "");
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"1"});
}

TEST_F(HdbStoreTest, AMissingFunctionFailsTheConnect) {
  Client("DROP FUNCTION QV_INSERT_OR_UPDATE_GOESQC");
  auto store = MakeStore(db_.alias());
  std::string error;
  EXPECT_FALSE(store->Connect("qvruradodud", error));
  EXPECT_EQ(error.rfind("Error 504: Unable to connect to Quvanet data storage option - ", 0), 0u);
  EXPECT_NE(error.find("QV_INSERT_OR_UPDATE_GOESQC"), std::string::npos) << error;
}

// An SQLite alias has no functions: the connect is refused and the
// readings go to the backup log.
TEST_F(HdbStoreTest, AnSqliteAliasIsRefused) {
  auto store = MakeStore("LOCALDB");
  std::string error;
  EXPECT_FALSE(store->Connect("qvruradodud", error));
  EXPECT_EQ(error.rfind("Error 504: Unable to connect to Quvanet data storage option - ", 0), 0u);
  EXPECT_NE(error.find("stored procedures need a PostgreSQL database"), std::string::npos) << error;
  std::string info;
  EXPECT_FALSE(store->StoreDataValue("STN1", "WL", "$GOESTIMED", kTag, "4", false, info, error));
  EXPECT_NE(BackupLines().find("STN1.WL,4"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv
