// The SQL store on real databases: the same suite on SQLite and PostgreSQL.
#include "storage/db/db_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/env/posix_env.h"
#include "storage/db/db_date_time.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

// The time tag that most stores here use. It is month/day/year text, and TimeTagToDateTime turns
// it into the date-time that stored TIME_TAG cells are compared with.
constexpr char kTag[] = "12/31/2003 23:59:05";

// Runs each test once per engine, on a database made fresh for that test. admin_ reads and alters
// tables directly, outside TDbServer, so a test can set up a state and check rows without relying
// on the code it tests.
class DbServerTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    // When an engine cannot be created here, for example PostgreSQL with no server, the test is
    // skipped with the reason rather than failed.
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    admin_ = db_.Connect();
    ASSERT_NE(admin_, nullptr);
    // Seeds STN1 with WL, Q and TXT enabled in the table and OFF disabled, while the look-up
    // enables those four plus GHOST, which has no table row. OFF and GHOST therefore pass the
    // look-up filter and fail only the table check. UNSET is in neither, so it fails the filter.
    Exec("INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y')");
    for (const char* sensor : {"WL", "Q", "TXT"}) AddSensor("STN1", sensor, "Y");
    AddSensor("STN1", "OFF", "N");
    for (const char* sensor : {"WL", "Q", "TXT", "OFF", "GHOST"}) Enable("STN1", sensor);
    // The store is built after the seed rows so that its connection sees them. With keep days 0,
    // PurgeOldData on this store deletes nothing.
    store_ = MakeStore(kStoreOracle, 0);
  }

  void AddSensor(const std::string& station, const std::string& sensor, const char* enabled) {
    // Every seeded sensor names QV_DATA1 as its data table, which is why the numeric tests read
    // that table.
    Exec("INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) VALUES ('" +
         station + "', '" + sensor + "', '" + enabled + "', 'QV_DATA1')");
  }
  void Enable(const std::string& station, const std::string& sensor) {
    // The look-up matches keys exactly, so "wl" and "WL" are separate entries, and a test that
    // stores under a lower-case name enables that name itself.
    lookup_->SetSensor(station, sensor, "Enable", "TRUE");
  }

  // Returns the store even when Connect fails, because gtest's fatal ASSERT macros only work in
  // functions returning void. Failures here are recorded with EXPECT instead.
  std::unique_ptr<TDbServer> MakeStore(uint8_t type, int keep_days) {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = type;
    setup.DatabaseName = db_.alias();
    setup.KeepDays = keep_days;
    setup.LogFolder = db_.folder() + "/log/";
    auto store = std::make_unique<TDbServer>(setup, MakeContext(lookup_), &db_.provider());
    // Replaces the real wait between write attempts with a counter, so retry tests finish at once
    // and can count pauses: three attempts give two pauses. The lambda captures this, so every
    // store made here adds to the same pauses_.
    store->SetRetryPause([this] { ++pauses_; });
    // Prepare comes before Connect, both here and in the reconnecting thread of
    // DisconnectWhileStoringIsSafe.
    store->Prepare();
    std::string error;
    EXPECT_TRUE(store->Connect("qvruradodud", error)) << error;
    EXPECT_TRUE(store->IsConnected());
    return store;
  }

  // A failed ASSERT inside a helper returns only from the helper, so the calling test carries on
  // past a failed statement unless it checks for fatal failures.
  void Exec(const std::string& sql) {
    TDbError error;
    ASSERT_TRUE(admin_->ExecuteScript(sql, error)) << sql << ": " << error.Message;
  }
  // Runs with no bind parameters. On failure it records a non-fatal failure and returns whatever
  // rows came back, usually none.
  TDbRows Select(const std::string& sql) {
    TDbRows rows;
    TDbError error;
    EXPECT_TRUE(admin_->Execute(sql, {}, &rows, error)) << sql << ": " << error.Message;
    return rows;
  }

  // Only info_ is cleared; error_ keeps its text across calls, which ArgumentChecksAndFilter
  // relies on to show that a paused store writes no error. By default this stores a number for
  // STN1 at kTag as $GOESTIMED.
  bool Store(const std::string& sensor, const std::string& value, bool is_text = false,
             const std::string& tag = kTag, const std::string& type = "$GOESTIMED",
             const std::string& station = "STN1") {
    info_.clear();
    return store_->StoreDataValue(station, sensor, type, tag, value, is_text, info_, error_);
  }

  // Every line of every backup log file.
  std::string BackupLines() {
    // A missing log folder gives empty text, so an empty result means no backup line was written
    // at all. Files are joined in directory order, which is unspecified, so tests that expect a
    // line search for it instead of comparing the whole text.
    std::string all;
    const std::filesystem::path folder = db_.folder() + "/log";
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  TestDatabase db_;
  std::unique_ptr<IDbConnection> admin_;
  // Shared with the context of each store built here, so look-up changes made after a store exists
  // still reach it, as the first test's Enable call shows.
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<TDbServer> store_;
  std::string info_, error_;
  // Counts retry pauses from every store made by MakeStore, not only store_.
  int pauses_ = 0;
};

