// The HDB store on the real PostgreSQL server with the schema qvdb makes;
// rows checked with psql.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/builtin_stores.h"
#include "storage/db/db_server.h"
#include "storage/db/hdb_server.h"
#include "storage/db/insql_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/hdb_test_support.h"
#include "text/scanner.h"

namespace qv {
namespace {

// kTag is a time in MM/DD/YYYY HH:MM:SS form. It is stored as the timestamp 2003-12-31 23:59:05.
constexpr char kTag[] = "12/31/2003 23:59:05";

// The two stores where they agree, by schema kind ("hdb" or "insql").
class HdbStoreTest : public HdbDatabaseTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // The lookup enables WL, TXT and W'L for STN1. The tables hold the same sensors plus a disabled
  // OFF, with W'L written W''L inside the SQL literal. The store is then connected.
  void SetUp() override {
    kind_ = GetParam();
    HdbDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* sensor : {"WL", "TXT", "W'L"})
      lookup_->SetSensor("STN1", sensor, "Enable", "TRUE");
    Client(
        "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES "
        "('STN1', 'WL', 'Y'), ('STN1', 'TXT', 'Y'), ('STN1', 'W''L', 'Y'), ('STN1', 'OFF', 'N')");
    store_ = MakeStore(db_.alias());
    std::string error;
    ASSERT_TRUE(store_->Connect("qvruradodud", error)) << error;
  }

  // keep_days is set only by the purge test. Every store shares lookup_, so SetSensor calls made
  // after the store is built still reach it.
  std::unique_ptr<THDBSvr> MakeStore(const std::string& alias, int keep_days = 0) {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kind_ == "hdb" ? kStoreHdb : kStoreInSql;
    setup.DatabaseName = alias;
    setup.KeepDays = keep_days;
    setup.LogFolder = db_.folder() + "/log/";
    std::unique_ptr<THDBSvr> store;
    if (kind_ == "hdb") {
      store = std::make_unique<THDBSvr>(setup, MakeContext(lookup_), &db_.provider());
    } else {
      store = std::make_unique<TInSQLSvr>(setup, MakeContext(lookup_), &db_.provider());
    }
    // Only Prepare runs here. Callers connect the store themselves, which lets a test observe a
    // failed Connect.
    store->Prepare();
    return store;
  }

  // Both texts are cleared before each call, so a case's checks see only that call's messages. The
  // source is always $GOESTIMED.
  bool Store(const std::string& sensor, const std::string& value, bool is_text = false,
             const std::string& tag = kTag, const std::string& station = "STN1") {
    info_.clear();
    error_.clear();
    return store_->StoreDataValue(station, sensor, "$GOESTIMED", tag, value, is_text, info_,
                                  error_);
  }

