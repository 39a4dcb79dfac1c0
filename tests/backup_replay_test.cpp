// The replay of backup logs on real databases: readings a store kept in its
// backup log while the database was away come back once it returns; files
// are moved aside, never deleted; a reading that fails again stays kept.
#include "storage/db/backup_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "storage/db/db_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(BackupLineTest, TakesTheRepeatedLineApart) {
  const struct {
    const char* line;
    bool ok;
    // Read only where the line is one.
    const char *time = nullptr, *station = nullptr, *sensor = nullptr, *value = nullptr;
  } cases[] = {
      {"03/01/2004 00:00:00,STN1.WL,03/01/2004 00:00:00,STN1.WL,12.5", true, "03/01/2004 00:00:00",
       "STN1", "WL", "12.5"},
      {"t,S.A.B,t,S.A.B,x,y", true, "t", "S", "A.B", "x,y"},  // text values keep commas
      {"t,S.W,t,S.W,", true, "t", "S", "W", ""},
      {"03/01/2004 00:00:00,STN1.WL,12.5", false},  // an ordinary log line
      {"t,S.W,u,S.W,1", false},                     // the halves disagree
      {"t,SW,t,SW,1", false},                       // no sensor
      {",S.W,,S.W,1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TBackupReading r;
    EXPECT_EQ(ParseBackupLine(c.line, r), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.TimeTag, c.time);
    EXPECT_EQ(r.Station, c.station);
    EXPECT_EQ(r.Sensor, c.sensor);
    EXPECT_EQ(r.Value, c.value);
  }
}

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BackupReplayTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    if (GetParam() == TestEngine::kPostgresql && !PgServerControlAvailable()) {
      GTEST_SKIP() << "no control of the PostgreSQL server; run under scripts/with-services";
    }
    if (GetParam() == TestEngine::kSqlite) db_.ListAlias("busy_timeout = 100");
    TDbError error;
    auto admin = db_.Connect();
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) VALUES "
        "('STN1','WL','Y','QV_DATA1')",
        error))
        << error.Message;
    lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
    lookup_->SetSensor("STN1", "GONE", "Enable", "TRUE");
    OpenStore();
  }
  // A store of the option, connected (SetUp's, or one built anew as a
  // parameter refresh does).
  void OpenStore() {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kStoreOracle;
    setup.DatabaseName = db_.alias();
    setup.LogFolder = log_folder() + "/";
    store_ = std::make_unique<TDbServer>(setup, MakeContext(lookup_), &db_.provider());
    store_->SetRetryPause([] {});
    store_->Prepare();
    std::string connect_error;
    ASSERT_TRUE(store_->Connect("qvruradodud", connect_error)) << connect_error;
  }

  std::string log_folder() const { return db_.folder() + "/log"; }
  static std::string Tag(int i) {
    return FormatText("%j", EncodeTimeValue(2004, 3, 1, 0, 0, 0) + 60 * i);
  }
  bool Store(int i, const char* sensor = "WL") {
    std::string info, error;
    return store_->StoreDataValue("STN1", sensor, "$GOESTIMED", Tag(i), std::to_string(i) + ".5",
                                  false, info, error);
  }
  // Files of the log folder: name -> lines.
  std::vector<std::pair<std::string, std::vector<std::string>>> Files() {
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    for (const auto& entry : fs::directory_iterator(log_folder())) {
      files.emplace_back(entry.path().filename().string(), Lines(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // Writes backup lines for readings `values` of sensor WL straight into
  // the backup file `name`, as the backup log writes them.
  void WriteBackupFile(const std::string& name, const std::vector<int>& values) {
    for (int i : values) WriteBackupLine(name, i, std::to_string(i) + ".5");
  }
  // One backup line: reading `i` of sensor WL with the value `value`.
  void WriteBackupLine(const std::string& name, int i, const std::string& value) {
    fs::create_directories(log_folder());
    std::ofstream out(log_folder() + "/" + name, std::ios::binary | std::ios::app);
    const std::string reading = Tag(i) + ",STN1.WL";
    out << reading << "," << reading << "," << value << "\r\n";
  }
  void StartOutage() {
    if (GetParam() == TestEngine::kPostgresql) {
      ASSERT_TRUE(StopPgServer());
    } else {
      holder_ = db_.Connect();
      TDbError error;
      ASSERT_TRUE(holder_->ExecuteScript("BEGIN EXCLUSIVE", error)) << error.Message;
    }
  }
  void EndOutage() {
    if (GetParam() == TestEngine::kPostgresql) {
      ASSERT_TRUE(StartPgServer());
      std::string error;
      ASSERT_TRUE(store_->Connect("qvruradodud", error)) << error;
    } else {
      TDbError error;
      ASSERT_TRUE(holder_->ExecuteScript("COMMIT", error)) << error.Message;
      holder_.reset();
    }
  }
  size_t Replay(size_t budget, std::string& info, std::string& error) {
    info.clear();
    error.clear();
    return store_->ReplayBackupLog(budget, info, error, {});
  }

  TestDatabase db_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<TDbServer> store_;
  std::unique_ptr<IDbConnection> holder_;
};

TEST_P(BackupReplayTest, KeptReadingsComeBackAndTheFileIsMovedAside) {
  ASSERT_TRUE(Store(0));
  StartOutage();
  for (int i = 1; i <= 10; ++i) EXPECT_FALSE(Store(i)) << i;
  EndOutage();
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(Files()[0].second.size(), 10u) << "the outage's readings are in the backup log";

  std::string info, error;
  EXPECT_EQ(Replay(1000, info, error), 10u) << error;
  EXPECT_NE(info.find("replayed: 10 readings came back, 0 stay in the backup log"),
            std::string::npos)
      << info;
  std::set<int> expected;
  for (int i = 0; i <= 10; ++i) expected.insert(i);
  EXPECT_EQ(StoredDataValues(db_), expected);
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, "20040301.log.replayed");
  EXPECT_EQ(files[0].second.size(), 10u) << "moved aside whole, not deleted";

  // Nothing more to do: a second pass changes nothing.
  store_->Connect("qvruradodud", error);
  EXPECT_EQ(Replay(1000, info, error), 0u);
  EXPECT_EQ(info, "");
  EXPECT_EQ(Files().size(), 1u);
}

// A reading the database holds already, under the source of the data type
// it arrived with, and that a backup log holds too (its batch was committed
// as the connection went down, before the commit was confirmed): the
// replay finds it stored and adds no second row under the replay's source.
// A reading of the same station, sensor and time with another value is
// written back as before.
TEST_P(BackupReplayTest, AReadingStoredAlreadyGetsNoSecondRowUnderAnotherSource) {
  ASSERT_TRUE(Store(1));  // 1.5 under "S", the source of $GOESTIMED
  ASSERT_TRUE(Store(2));
  // Behind readings the database does not hold, whose writes may wait in
  // the batch when the check comes.
  WriteBackupFile("20040301.log", {3, 4, 1});
  WriteBackupLine("20040301.log", 2, "7.25");  // a value the database does not hold
  std::string info, error;
  EXPECT_EQ(Replay(1000, info, error), 4u) << error;
  EXPECT_NE(info.find("4 readings came back, 0 stay in the backup log"), std::string::npos) << info;
  auto connection = db_.Connect();
  TDbRows rows;
  TDbError query_error;
  ASSERT_TRUE(connection->Execute("SELECT ED_VALUE, SOURCE FROM QV_DATA1 ORDER BY TIME_TAG, SOURCE",
                                  {}, &rows, query_error))
      << query_error.Message;
  std::vector<std::string> stored;
  for (size_t r = 0; r < rows.size(); ++r) {
    stored.push_back(FormatText("%.2r %p", rows.Value(r, "ED_VALUE").AsFloat(),
                                rows.Value(r, "SOURCE").AsText()));
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"1.50 S", "2.50 S", "7.25 T", "3.50 T", "4.50 T"}));
}