// The size check comes first so that the subtraction cannot wrap around. For text "ab" and tail
// "abc" it returns false without calling compare.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first store, under the lower-case name, inserts both the data row and the last value. The
// second, under "WL" at the same time, finds that row because sensor names are stored upper case.
TEST_P(DbServerTest, SecondStoreUpdatesTheEditedValueOnly) {
  Enable("STN1", "wl");  // the look-up is by exact key; the tables are upper case
  ASSERT_TRUE(Store("wl", "12.5")) << error_;
  EXPECT_EQ(info_, "Inserted or updated last value: \"STN1.wl\" for \"" + std::string(kTag) +
                       "\" is 12.5");
  // Same station, sensor, source and time as before: only ED_VALUE changes, ORIG_VALUE keeps the
  // first 12.5, and the info says Updated instead of Inserted.
  ASSERT_TRUE(Store("WL", "13.25")) << error_;
  EXPECT_EQ(info_,
            "Updated $GOESTIMED value: \"STN1.WL\" for \"" + std::string(kTag) + "\" is 13.25");
  const TDbRows rows = Select("SELECT * FROM QV_DATA1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.Value(0, "SENSORNAME").AsText(), "WL");
  // $GOESTIMED is stored as source "S", and $GOESRANDOM, in the next test, as "R".
  EXPECT_EQ(rows.Value(0, "SOURCE").AsText(), "S");
  EXPECT_EQ(rows.Value(0, "ORIG_VALUE").AsFloat(), 12.5);
  EXPECT_EQ(rows.Value(0, "ED_VALUE").AsFloat(), 13.25);
  EXPECT_EQ(rows.Value(0, "TIME_TAG").AsDateTime(), TimeTagToDateTime(kTag));
  const TDbRows last = Select("SELECT * FROM QV_LASTVALUES");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last.Value(0, "IS_TEXT").AsText(), "N");
  EXPECT_EQ(last.Value(0, "NUM_VALUE").AsFloat(), 12.5);  // same time: not replaced
}

// Two data types at one time give two rows, so the source is part of what identifies a data row.
// Ordering by SOURCE puts R before S.
TEST_P(DbServerTest, SourcesKeepTheirOwnRows) {
  ASSERT_TRUE(Store("WL", "1", false, kTag, "$GOESTIMED")) << error_;
  ASSERT_TRUE(Store("WL", "2", false, kTag, "$GOESRANDOM")) << error_;
  const TDbRows rows = Select("SELECT SOURCE, ED_VALUE FROM QV_DATA1 ORDER BY SOURCE");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.Value(0, "SOURCE").AsText(), "R");
  EXPECT_EQ(rows.Value(1, "SOURCE").AsText(), "S");
}

TEST_P(DbServerTest, ReadingTextsStoreEachPair) {
  std::string info, error;
  // The text is a time tag followed by sensor, value pairs. Here it gives WL 1.5 and Q 2.5 at
  // kTag, one row each.
  ASSERT_TRUE(store_->StoreItemValueAt("STN1", "$GOESTIMED", std::string(kTag) + ",WL,1.5,Q,2.5",
                                       false, info, error))
      << error;
  EXPECT_EQ(Select("SELECT * FROM QV_DATA1").size(), 2u);
  // A time that does not scan refuses the whole text. rfind with position 0 tests for a prefix: it
  // returns 0 only when the error begins with Error 611.
  EXPECT_FALSE(store_->StoreItemValueAt("STN1", "$GOESTIMED", "soon,WL,1", false, info, error));
  EXPECT_EQ(error.rfind("Error 611", 0), 0u) << error;
}

TEST_P(DbServerTest, TextValues) {
  // Text readings and the form they are stored in. Yes and no, in any case, become 1 and 0.
  // Anything else is kept as written, including the word NULL and a quote followed by a comment
  // marker.
  const std::pair<const char*, const char*> cases[] = {{"Yes", "1"},
                                                       {"no", "0"},
                                                       {"OPEN", "OPEN"},
                                                       {"NULL", "NULL"},
                                                       {"O'Brien; --", "O'Brien; --"}};
  int minute = 10;
  for (const auto& [value, stored] : cases) {
    // Each case gets its own tag from the counter, later than the one before, so every store makes
    // a new row and the newest-first select reads that row.
    const std::string tag = FormatText("12/31/2003 23:%02w:00", minute++);
    ASSERT_TRUE(Store("TXT", value, true, tag)) << value << ": " << error_;
    const TDbRows rows =
        Select("SELECT TEXT_VALUE, TIME_TAG FROM QV_TXTDATA1 ORDER BY TIME_TAG DESC");
    EXPECT_EQ(rows.Value(0, "TEXT_VALUE").AsText(), stored) << value;
  }
  // Each later tag replaces the last value, so it ends as the final case's text, with IS_TEXT set
  // to Y.
  const TDbRows last = Select("SELECT * FROM QV_LASTVALUES");
  EXPECT_EQ(last.Value(0, "IS_TEXT").AsText(), "Y");
  EXPECT_EQ(last.Value(0, "TEXT_VALUE").AsText(), "O'Brien; --");
}