  // BackupLines concatenates every file in the log folder, or returns empty when the folder is
  // absent. Tests compare it before and after a call to learn whether a reading went to the backup
  // log.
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

TEST(ProcedureStoreTypes, AreRegistered) {
  // Registration must come first for CreateStore to map kStoreHdb to THDBSvr and kStoreInSql to
  // TInSQLSvr. The HDB store must not pass as the InSQL one.
  RegisterBuiltinStores();
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreHdb;
  auto context = MakeContext(std::make_shared<TMemorySetupLookup>());
  auto store = CreateStore(setup, context);
  EXPECT_NE(dynamic_cast<THDBSvr*>(store.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TInSQLSvr*>(store.get()), nullptr);
  setup.StoreType = kStoreInSql;
  store = CreateStore(setup, context);
  EXPECT_NE(dynamic_cast<TInSQLSvr*>(store.get()), nullptr);
}

// The SQL store and the HDB store (InSQL on HDB) are siblings on the
// database store base: neither is the other.
TEST(DatabaseStoreTypes, AreSiblingsOnTheStoreBase) {
  RegisterBuiltinStores();
  const struct {
    uint8_t type;
    bool sql, hdb;
  } cases[] = {{kStoreOracle, true, false},
               {kStoreAccess, true, false},
               {kStoreSqlServer, true, false},
               {kStoreHdb, false, true},
               {kStoreInSql, false, true}};
  auto context = MakeContext(std::make_shared<TMemorySetupLookup>());
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TRuraDodudGroupSetup setup;
    setup.StoreType = c.type;
    auto store = CreateStore(setup, context);
    EXPECT_NE(dynamic_cast<TDbStore*>(store.get()), nullptr);
    // Every type is a TDbStore. The three SQL types are TDbServer and not THDBSvr, and the two
    // procedure types are the reverse.
    EXPECT_EQ(dynamic_cast<TDbServer*>(store.get()) != nullptr, c.sql);
    EXPECT_EQ(dynamic_cast<THDBSvr*>(store.get()) != nullptr, c.hdb);
  }
}

TEST_P(HdbStoreTest, NumericValuesKeepTheirOriginal) {
  ASSERT_TRUE(Store("WL", "1.5")) << error_;
  EXPECT_EQ(info_, "Inserted or updated $GOESTIMED value: \"STN1.WL\" for \"" + std::string(kTag) +
                       "\" is 1.5");
  // The second value -2.25 replaces only ED_VALUE, and ORIG_VALUE keeps the 1.5.
  ASSERT_TRUE(Store("WL", "-2.25")) << error_;
  EXPECT_EQ(Client("SELECT STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ORIG_VALUE, ED_VALUE "
                   "FROM QV_DATA1"),
            Rows{"STN1|WL|2003-12-31 23:59:05|S|1.5|-2.25"});
  std::string value, info, error;
  ASSERT_TRUE(store_->ReadDataValue("STN1", "WL", "", kTag, false, value, info, error)) << error;
  // The read answers 1.50, which is the original value written with two decimals, not the edited
  // -2.25.
  EXPECT_EQ(value, "1.50");
}

// HDB stores YES and NO as 1 and 0; InSQL passes the text unchanged.
TEST_P(HdbStoreTest, TextValues) {
  const struct {
    const char* in;
    const char* hdb;
    const char* insql;
  } cases[] = {{"yes", "1", "yes"},
               {"No", "0", "No"},
               {"maybe", "maybe", "maybe"},
               {"a;'b", "a;'b", "a;'b"}};
  int second = 0;
  for (const auto& c : cases) {
    // Seconds 0 to 3 give each case a time tag of its own, so no case updates another's row.
    const std::string tag = "01/02/2003 04:05:0" + std::to_string(second++);
    ASSERT_TRUE(Store("TXT", c.in, true, tag)) << error_;
    std::string value, info, error;
    ASSERT_TRUE(store_->ReadDataValue("STN1", "TXT", "", tag, true, value, info, error)) << error;
    EXPECT_EQ(value, kind_ == "hdb" ? c.hdb : c.insql) << c.in;
  }
}

// What each store says about a reading it does not write, and whether the
// reading goes to the backup log. The InSQL store writes only readings of
// enabled sensors; an unknown one is reported and kept, not dropped.
TEST_P(HdbStoreTest, ReadingsNotStoredAndWhy) {
  // The InSQL message names GHOST, which is enabled in the lookup but absent from QV_SITESENSORS.
  const std::string undefined_sensor =
      "STN1.GHOST does not exist or not enabled in QV_SITESNSORS\r\n";
  const std::string not_a_number =
      "Error 619: Unable to insert/update QV_DATA1 data value: \"STN1.WL\" for " +
      std::string(kTag) + " is abc\r\nError converting string to float\r\n";
  const std::string bad_time =
      "Error 619: Unable to insert/update QV_DATA1 data value: \"STN1.WL\" for 13/45/2003 "
      "10:00:00 is 1\r\n1\r\n";
  const struct {
    const char* kind;
    const char* station;
    const char* sensor;
    const char* value;
    const char* tag;
    bool result;
    std::string error;  // what the error text begins with
    bool backup;
  } cases[] = {
      {"hdb", "STN1", "WL", "", kTag, true, "\r\nNull value.", false},
      {"hdb", "STN1", "", "1", kTag, true, "\r\nNull sensor.", false},
      {"hdb", "", "WL", "1", kTag, true, "\r\nNull station.", false},
      {"hdb", "STN1", "WL", "abc", kTag, false, "\r\nError converting string to float", false},
      {"hdb", "STN1", "WL", "12,5", kTag, false, "\r\nError converting string to float", false},
      {"hdb", "STN1", "OFF", "1", kTag, true, "\r\nDo not data type $GOESTIMED|STN1.OFF.", false},
      {"insql", "STN1", "WL", "", kTag, true, "", false},
      {"insql", "STN1", "OFF", "1", kTag, true, "", false},
      {"insql", "STN1", "GHOST", "1", kTag, false, undefined_sensor, true},
      {"insql", "STN1", "WL", "abc", kTag, false, not_a_number, true},
      {"insql", "STN1", "WL", "1", "13/45/2003 10:00:00", false, bad_time, true},
  };
  // OFF is disabled in the lookup as well as in the table, and GHOST is enabled in the lookup
  // only.
  lookup_->SetSensor("STN1", "OFF", "Enable", "FALSE");
  lookup_->SetSensor("STN1", "GHOST", "Enable", "TRUE");
  for (const auto& c : cases) {
    if (c.kind != kind_) continue;
    const std::string before = BackupLines();
    EXPECT_EQ(Store(c.sensor, c.value, false, c.tag, c.station), c.result) << c.value;
    EXPECT_EQ(error_.rfind(c.error, 0), 0u) << c.sensor << " " << c.value << ": " << error_;
    // rfind with an empty text returns 0 for any string, so an empty expected error needs this
    // exact check.
    if (c.error.empty()) {
      EXPECT_EQ(error_, "");
    }
    EXPECT_EQ(BackupLines() != before, c.backup) << c.sensor << " " << c.value;
  }
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
  // A paused store answers true for a reading without writing a row, while the battery call
  // answers false.
  store_->SetPaused(true);
  EXPECT_TRUE(Store("WL", "1"));
  std::string info, error;
  EXPECT_FALSE(store_->StoreGoesBattery("STN1", "$GOESTIMED", kTag, "12", info, error));
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
}

// A number too large for a double is not dropped silently: 619 and the
// backup log.
TEST_P(HdbStoreTest, AValueThatDoesNotFitGoesToTheBackupLog) {
  // 1e999 overflows a double. It fails with 619, and the raw text lands in the backup log as
  // STN1.WL,1e999.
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

// A function that raises: HDB gives the database's message, InSQL the
// code 99999 for the numeric function and the message for the text one.
TEST_P(HdbStoreTest, AFailedFunctionGoesToTheBackupLog) {
  // The constraint named small makes ED_VALUE 5000 fail inside the function. The reason is the
  // first line after the head: the HDB reason names small, and on InSQL it is 99999.
  Client("ALTER TABLE QV_DATA1 ADD CONSTRAINT small CHECK (ED_VALUE < 1000)");
  EXPECT_FALSE(Store("WL", "5000"));
  const std::string head =
      "Error 619: Unable to insert/update QV_DATA1 data value: \"STN1.WL\" "
      "for " +
      std::string(kTag) + " is 5000\r\n";
  ASSERT_EQ(error_.rfind(head, 0), 0u) << error_;
  const std::string reason =
      error_.substr(head.size(), error_.find("\r\n", head.size()) - head.size());
  if (kind_ == "hdb") {
    EXPECT_NE(reason.find("small"), std::string::npos) << reason;
  } else {
    EXPECT_EQ(reason, "99999");
  }
  EXPECT_NE(error_.find("\r\nUnable to write data to QV_DATA1. Writing data to backup log file"),
            std::string::npos)
      << error_;
  EXPECT_NE(BackupLines().find("STN1.WL,5000"), std::string::npos);

  // 3000 characters is too long for the text column. The reading fails with a message containing
  // "too long" and goes to the backup log.
  EXPECT_FALSE(Store("TXT", std::string(3000, 'x'), true));
  EXPECT_NE(error_.find("too long"), std::string::npos) << error_;
  EXPECT_NE(BackupLines().find("STN1.TXT,xxx"), std::string::npos);
}

// No row is a failed read, not a value of -1.
TEST_P(HdbStoreTest, ReadWithoutARowFails) {
  std::string value, info, error;
  // A missing row fails with 625 and leaves value at -1.
  EXPECT_FALSE(store_->ReadDataValue("STN1", "WL", "", kTag, false, value, info, error));
  EXPECT_EQ(value, "-1");
  EXPECT_EQ(error, "Error 625: Unable to read data from \"QV_DATA1\" for \"STN1.WL\" for " +
                       std::string(kTag));
  // Names are bound, not pasted: a quote is an ordinary character.
  ASSERT_TRUE(Store("W'L", "3")) << error_;
  // W'L is stored and read back with its quote, as 3.00.
  EXPECT_TRUE(store_->ReadDataValue("STN1", "W'L", "", kTag, false, value, info, error)) << error;
  EXPECT_EQ(value, "3.00");
}

TEST_P(HdbStoreTest, GoesQualityKeepsItsBattery) {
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
  // soon is not a time, so the call fails with 613.
  EXPECT_FALSE(
      store_->StoreGoesQuality("STN1", "$GOESTIMED", "x", "soon,TYPE,$GOESTIMED", info, error));
  EXPECT_EQ(error.rfind("Error 613: Unable to insert Quality data for ", 0), 0u) << error;
}

// PORT " com2 " is stored trimmed and uppercased as COM2, and DIR rx as R. The second call, with
// CRC 00, updates the row rather than adding one.
TEST_P(HdbStoreTest, RtuQualityUpdatesOrReports) {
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
  // A 300-character station is too long. That is not a key violation, so the call fails with 629.
  EXPECT_FALSE(store_->StoreRtuQuality(station, "RTUTT", kTag, text, info, error));
  EXPECT_EQ(error, "Error 629: Unable to insert Quality data for " + station + " at \"" +
                       std::string(kTag) + "\"");
}

TEST_P(HdbStoreTest, StationTimesOnlyMoveForward) {
  TimeValue later = 0, earlier = 0;
  // ScanText with %J turns the text into the TimeValue that the update calls take.
  ASSERT_TRUE(ScanText("01/02/2003 04:05:06", "%J", later));
  ASSERT_TRUE(ScanText("01/01/2003 00:00:00", "%J", earlier));
  std::string info, error;
  ASSERT_TRUE(store_->UpdateLastUpdate("stn1", later, info, error)) << error;
  EXPECT_EQ(info, "Updated Last Update data: \"stn1\" at \"01/02/2003 04:05:06\"");
  // The earlier last-update time is accepted but does not replace 04:05:06, while the earlier last
  // poll is replaced by the later one.
  ASSERT_TRUE(store_->UpdateLastUpdate("stn1", earlier, info, error)) << error;
  ASSERT_TRUE(store_->UpdateLastPoll("STN1", earlier, info, error)) << error;
  EXPECT_EQ(info, "Updated Last Poll data: \"STN1\" at \"01/01/2003 00:00:00\"");
  ASSERT_TRUE(store_->UpdateLastPoll("STN1", later, info, error)) << error;
  EXPECT_EQ(Client("SELECT LAST_UPDATE, LAST_POLL FROM QV_SITES"),
            Rows{"2003-01-02 04:05:06|2003-01-02 04:05:06"});

  // With both functions dropped, each update fails with its own code, 615 or 660.
  Client("DROP FUNCTION QV_UPDATE_LAST_UPDATE; DROP FUNCTION QV_UPDATE_LAST_POLL");
  EXPECT_FALSE(store_->UpdateLastUpdate("stn1", later, info, error));
  EXPECT_EQ(error, "Error 615: Unable to update Last Update data: \"stn1\"");
  EXPECT_FALSE(store_->UpdateLastPoll("stn1", later, info, error));
  EXPECT_EQ(error, "Error 660: Unable to update Last Poll data: \"stn1\"");
}

// A batch is one transaction: another client sees none of it before
// EndBatch. A function that fails ends the transaction: the batch's calls
// then answer without touching the database and EndBatch reports the
// rollback, so that the option list stores them again one by one.
TEST_P(HdbStoreTest, ABatchIsOneTransaction) {
  // The same constraint as above makes 5000 fail. The count of 0 before EndBatch shows that the
  // batch is not visible to psql until it commits.
  Client("ALTER TABLE QV_DATA1 ADD CONSTRAINT small CHECK (ED_VALUE < 1000)");
  TimeValue poll = 0;
  ASSERT_TRUE(ScanText("01/02/2003 04:05:06", "%J", poll));
  store_->BeginBatch();
  EXPECT_TRUE(Store("WL", "1", false, "12/31/2003 23:59:01")) << error_;
  EXPECT_TRUE(store_->UpdateLastPoll("STN1", poll, info_, error_)) << error_;
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
  EXPECT_TRUE(store_->EndBatch());
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"1"});
  EXPECT_EQ(Client("SELECT LAST_POLL FROM QV_SITES"), Rows{"2003-01-02 04:05:06"});