TEST_P(BackupReplayTest, AReadingThatFailsAgainStaysInABackupLog) {
  WriteBackupFile("20040301.log", {1, 2});
  {  // a reading of a sensor the database does not list
    std::ofstream out(log_folder() + "/20040301.log", std::ios::binary | std::ios::app);
    const std::string reading = Tag(3) + ",STN1.GONE";
    out << reading << "," << reading << ",3.5\r\n";
  }
  std::string info, error;
  EXPECT_EQ(Replay(1000, info, error), 3u);
  EXPECT_NE(info.find("2 readings came back, 1 stay in the backup log"), std::string::npos) << info;
  EXPECT_NE(error.find("STN1.GONE"), std::string::npos) << error;
  EXPECT_EQ(StoredDataValues(db_), (std::set<int>{1, 2}));
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "20040301.log");
  ASSERT_EQ(files[0].second.size(), 1u);
  EXPECT_NE(files[0].second[0].find("STN1.GONE,"), std::string::npos);
  EXPECT_EQ(files[1].first, "20040301.log.replayed");
  EXPECT_EQ(files[1].second.size(), 3u);
  // It is not tried again at once (each try costs the store's retries).
  EXPECT_EQ(Replay(1000, info, error), 0u);
  EXPECT_EQ(info, "");
}