TEST_P(DbServerTest, NumbersThatAreNotNumbersAreNotStored) {
  // Comma decimals, words, an overflowing 1e999, nan and trailing characters are all refused with
  // the same conversion message.
  for (const char* value : {"12,5", "NULL", "abc", "1e999", "nan", "12.5x"}) {
    EXPECT_FALSE(Store("WL", value)) << value;
    EXPECT_TRUE(EndsWith(error_, "Error converting string to float")) << value << ": " << error_;
  }
  EXPECT_TRUE(Select("SELECT * FROM QV_DATA1").empty());
  // A refused number is not written to the backup log either, unlike a reading that the store
  // could not write.
  EXPECT_EQ(BackupLines(), "");
  // Leading blanks and a sign are accepted.
  EXPECT_TRUE(Store("WL", " -0.5")) << error_;
}

// A stored value's info text is its own line; one that was not stored
// says where it was meant to go and, for a number, what it was.
TEST_P(DbServerTest, InfoTextOfEachOutcome) {
  const std::string tag = kTag;
  struct Case {
    const char* sensor;
    const char* value;
    bool is_text;
    bool stored;
    std::string info;
  };
  // The cases run in order and build on each other. The first WL store inserts, the second at the
  // same time updates, "abc" is refused with an info naming the table and the value, and the first
  // TXT store inserts its own last value.
  const Case cases[] = {
      {"WL", "4.5", false, true,
       "Inserted or updated last value: \"STN1.WL\" for \"" + tag + "\" is 4.5"},
      {"WL", "5.5", false, true,
       "Updated $GOESTIMED value: \"STN1.WL\" for \"" + tag + "\" is 5.5"},
      {"WL", "abc", false, false, "\r\nData stored to: QV_DATA1.\r\nValue to store: abc."},
      {"TXT", "open", true, true,
       "Inserted or updated last value: \"STN1.TXT\" for \"" + tag + "\" is open"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store(c.sensor, c.value, c.is_text), c.stored) << c.value << ": " << error_;
    EXPECT_EQ(info_, c.info) << c.value;
  }
}

TEST_P(DbServerTest, ArgumentChecksAndFilter) {
  struct Case {
    const char* Station;
    const char* Sensor;
    const char* Value;
    const char* Error;
  };
  // Each bad argument gives its own fixed error and nothing more. UNSET is in neither the table
  // nor the look-up, so the filter refuses it, naming the data type with station.sensor.
  const Case cases[] = {
      {"STN1", "WL", "", "\r\nNull value."},
      {"STN1", "", "1", "\r\nNull sensor."},
      {"", "WL", "1", "\r\nNull station."},
      {"STN1", "UNSET", "1", "\r\nDo not store data type $GOESTIMED|STN1.UNSET."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Store(c.Sensor, c.Value, false, kTag, "$GOESTIMED", c.Station));
    EXPECT_EQ(error_, c.Error);
  }
  // None of these refusals reaches the backup log.
  EXPECT_EQ(BackupLines(), "");
  // A paused store refuses at once without writing to error_, as the marker text surviving the
  // call shows.
  store_->SetPaused(true);
  error_ = "untouched";
  EXPECT_FALSE(Store("WL", "1"));
  EXPECT_EQ(error_, "untouched");
}