  store_->BeginBatch();
  EXPECT_TRUE(Store("WL", "2", false, "12/31/2003 23:59:02")) << error_;
  // The refused value still answers true because the batch is open. It is checked only after
  // EndBatch.
  const bool refused_stored = Store("WL", "5000", false, "12/31/2003 23:59:03");
  EXPECT_TRUE(Store("WL", "4", false, "12/31/2003 23:59:04")) << error_;
  EXPECT_FALSE(store_->EndBatch());
  EXPECT_TRUE(refused_stored);
  // After the rollback, none of the batch's three readings is kept or backed up: the count stays
  // at 1 and the log is empty.
  EXPECT_EQ(store_->BatchOperationsKept(), 0u);
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"1"});
  EXPECT_EQ(BackupLines(), "");
  // Stored again one by one, each reading gets its own result.
  EXPECT_TRUE(Store("WL", "2", false, "12/31/2003 23:59:02")) << error_;
  EXPECT_FALSE(Store("WL", "5000", false, "12/31/2003 23:59:03"));
  EXPECT_NE(BackupLines().find("STN1.WL,5000"), std::string::npos);
  EXPECT_TRUE(Store("WL", "4", false, "12/31/2003 23:59:04")) << error_;
  // 1 reading from the first batch, plus 2 and 4 stored again, makes 3. 5000 alone goes to the
  // backup log.
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"3"});
}