TEST_P(BackupReplayTest, PassesAreBoundedAndAnUnfinishedFileIsTakenUpAgain) {
  // A replay that ended half-way (the process stopped) left this file.
  WriteBackupFile("20040301.log.replaying", {1, 2, 3});
  WriteBackupFile("20040302.log", {4, 5, 6, 7});
  std::string info, error;
  EXPECT_EQ(Replay(2, info, error), 2u);
  EXPECT_EQ(StoredDataValues(db_), (std::set<int>{1, 2}));
  EXPECT_EQ(Replay(2, info, error), 2u);
  EXPECT_NE(info.find("\"" + log_folder() + "/20040301.log\" replayed: 3 readings came back"),
            std::string::npos)
      << info;
  EXPECT_TRUE(fs::exists(log_folder() + "/20040302.log.replaying")) << "in hand";
  EXPECT_EQ(Replay(2, info, error), 2u);
  EXPECT_EQ(Replay(2, info, error), 1u);
  EXPECT_EQ(Replay(2, info, error), 0u) << "all done";
  EXPECT_EQ(StoredDataValues(db_), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "20040301.log.replayed");
  EXPECT_EQ(files[1].first, "20040302.log.replayed");
}

// A store that goes (a parameter refresh rebuilds the stores) with a file
// in hand, or a stop asked during a pass, leaves the file holding exactly
// the readings not tried: the next store goes on with them, none twice.
TEST_P(BackupReplayTest, AFileLeftHalfWayHoldsOnlyTheReadingsNotTried) {
  const std::string replaying = log_folder() + "/20040301.log.replaying";
  const auto line = [](int i) {
    const std::string reading = Tag(i) + ",STN1.WL";
    return reading + "," + reading + "," + std::to_string(i) + ".5\r";
  };
  WriteBackupFile("20040301.log", {1, 2, 3, 4, 5, 6});
  std::string info, error;
  EXPECT_EQ(Replay(2, info, error), 2u);
  store_.reset();  // between two passes
  EXPECT_EQ(Lines(replaying), (std::vector<std::string>{line(3), line(4), line(5), line(6)}));

  OpenStore();
  int asked = 0;
  const auto stop_soon = [&asked] { return ++asked > 2; };
  const size_t tried = store_->ReplayBackupLog(100, info, error, stop_soon);
  ASSERT_LT(tried, 4u) << "the stop did not end the pass";
  std::vector<std::string> rest;
  for (int i = 3 + static_cast<int>(tried); i <= 6; ++i) rest.push_back(line(i));
  EXPECT_EQ(Lines(replaying), rest);

  EXPECT_EQ(Replay(100, info, error), 4u - tried);
  EXPECT_NE(info.find("replayed: 4 readings came back"), std::string::npos) << info;
  EXPECT_EQ(StoredDataValues(db_), (std::set<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(fs::exists(replaying));
}

TEST_P(BackupReplayTest, AFileSharedWithOtherLinesIsLeftAlone) {
  fs::create_directories(log_folder());
  {
    std::ofstream out(log_folder() + "/20040301.log", std::ios::binary);
    out << Tag(1) << ",STN1.WL,1.5\r\n";  // a log option's line in the same file
  }
  WriteBackupFile("20040301.log", {2});
  std::string info, error;
  EXPECT_EQ(Replay(1000, info, error), 0u);
  EXPECT_NE(error.find("not backup log lines"), std::string::npos) << error;
  EXPECT_TRUE(StoredDataValues(db_).empty());
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(Files()[0].first, "20040301.log");
  store_->Connect("qvruradodud", error);
  EXPECT_EQ(Replay(1000, info, error), 0u);
  EXPECT_EQ(error, "") << "reported once";
}

// The readings of a file are written back in batches; a batch that cannot
// write (the database locked or gone) must not count its readings as
// stored: they are tried alone, the first one refused is kept in a backup
// log again and the replay rests until the connection is back.
TEST_P(BackupReplayTest, ReadingsOfABatchThatCannotWriteAreKept) {
  WriteBackupFile("20040301.log", {1, 2, 3});
  StartOutage();
  std::string info, error;
  EXPECT_EQ(Replay(1000, info, error), 1u);
  EXPECT_NE(info.find("paused: the database cannot be reached; 0 readings came back"),
            std::string::npos)
      << info;
  EXPECT_EQ(Replay(1000, info, error), 0u) << "resting";
  EndOutage();
  ASSERT_TRUE(store_->Connect("qvruradodud", error)) << error;
  EXPECT_EQ(Replay(1000, info, error), 2u) << error;
  EXPECT_NE(info.find("2 readings came back, 1 stay in the backup log"), std::string::npos) << info;
  EXPECT_EQ(StoredDataValues(db_), (std::set<int>{2, 3}));
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "20040301.log") << "kept again in a fresh file";
  EXPECT_EQ(files[0].second.size(), 1u);
  EXPECT_EQ(files[1].first, "20040301.log.replayed");
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupReplayTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