TEST_P(DbServerTest, UnknownOrDisabledSensorsGoToTheBackupLog) {
  // OFF is in the table but disabled, and GHOST is only in the look-up. Both pass the filter, fail
  // the existence check, and go to the backup log instead of QV_DATA1.
  for (const char* sensor : {"OFF", "GHOST"}) {
    EXPECT_FALSE(Store(sensor, "7.5"));
    EXPECT_NE(error_.find(std::string("STN1.") + sensor +
                          " does not exist or not enabled in QV_SITESNSORS"),
              std::string::npos)
        << error_;
    EXPECT_NE(error_.find("Writing data to backup log file"), std::string::npos) << error_;
  }
  const std::string lines = BackupLines();
  // A backup line holds station.sensor, the tag, station.sensor again, and the value.
  EXPECT_NE(lines.find("STN1.OFF," + std::string(kTag) + ",STN1.OFF,7.5"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("STN1.GHOST,7.5"), std::string::npos) << lines;
  EXPECT_TRUE(Select("SELECT * FROM QV_DATA1").empty());
}

// With the setup application unreachable and the sensor never answered,
// the reading is neither stored nor dropped: it goes to the backup log.
TEST_P(DbServerTest, ReadingsTheSetupCannotDecideGoToTheBackupLog) {
  // The look-up is unreachable and STN1.WL was never asked before, so the setup cannot decide. The
  // reading goes to the backup log.
  lookup_->SetUnreachable(true);
  const TReadingOutcome outcome =
      store_->StoreReading("STN1", "WL", "$GOESTIMED", kTag, "6.5", false, info_, error_);
  EXPECT_FALSE(outcome.Stored);
  EXPECT_NE(error_.find("Error 661: QV Setup cannot be reached and the setup of \"STN1.WL\" is "
                        "not known"),
            std::string::npos)
      << error_;
  EXPECT_NE(error_.find("Writing data to backup log file"), std::string::npos) << error_;
  // The verdict kUndecided tells this outcome apart from a write that failed.
  EXPECT_EQ(outcome.Verdict, TFilterVerdict::kUndecided) << "no store failure";
  EXPECT_NE(BackupLines().find("STN1.WL," + std::string(kTag) + ",STN1.WL,6.5"), std::string::npos)
      << BackupLines();
  EXPECT_TRUE(Select("SELECT * FROM QV_DATA1").empty());
}

TEST_P(DbServerTest, HostileNamesAreOnlyData) {
  // A name with a quote and statement separators, a name with a semicolon, and a 300-character
  // name. Each is enabled in the look-up both as a sensor of STN1 and as a station with WL, so the
  // filter passes and only the table check stands in the way.
  const std::string names[] = {"X'; DROP TABLE QV_DATA1; --", "a;b", std::string(300, 'N')};
  for (const std::string& name : names) {
    Enable("STN1", name);
    Enable(name, "WL");
    // The name fails in both roles: STN1 has no such sensor, and there is no such station.
    EXPECT_FALSE(Store(name, "1"));
    EXPECT_NE(error_.find("does not exist"), std::string::npos) << error_;
    EXPECT_FALSE(Store("WL", "1", false, kTag, "$GOESTIMED", name));
    std::string value, info, error;
    EXPECT_FALSE(
        store_->ReadDataValue("STN1", name, "$GOESTIMED", kTag, false, value, info, error));
    // A failed read leaves "-1" as the value.
    EXPECT_EQ(value, "-1");
    EXPECT_FALSE(store_->ObjectExists(name));
  }
  EXPECT_TRUE(Select("SELECT * FROM QV_DATA1").empty());
  // The fixture's four sensor rows are all still there.
  EXPECT_EQ(Select("SELECT * FROM QV_SITESENSORS").size(), 4u);
}

TEST_P(DbServerTest, ThreeFailedAttemptsThenTheBackupLog) {
  // The existence check still works, every write fails.
  Exec("ALTER TABLE QV_DATA1 RENAME COLUMN ED_VALUE TO ED_VALUE_GONE");
  // Each of the three attempts fails on the renamed column, with a pause between attempts, so
  // pauses_ ends at 2.
  EXPECT_FALSE(Store("WL", "4.5"));
  EXPECT_EQ(pauses_, 2);
  EXPECT_EQ(
      error_.rfind("Error 619: Unable to insert/update QV_DATA1 data value: \"STN1.WL\" for " +
                       std::string(kTag) + " is 4.5\r\n",
                   0),
      0u)
      << error_;
  // The error text reports each retry. After the third attempt the reading goes to the backup log,
  // and the info names the table and the value.
  EXPECT_NE(error_.find(".\r\nPeforming retry: 3"), std::string::npos) << error_;
  EXPECT_NE(error_.find("Unable to write data to QV_DATA1. Writing data to backup log file: "
                        "\"STN1.WL\" for \"" +
                        std::string(kTag) + "\" is 4.5"),
            std::string::npos)
      << error_;
  EXPECT_NE(BackupLines().find("STN1.WL,4.5"), std::string::npos);
  EXPECT_EQ(info_.rfind("\r\nData stored to: QV_DATA1.\r\nValue to store: 4.5.", 0), 0u) << info_;
}

TEST_P(DbServerTest, ALockedTableSendsReadingsToTheBackupLog) {
  // Gives the alias a short busy timeout and rebuilds store_ so its connection opens with that
  // setting, which keeps each blocked write short.
  db_.ListAlias("busy_timeout = 50");
  store_ = MakeStore(kStoreOracle, 0);
  auto holder = db_.Connect();
  TDbError error;
  // SQLite has no table locks, so the holder locks the whole database. PostgreSQL locks only
  // QV_DATA1, until COMMIT.
  ASSERT_TRUE(holder->ExecuteScript(GetParam() == TestEngine::kSqlite
                                        ? "BEGIN EXCLUSIVE"
                                        : "BEGIN; LOCK TABLE QV_DATA1 IN EXCLUSIVE MODE",
                                    error))
      << error.Message;
  // Blocked writes are handled like failed ones: three attempts, two pauses, then the backup log.
  EXPECT_FALSE(Store("WL", "1.5"));
  EXPECT_EQ(pauses_, 2);
  EXPECT_NE(BackupLines().find("STN1.WL,1.5"), std::string::npos);
  ASSERT_TRUE(holder->ExecuteScript("COMMIT", error));
  // Once the lock is released, the same store writes again without reconnecting.
  EXPECT_TRUE(Store("WL", "2.5")) << error_;
}

TEST_P(DbServerTest, LastValueKeepsTheLatestTime) {
  // 10:00 stores 5. 09:00 is older and is ignored, and a second 10:00 is not newer, so it is
  // ignored too. Only a strictly later time, here 11:00, replaces the last value.
  ASSERT_TRUE(store_->StoreLastValue("STN1", "WL", "12/31/2003 10:00:00", "5", false));
  ASSERT_TRUE(store_->StoreLastValue("STN1", "WL", "12/31/2003 09:00:00", "4", false));
  ASSERT_TRUE(store_->StoreLastValue("STN1", "WL", "12/31/2003 10:00:00", "6", false));
  EXPECT_EQ(Select("SELECT NUM_VALUE FROM QV_LASTVALUES").Value(0, "NUM_VALUE").AsFloat(), 5);
  ASSERT_TRUE(store_->StoreLastValue("STN1", "WL", "12/31/2003 11:00:00", "7", false));
  const TDbRows rows = Select("SELECT * FROM QV_LASTVALUES");
  EXPECT_EQ(rows.Value(0, "NUM_VALUE").AsFloat(), 7);
  EXPECT_EQ(rows.Value(0, "TIME_TAG").AsDateTime(), TimeTagToDateTime("12/31/2003 11:00:00"));
  // A paused store returns false for last values as well.
  store_->SetPaused(true);
  EXPECT_FALSE(store_->StoreLastValue("STN1", "WL", "12/31/2003 12:00:00", "8", false));
}

// Two servers (two receive sites) store the same sensor. Site A's batch
// reads the last value, site B stores a reading meanwhile, then A's batch
// writes: the latest of the two readings must stay, whichever commits last.
TEST_P(DbServerTest, LastValueOfTwoSitesIsTheLatest) {
  if (GetParam() != TestEngine::kPostgresql) {
    GTEST_SKIP() << "SQLite has one writer at a time: no write comes between a batch's read and "
                    "its write";
  }
  // Both orders of the two readings are tried; either way, the 11:00 value 7 must be the one that
  // survives.
  const struct {
    const char* name;
    const char* batch_time;
    const char* batch_value;
    const char* other_time;
    const char* other_value;
  } cases[] = {
      {"older in the batch", "12/31/2003 10:00:00", "5", "12/31/2003 11:00:00", "7"},
      {"newer in the batch", "12/31/2003 11:00:00", "7", "12/31/2003 10:00:00", "5"},
  };
  // A second store, with its own connection, plays site B.
  auto site_b = MakeStore(kStoreOracle, 0);
  for (const auto& c : cases) {
    // Each case starts from one 09:00 value, older than both readings, so either reading would
    // replace it.
    Exec("DELETE FROM QV_LASTVALUES");
    ASSERT_TRUE(store_->StoreLastValue("STN1", "WL", "12/31/2003 09:00:00", "1", false));
    store_->BeginBatch();
    // Site A's write is inside the batch and is committed only at EndBatch. Site B's write is
    // committed in between.
    ASSERT_TRUE(store_->StoreLastValue("STN1", "WL", c.batch_time, c.batch_value, false));
    ASSERT_TRUE(site_b->StoreLastValue("STN1", "WL", c.other_time, c.other_value, false));
    EXPECT_TRUE(store_->EndBatch()) << c.name;
    const TDbRows rows = Select("SELECT * FROM QV_LASTVALUES");
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows.Value(0, "TIME_TAG").AsDateTime(), TimeTagToDateTime("12/31/2003 11:00:00"))
        << c.name;
    EXPECT_EQ(rows.Value(0, "NUM_VALUE").AsFloat(), 7) << c.name;
  }
}