TEST_P(HdbStoreTest, NeverPurges) {
  // KeepDays is 1 and the reading dates from 1990, yet PurgeOldData returns true, the row stays,
  // and the texts passed in, starting as x and y, end up empty.
  auto store = MakeStore(db_.alias(), 1);
  std::string info = "x", error = "y";
  ASSERT_TRUE(store->Connect("qvruradodud", error)) << error;
  ASSERT_TRUE(Store("WL", "1", false, "01/02/1990 00:00:00")) << error_;
  EXPECT_TRUE(store->PurgeOldData(info, error));
  EXPECT_EQ(info + error, "");
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"1"});
}

TEST_P(HdbStoreTest, AMissingFunctionFailsTheConnect) {
  // The GOES quality function is dropped, so Connect fails with 504 and names that function.
  Client("DROP FUNCTION QV_INSERT_OR_UPDATE_GOESQC");
  auto store = MakeStore(db_.alias());
  std::string error;
  EXPECT_FALSE(store->Connect("qvruradodud", error));
  EXPECT_EQ(error.rfind("Error 504: Unable to connect to Quvanet data storage option - ", 0), 0u);
  EXPECT_NE(error.find("QV_INSERT_OR_UPDATE_GOESQC"), std::string::npos) << error;
}

// An SQLite alias has no functions: the connect is refused and the
// readings go to the backup log.
TEST_P(HdbStoreTest, AnSqliteAliasIsRefused) {
  // LOCALDB is the SQLite alias, which has no functions. The reading after the refused Connect is
  // written to the backup log instead.
  auto store = MakeStore("LOCALDB");
  std::string error;
  EXPECT_FALSE(store->Connect("qvruradodud", error));
  EXPECT_EQ(error.rfind("Error 504: Unable to connect to Quvanet data storage option - ", 0), 0u);
  EXPECT_NE(error.find("stored procedures need a PostgreSQL database"), std::string::npos) << error;
  std::string info;
  EXPECT_FALSE(store->StoreDataValue("STN1", "WL", "$GOESTIMED", kTag, "4", false, info, error));
  EXPECT_NE(BackupLines().find("STN1.WL,4"), std::string::npos) << error;
}