TEST_P(DbServerTest, StationTimesOnlyMoveForward) {
  const TimeValue noon = EncodeTimeValue(2003, 12, 31, 12, 0, 0);
  std::string info, error;
  using Op = bool (TDbServer::*)(const std::string&, TimeValue, std::string&, std::string&);
  const std::pair<Op, const char*> ops[] = {{&TDbServer::UpdateLastUpdate, "LAST_UPDATE"},
                                            {&TDbServer::UpdateLastPoll, "LAST_POLL"}};
  for (const auto& [op, column] : ops) {
    // Noon, an hour earlier, a minute later, then noon again. Only forward moves stick, so each
    // column ends at noon plus 60 seconds. The lower-case "stn1" finds the STN1 row.
    for (TimeValue t : {noon, noon - 3600, noon + 60, noon}) {
      ASSERT_TRUE((store_.get()->*op)("stn1", t, info, error)) << error;
    }
    const TDbRows rows = Select(std::string("SELECT ") + column + " FROM QV_SITES");
    EXPECT_EQ(DateTimeToTimeValue(rows.Value(0, column).AsDateTime()), noon + 60) << column;
  }
  // The info comes from the last call, noon on LAST_POLL, even though that call did not move the
  // time.
  EXPECT_EQ(info, "Updated Last Poll data: \"stn1\" at \"12/31/2003 12:00:00\"");
  // An empty station returns true.
  EXPECT_TRUE(store_->UpdateLastPoll("", noon, info, error));
}

TEST_P(DbServerTest, AlarmFlags) {
  ASSERT_TRUE(Store("WL", "3"));
  // A minus sign stores -1 and a plus sign stores 1. The letter picks the column: H the high-high
  // flag, lower-case l the low flag, A the alarm flag, G the average deviation flag.
  const std::pair<const char*, const char*> cases[] = {
      {"-H", "HIGH_HIGH_FLAG"}, {"+l", "LOW_FLAG"}, {"+A", "ALARM_FLAG"}, {"-G", "AVG_DEV_FLAG"}};
  for (const auto& [code, column] : cases) {
    std::string info, error;
    ASSERT_TRUE(store_->StoreAlarmValue("STN1", "WL", "$GOESTIMED", kTag, code, false, info, error))
        << error;
    EXPECT_EQ(
        Select(std::string("SELECT ") + column + " FROM QV_DATA1").Value(0, column).AsInteger(),
        code[0] == '-' ? -1 : 1)
        << code;
  }
  std::string info, error;
  // "OK" succeeds and leaves info empty.
  EXPECT_TRUE(store_->StoreAlarmValue("STN1", "WL", "$GOESTIMED", kTag, "OK", false, info, error));
  EXPECT_TRUE(info.empty());
  // An alarm for a value never stored changes no row and succeeds.
  EXPECT_TRUE(store_->StoreAlarmValue("STN1", "WL", "$GOESTIMED", "01/01/2004 00:00:00", "+H",
                                      false, info, error));
  // OFF is disabled, so an alarm for it fails.
  EXPECT_FALSE(
      store_->StoreAlarmValue("STN1", "OFF", "$GOESTIMED", kTag, "+H", false, info, error));
}

// A time tag followed by name, value pairs. TYPE gives $GOESTIMED, which the store uses in place
// of the data type argument, and ADDR appears in the info.
constexpr char kGoesText[] =
    "12/31/2003 23:59:05,TYPE,$GOESTIMED,CHAN,195,ADDR,CE1234A6,FAIL,G,SIG,44,FREQ,-1,MOD,N,"
    "QUAL,N,SAT,E,UC,ok,LEN,120,ACT,121,PAR,0,BUF,1";

TEST_P(DbServerTest, GoesQualityInsertsThenUpdates) {
  std::string info, error;
  // Inserted under the lower-case name. The info keeps the caller's case, while STATION_ID is
  // stored upper case.
  ASSERT_TRUE(store_->StoreGoesQuality("stn1", "$GOESRANDOM", "x", kGoesText, info, error))
      << error;
  EXPECT_EQ(info, "Inserted Quality data: \"CE1234A6 - stn1\" at \"" + std::string(kTag) + "\"");
  TDbRows rows = Select("SELECT * FROM QV_GOESQC");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.Value(0, "SOURCE").AsText(), "S");  // item 2 replaces the data type
  EXPECT_EQ(rows.Value(0, "STATION_ID").AsText(), "STN1");
  EXPECT_EQ(rows.Value(0, "CHANNEL").AsInteger(), 195);
  EXPECT_EQ(rows.Value(0, "FREQ_OFFSET").AsInteger(), -1);
  EXPECT_EQ(rows.Value(0, "FAILURE_CODE").AsText(), "G");
  EXPECT_EQ(rows.Value(0, "SAT_LOC").AsText(), "E");
  EXPECT_EQ(rows.Value(0, "BUFFER_EMPTY").AsInteger(), 1);
  // The same address and time again updates the one existing row.
  ASSERT_TRUE(store_->StoreGoesQuality("STN1", "$GOESRANDOM", "x", kGoesText, info, error))
      << error;
  EXPECT_EQ(info, "Updated Quality data: \"CE1234A6 - STN1\" at \"" + std::string(kTag) + "\"");
  EXPECT_EQ(Select("SELECT * FROM QV_GOESQC").size(), 1u);

  // The battery voltage goes into that same quality row.
  ASSERT_TRUE(store_->StoreGoesBattery("STN1", "$GOESTIMED", kTag, "12.75", info, error)) << error;
  EXPECT_EQ(Select("SELECT BATTERY_VOLTAGE FROM QV_GOESQC").Value(0, "BATTERY_VOLTAGE").AsFloat(),
            12.75);
  // A comma decimal is refused with Error 658.
  EXPECT_FALSE(store_->StoreGoesBattery("STN1", "$GOESTIMED", kTag, "12,75", info, error));
  EXPECT_EQ(error, "Error 658: Unable to update battery quality data for \"STN1\" at ");
}

TEST_P(DbServerTest, ShortGoesQualityTextsKeepWhatTheyHave) {
  std::string info, error;
  // Unpadded time, fields missing from the channel on.
  ASSERT_TRUE(store_->StoreGoesQuality("STN1", "$GOESRANDOM", "x",
                                       "1/2/2003 4:05:06,TYPE,$GOESRANDOM,CHAN,x7", info, error))
      << error;
  const TDbRows rows = Select("SELECT * FROM QV_GOESQC");
  ASSERT_EQ(rows.size(), 1u);
  // An unpadded month, day and hour still scan, and the time is stored padded.
  EXPECT_EQ(DateTimeToIsoText(rows.Value(0, "TIME_TAG").AsDateTime()), "2003-01-02 04:05:06");
  // $GOESRANDOM gives source R. CHAN x7 is not a number, so it is stored as NULL, like every field
  // missing from the text.
  EXPECT_EQ(rows.Value(0, "SOURCE").AsText(), "R");
  EXPECT_TRUE(rows.Value(0, "CHANNEL").IsNull());
  EXPECT_TRUE(rows.Value(0, "SIG_STRENGTH").IsNull());
  EXPECT_TRUE(rows.Value(0, "MESSAGE_LEN").IsNull());
  // A time that does not scan is refused.
  EXPECT_FALSE(
      store_->StoreGoesQuality("STN1", "$GOESRANDOM", "x", "soon,TYPE,$GOESRANDOM", info, error));
  // Error 613, and the table still holds only one row.
  EXPECT_EQ(error.rfind("Error 613: Unable to insert Quality data for ", 0), 0u) << error;
  EXPECT_EQ(Select("SELECT * FROM QV_GOESQC").size(), 1u);
}