// InSQL sets the flag an alarm code names; HDB keeps no alarms.
TEST_P(HdbStoreTest, AlarmFlags) {
  ASSERT_TRUE(Store("WL", "1")) << error_;
  // All four codes answer true on both kinds, including +x. Afterwards InSQL has HIGH_HIGH_FLAG 1
  // and LOW_LOW_FLAG -1, while HDB's flags stay NULL.
  for (const char* code : {"+H", "-L", "OK", "+x"}) {
    std::string info, error;
    EXPECT_TRUE(store_->StoreAlarmValue("STN1", "WL", "$GOESTIMED", kTag, code, false, info, error))
        << code << ": " << error;
  }
  EXPECT_EQ(Client("SELECT HIGH_HIGH_FLAG, LOW_LOW_FLAG, HIGH_FLAG FROM QV_DATA1"),
            Rows{kind_ == "hdb" ? "NULL|NULL|NULL" : "1|-1|NULL"});
}

// Awkward readings: each ends as its case says, nothing is run as SQL, and a
// reading that is not written is in the backup log.
TEST_P(HdbStoreTest, BadInput) {
  const std::string long_name(300, 'N');
  const std::string text_100k(100 * 1024, 't');
  // Both odd names are enabled in the lookup. Only HDB stores the quoted name, because InSQL needs
  // the sensor enabled in QV_SITESENSORS, where it is absent.
  lookup_->SetSensor("STN1", long_name, "Enable", "TRUE");
  lookup_->SetSensor("STN1", "X';DROP TABLE QV_DATA1;--", "Enable", "TRUE");
  const struct {
    std::string sensor;
    std::string value;
    bool is_text;
    bool result;
  } cases[] = {
      {long_name, "1", false, false},
      {"X';DROP TABLE QV_DATA1;--", "1", false, kind_ == "hdb"},
      {"TXT", text_100k, true, false},
  };
  for (const auto& c : cases) {
    const std::string before = BackupLines();
    EXPECT_EQ(Store(c.sensor, c.value, c.is_text), c.result) << c.sensor.substr(0, 20);
    // The backup log changes exactly when the reading is not written.
    EXPECT_EQ(BackupLines() == before, c.result) << c.sensor.substr(0, 20) << ": " << error_;
  }
  EXPECT_EQ(Client("SELECT SENSORNAME FROM QV_DATA1"),
            kind_ == "hdb" ? Rows{"X';DROP TABLE QV_DATA1;--"} : Rows{});
  // A time tag that is no date: HDB stores it at the day zero of the
  // calendar; InSQL's function answers 1.
  EXPECT_EQ(Store("WL", "2", false, "13/45/2003 10:00:00"), kind_ == "hdb") << error_;
  if (kind_ == "hdb") {
    EXPECT_EQ(Client("SELECT TIME_TAG FROM QV_DATA1 WHERE SENSORNAME = 'WL'"),
              Rows{"1899-12-30 00:00:00"});
  }
  // Quality texts with missing or extra fields.
  std::string info, error;
  // The first quality text ends at SIG with no value, and the second gives SIG as x. Both are
  // stored, and count(SIG_STRENGTH) of 0 shows both became NULL.
  EXPECT_TRUE(store_->StoreGoesQuality("STN1", "$GOESTIMED", "x",
                                       "12/31/2003 23:59:05,ADDR,CE1,SIG", info, error))
      << error;
  EXPECT_TRUE(store_->StoreGoesQuality("STN1", "$GOESTIMED", "x",
                                       "12/31/2003 23:59:05,ADDR,CE2,SIG,x,FREQ,1,2,3,EXTRA,;",
                                       info, error))
      << error;
  // Both kept, fields that are not integers as nulls.
  EXPECT_EQ(Client("SELECT count(*), count(SIG_STRENGTH) FROM QV_GOESQC"), Rows{"2|0"});
  // An RTU text holding only a time and PORT is still stored as one row.
  EXPECT_TRUE(
      store_->StoreRtuQuality("STN1", "RTUTT", kTag, "12/31/2003 23:59:05,PORT", info, error))
      << error;
  EXPECT_EQ(Client("SELECT count(*) FROM QV_RTUQC"), Rows{"1"});
}

// Each test runs once per kind, with the kind as its name suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, HdbStoreTest, ::testing::Values("hdb", "insql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qv