TEST_P(DbServerTest, RtuQuality) {
  const std::string text =
      "12/31/2003 23:59:05,PORT, com2 ,DIR,rx,SEQ,5,OP,3,ST,0,RET,1,GOOD,9,"
      "BAD,1,CRC,0";
  std::string info, error;
  ASSERT_TRUE(store_->StoreRtuQuality("stn1", "RTUTT", kTag, text, info, error)) << error;
  TDbRows rows = Select("SELECT * FROM QV_RTUQC");
  ASSERT_EQ(rows.size(), 1u);
  // The port is trimmed and upper-cased, " com2 " becoming COM2, and rx becomes R.
  EXPECT_EQ(rows.Value(0, "PORT").AsText(), "COM2");
  EXPECT_EQ(rows.Value(0, "RX_TX").AsText(), "R");
  EXPECT_EQ(rows.Value(0, "GOOD").AsInteger(), 9);
  // The battery voltage stays NULL until StoreRtuBattery sets it.
  EXPECT_TRUE(rows.Value(0, "BATTERY_VOLTAGE").IsNull());
  // The same station, time and direction again: the row is updated, the
  // empty port stored as NULL.
  ASSERT_TRUE(store_->StoreRtuQuality(
      "STN1", "RTUTT", kTag,
      "12/31/2003 23:59:05,PORT,,DIR,R,SEQ,6,OP,3,ST,0,RET,1,GOOD,10,BAD,1,CRC,0", info, error))
      << error;
  rows = Select("SELECT * FROM QV_RTUQC");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows.Value(0, "PORT").IsNull());
  EXPECT_EQ(rows.Value(0, "SEQUENCENUM").AsInteger(), 6);
  // A time that does not scan gives Error 629, which names the station and the tag argument.
  EXPECT_FALSE(store_->StoreRtuQuality("STN1", "RTUTT", kTag, "later,PORT,1", info, error));
  EXPECT_EQ(error,
            "Error 629: Unable to insert Quality data for STN1 at \"" + std::string(kTag) + "\"");
  EXPECT_TRUE(store_->StoreRtuBattery("STN1", "RTUTT", kTag, "12", info, error));
}

TEST_P(DbServerTest, ReadDataValue) {
  // Three right digits under the lower-case key, which is the name the read below uses.
  lookup_->SetSensor("STN1", "wl", "RightDigits", "3");
  ASSERT_TRUE(Store("WL", "2.5"));
  ASSERT_TRUE(Store("WL", "2.75"));
  std::string value, info, error;
  ASSERT_TRUE(store_->ReadDataValue("STN1", "wl", "$GOESTIMED", kTag, false, value, info, error))
      << error;
  // The read returns the edited 2.75 formatted to three digits.
  EXPECT_EQ(value, "2.750");
  EXPECT_EQ(info, "Read data value: \"STN1.wl\" for \"" + std::string(kTag) + "\" is 2.750");
  // There is no row at that time, so the read fails with Error 625, naming the table, the
  // station.sensor and the time.
  EXPECT_FALSE(store_->ReadDataValue("STN1", "WL", "$GOESTIMED", "01/01/2004 00:00:00", false,
                                     value, info, error));
  EXPECT_EQ(
      error,
      "Error 625: Unable to read data from \"QV_DATA1\" for \"STN1.WL\" for 01/01/2004 00:00:00");
  ASSERT_TRUE(Store("TXT", "OPEN", true));
  // A text read returns the stored text unchanged.
  ASSERT_TRUE(store_->ReadDataValue("STN1", "TXT", "$GOESTIMED", kTag, true, value, info, error));
  EXPECT_EQ(value, "OPEN");
}

TEST_P(DbServerTest, ObjectExistsAndConnectionCheck) {
  // Names match in any case. QV_TXTDATA1 is reported absent in this fixture.
  EXPECT_TRUE(store_->ObjectExists("qv_data1"));
  EXPECT_FALSE(store_->ObjectExists("QV_TXTDATA1"));
  std::string error;
  EXPECT_TRUE(store_->CheckConnection(error));
  // With QV_VER empty, the check fails even though the connection is open. After Disconnect, the
  // check throws rather than returning false.
  Exec("DELETE FROM QV_VER");
  EXPECT_FALSE(store_->CheckConnection(error));
  store_->Disconnect();
  EXPECT_FALSE(store_->IsConnected());
  EXPECT_THROW(store_->CheckConnection(error), std::runtime_error);
}

TEST_P(DbServerTest, PurgeDeletesOldRowsByStoreType) {
  // today is the start of the current day. With keep days 10, the tag 12 days back is older than
  // the cut-off and is deleted; the one 8 days back plus an hour is kept.
  const TimeValue today = static_cast<TimeValue>(DayNumberOf(PosixEnv()->Now())) * kSecondsPerDay;
  const std::string old_tag = FormatText("%j", today - 12 * kSecondsPerDay);
  const std::string new_tag = FormatText("%j", today - 8 * kSecondsPerDay + 3600);
  // Each tag gets a number, a text, an RTU quality row, a GOES quality row and a log row, so two
  // of each exist in all.
  for (const std::string& tag : {old_tag, new_tag}) {
    ASSERT_TRUE(Store("WL", "1", false, tag)) << error_;
    ASSERT_TRUE(Store("TXT", "x", true, tag)) << error_;
    std::string info, error;
    ASSERT_TRUE(store_->StoreRtuQuality("STN1", "RTUTT", tag, tag + ",PORT,1,DIR,T", info, error));
    ASSERT_TRUE(
        store_->StoreGoesQuality("STN1", "$GOESTIMED", tag, tag + ",T,$GOESTIMED", info, error));
    Exec("INSERT INTO QV_LOG (TIME_TAG, SOURCE) VALUES ('" +
         DateTimeToIsoText(TimeTagToDateTime(tag)) + "', 'APP')");
  }
  auto count = [this](const char* table) {
    return Select(std::string("SELECT * FROM ") + table).size();
  };
  // Preset to "x" to show that keep days 0 clears both texts and deletes nothing.
  std::string info = "x", error = "x";
  // KeepDays 0: nothing.
  EXPECT_TRUE(store_->PurgeOldData(info, error));
  EXPECT_EQ(info + error, "");
  EXPECT_EQ(count("QV_GOESQC"), 2u);
  // Type 2 with 10 days: quality and log rows, no values.
  auto keep10 = MakeStore(kStoreOracle, 10);
  EXPECT_TRUE(keep10->PurgeOldData(info, error)) << error;
  EXPECT_EQ(count("QV_DATA1"), 2u);
  EXPECT_EQ(count("QV_GOESQC"), 1u);
  EXPECT_EQ(count("QV_RTUQC"), 1u);
  EXPECT_EQ(count("QV_LOG"), 1u);
  // Type 4: QV_DATA1 too, never the text table.
  auto access = MakeStore(kStoreAccess, 10);
  EXPECT_TRUE(access->PurgeOldData(info, error)) << error;
  EXPECT_EQ(count("QV_DATA1"), 1u);
  EXPECT_EQ(count("QV_TXTDATA1"), 2u);
  // Two failing deletes: both reported, the others still run.
  Exec("DROP TABLE QV_GOESQC");
  Exec("DROP TABLE QV_LOG");
  ASSERT_TRUE(Store("WL", "1", false, old_tag));
  EXPECT_FALSE(access->PurgeOldData(info, error));
  EXPECT_EQ(error,
            "Error 628: Unable to purge old GOES Quality data from database\r\n"
            "Error 655: Unable to purge old system Log data from database");
  EXPECT_EQ(count("QV_DATA1"), 1u);
}

TEST_P(DbServerTest, ConnectFailureIsReportedAndTheBackupLogStillServes) {
  // Replaces the alias file with a single alias that cannot connect. The one-second timeout keeps
  // the attempt short.
  std::ofstream(db_.folder() + "/aliases.conf") << "[BROKEN]\nengine = postgresql\nconnection = "
                                                   "host=/nonexistent port=1 connect_timeout=1\n";
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreSqlServer;
  setup.DatabaseName = "BROKEN";
  setup.LogFolder = db_.folder() + "/log/";
  TDbServer store(setup, MakeContext(lookup_), &db_.provider());
  store.Prepare();
  std::string error;
  // Connect fails with an Error 504 prefix, and the store stays unconnected.
  EXPECT_FALSE(store.Connect("qvruradodud", error));
  EXPECT_EQ(error.rfind("Error 504: Unable to connect to Quvanet data storage option - ", 0), 0u)
      << error;
  EXPECT_FALSE(store.IsConnected());
  std::string info;
  // Even unconnected, the store puts the reading into the backup log and reports Error 656.
  EXPECT_FALSE(store.StoreDataValue("STN1", "WL", "$GOESTIMED", kTag, "9.5", false, info, error));
  EXPECT_NE(error.find("Error 656"), std::string::npos) << error;
  EXPECT_NE(BackupLines().find("STN1.WL,9.5"), std::string::npos);
}

TEST_P(DbServerTest, DisconnectWhileStoringIsSafe) {
  std::atomic<bool> done{false};
  // A second thread disconnects and reconnects store_ in a loop while this thread stores 100
  // readings one second apart, so some stores meet a closed connection.
  std::thread churn([&] {
    while (!done) {
      store_->Disconnect();
      std::string error;
      store_->Prepare();
      store_->Connect("qvruradodud", error);
    }
  });
  int stored = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string tag = FormatText("%j", EncodeTimeValue(2004, 1, 1, 0, 0, 0) + i);
    stored += Store("WL", std::to_string(i), false, tag) ? 1 : 0;
  }
  // done is atomic so the loop sees the change. The thread is joined before the rows are counted.
  done = true;
  churn.join();
  // The row count must equal the number of stores that returned true.
  EXPECT_EQ(Select("SELECT * FROM QV_DATA1").size(), static_cast<size_t>(stored));
}

// Runs the suite on each engine under a readable name.
INSTANTIATE_TEST_SUITE_P(Engines, DbServerTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

TEST(DbServerRegistration, TypesTwoFourAndSeven) {
  // After registration, kStoreOracle, kStoreAccess and kStoreSqlServer each create a TDbServer,
  // and kStoreHdb does not. A null context is enough to create a store.
  RegisterDbServer();
  for (uint8_t type : {kStoreOracle, kStoreAccess, kStoreSqlServer}) {
    TRuraDodudGroupSetup setup;
    setup.StoreType = type;
    EXPECT_NE(dynamic_cast<TDbServer*>(CreateStore(setup, nullptr).get()), nullptr);
  }
  TRuraDodudGroupSetup hdb;
  hdb.StoreType = kStoreHdb;
  EXPECT_EQ(dynamic_cast<TDbServer*>(CreateStore(hdb, nullptr).get()), nullptr);
}

}  // namespace
}  // namespace qv
