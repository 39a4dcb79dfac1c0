// One record stream stored twice, by a worker that stores record by record
// and by one that stores in batches, each into a fresh database of the same
// engine: the tables, the backup logs and the posted texts must be the
// same. Real SQLite files and the PostgreSQL server of scripts/with-services.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "intake/input_queue.h"
#include "intake/work_thread.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_server.h"
#include "storage/files/log_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/time_value.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr char kGoesText[] =
    "12/31/2003 23:59:05,TYPE,$GOESTIMED,CHAN,195,ADDR,CE1234A6,FAIL,G,SIG,44,FREQ,-1,MOD,N,"
    "QUAL,N,SAT,E,UC,ok,LEN,120,ACT,121,PAR,0,BUF,1";
constexpr char kRtuText[] =
    "12/31/2003 23:59:05,PORT,COM1,RXTX,rx,SEQ,4,OP,3,ST,0,RET,1,GOOD,9,"
    "BAD,0,CRC,0";

// One record of a stream: what the intake would queue.
struct TStep {
  TRecordSource Source;
  TRecordKind Kind;
  const char* Station;
  const char* Sensor;
  int Minute;  // time tag: 2004-03-01 00:00 plus this many minutes
  const char* Value;
};

TimeValue StepTime(int minute) { return EncodeTimeValue(2004, 3, 1, 0, 0, 0) + 60 * minute; }

struct TStream {
  const char* Name;
  std::vector<TStep> Steps;
  // Run on the fresh database before the stream, on SQLite and on
  // PostgreSQL; empty: nothing.
  std::string SeedSqlite = {};
  std::string SeedPostgresql = {};
};

// A value row of STN1.WL stored before the stream, at `minute`.
std::string StoredRow(int minute) {
  return "INSERT INTO QV_DATA1 (SENSORNAME,STATION_ID,TIME_TAG,SOURCE,ORIG_VALUE,ED_VALUE) "
         "VALUES ('WL','STN1','2004-03-01 00:0" +
         std::to_string(minute) + ":00','S',-1,-1)";
}

// Value rows of 1,000 and more are refused by the database.
constexpr char kRefuseBigSqlite[] =
    "CREATE TRIGGER QV_SMALL BEFORE INSERT ON QV_DATA1 WHEN NEW.ED_VALUE >= 1000 "
    "BEGIN SELECT RAISE(ABORT, 'too big'); END";
constexpr char kRefuseBigPostgresql[] =
    "ALTER TABLE QV_DATA1 ADD CONSTRAINT QV_SMALL CHECK (ED_VALUE < 1000)";

// The streams; each runs through both paths.
std::vector<TStream> Streams() {
  const TRecordSource rtu = rsRtu, goes = rsDecode, alarm = rsAlarm;
  return {
      {"NewKeys",
       {{rtu, rkData, "STN1", "WL", 1, "1.5"},
        {rtu, rkData, "STN1", "TW", 1, "7"},
        {rtu, rkData, "STN2", "WL", 2, "3.25"}}},
      {"KeyRepeatedInBatch",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {rtu, rkData, "STN1", "WL", 1, "2"},
        {rtu, rkData, "STN1", "WL", 1, "3"}}},
      {"UpdatesAndOlderOrEqualLastValues",
       {{rtu, rkData, "STN1", "WL", 5, "5"},
        {rtu, rkData, "STN1", "WL", 3, "3"},
        {rtu, rkData, "STN1", "WL", 5, "6"},
        {rtu, rkData, "STN1", "WL", 7, "7"},
        {rtu, rkLastPoll, "STN1", "", 2, ""},
        {rtu, rkLastUpdate, "STN1", "", 9, ""}}},
      {"UnknownSensorGoesToTheBackupLog",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {rtu, rkData, "STN1", "NOPE", 1, "2"},
        {rtu, rkData, "STN1", "WL", 2, "3"}}},
      {"MalformedAmongGoodReadings",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {rtu, rkData, "STN1", "WL", 2, "12,5"},
        {rtu, rkData, "STN1", "WL", 3, "NaN"},
        {rtu, rkData, "STN1", "", 4, "4"},
        {rtu, rkData, "STN1", "WL", 5, ""},
        {goes, rkQuality, "STN1", "", 6, "soon,TYPE,$GOESRANDOM"},
        {goes, rkBattery, "STN1", "", 6, "twelve"},
        {rtu, rkData, "STN1", "WL", 7, "7"}}},
      {"AlarmAfterItsValue",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {alarm, rkAlarm, "STN1", "WL", 1, "+H"},
        {alarm, rkAlarm, "STN1", "WL", 1, "-l"},
        {alarm, rkAlarm, "STN1", "WL", 1, "OK"}}},
      {"GoesQualityThenBattery",
       {{goes, rkQuality, "STN1", "", 0, kGoesText},
        {goes, rkQuality, "STN1", "", 0, kGoesText},
        {goes, rkBattery, "STN1", "", -1, "12.6"},
        {rtu, rkQuality, "STN1", "", 0, kRtuText},
        {rtu, rkQuality, "STN1", "", 0, kRtuText}}},
      {"RowsStoredBeforeTheStream",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {rtu, rkData, "STN1", "WL", 2, "2"},
        {rtu, rkData, "STN1", "WL", 3, "3"},
        {rtu, rkData, "STN1", "WL", 4, "4"},
        {rtu, rkData, "STN1", "WL", 5, "5"}},
       StoredRow(1) + ";" + StoredRow(4),
       StoredRow(1) + ";" + StoredRow(4)},
      {"StationTimesBackAndForth",
       {{rtu, rkData, "STN1", "WL", 5, "1"},
        {rtu, rkData, "STN2", "WL", 2, "2"},
        {rtu, rkData, "STN1", "TW", 3, "3"},
        {rtu, rkLastPoll, "STN1", "", 9, ""},
        {rtu, rkData, "STN2", "WL", 8, "4"},
        {rtu, rkLastUpdate, "STN2", "", 1, ""},
        {rtu, rkData, "STN1", "WL", 4, "5"},
        {rtu, rkData, "STN1", "WL", 6, "6"}}},
      {"AValueTheDatabaseRefusesAmongGoodOnes",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {rtu, rkData, "STN1", "TW", 1, "7"},
        {rtu, rkData, "STN1", "WL", 2, "5000"},
        {rtu, rkData, "STN2", "WL", 3, "3"}},
       kRefuseBigSqlite,
       kRefuseBigPostgresql},
      {"AValueTableWithoutItsKey",
       {{rtu, rkData, "STN1", "WL", 1, "1"},
        {rtu, rkData, "STN1", "WL", 1, "2"},
        {rtu, rkData, "STN1", "WL", 2, "3"},
        {rtu, rkData, "STN1", "WL", 3, "4"},
        {rtu, rkData, "STN1", "WL", 2, "5"}},
       "",
       "ALTER TABLE QV_DATA1 DROP CONSTRAINT QV_DATA1_PKEY"},
  };
}

// Collects what the worker posts.
class TTextCollector {
 public:
  explicit TTextCollector(TOutputBuffer& output) : output_(output), thread_([this] { Run(); }) {}
  ~TTextCollector() { Finish(); }
  std::vector<std::string> Finish() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
      Drain();
    }
    return texts_;
  }

 private:
  void Run() {
    while (!done_) {
      Drain();
      std::this_thread::sleep_for(2ms);
    }
  }
  void Drain() {
    std::string text;
    TMessageLevel level;
    while (output_.Pop(text, level)) texts_.push_back(std::to_string(level) + " " + text);
  }
  TOutputBuffer& output_;
  std::atomic<bool> done_{false};
  std::vector<std::string> texts_;
  std::thread thread_;
};

class TRecordedCheckpoint : public IBatchCheckpoint {
 public:
  void BatchStored(uint64_t last_sequence) override { Reported.push_back(last_sequence); }
  std::vector<uint64_t> Reported;
};

// One database, one SQL option on it, and a worker feeding it.
struct TRun {
  std::vector<std::string> Texts;
  std::vector<std::string> Tables;
  std::vector<std::string> Backup;
  std::vector<std::string> Logged;  // lines of the log option
  std::vector<uint64_t> Checkpoints;
};

std::string RowText(const TDbRows& rows, size_t i) {
  std::string line;
  for (const TDbValue& value : rows.row(i))
    line += (value.IsNull() ? "<null>" : value.AsText()) + "|";
  return line;
}

std::vector<std::string> DumpTables(TestDatabase& db) {
  static const char* kQueries[] = {
      "SELECT * FROM QV_DATA1 ORDER BY STATION_ID, SENSORNAME, TIME_TAG, SOURCE",
      "SELECT * FROM QV_LASTVALUES ORDER BY STATION_ID, SENSORNAME",
      "SELECT * FROM QV_GOESQC ORDER BY NESDIS_ID, TIME_TAG",
      "SELECT * FROM QV_RTUQC ORDER BY STATION_ID, TIME_TAG",
      "SELECT STATION_ID, LAST_UPDATE, LAST_POLL FROM QV_SITES ORDER BY STATION_ID",
  };
  std::vector<std::string> lines;
  auto connection = db.Connect();
  for (const char* sql : kQueries) {
    TDbRows rows;
    TDbError error;
    EXPECT_TRUE(connection->Execute(sql, {}, &rows, error)) << error.Message;
    lines.push_back(sql);
    for (size_t i = 0; i < rows.size(); ++i) lines.push_back(RowText(rows, i));
  }
  return lines;
}

// The backup log lines without the time each was written at (the first
// field).
std::vector<std::string> BackupLines(const std::string& folder) {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(folder)) return lines;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const size_t comma = line.find(',');
      lines.push_back(comma == std::string::npos ? line : line.substr(comma));
    }
  }
  return lines;
}

// Every `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Replaces the run's folder in a text, so two runs compare.
std::string WithoutFolder(std::string text, const std::string& folder) {
  return ReplaceAll(std::move(text), folder, "<folder>");
}

class BatchDifferentialTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override { RegisterDbServer(); }

  // Stores `stream` with batches of `batch_limit` records (0: none), all
  // queued before the worker may start. `before` runs on the database once
  // it is set up, `after` when the worker ended.
  TRun Store(const TStream& stream, int batch_limit,
             const std::function<void(TestDatabase&)>& before = {},
             const std::function<void()>& after = {}) {
    TestDatabase db;
    std::string why;
    if (!db.Create(GetParam(), why)) {
      skipped_ = why;
      return {};
    }
    if (before && GetParam() == TestEngine::kSqlite) db.ListAlias("busy_timeout = 50");
    Seed(db);
    const std::string& seed =
        GetParam() == TestEngine::kSqlite ? stream.SeedSqlite : stream.SeedPostgresql;
    if (!seed.empty()) {
      TDbError error;
      EXPECT_TRUE(db.Connect()->ExecuteScript(seed, error)) << error.Message;
    }
    auto lookup = std::make_shared<TMemorySetupLookup>();
    for (const char* sensor : {"WL", "TW", "NOPE"}) {
      for (const char* station : {"STN1", "STN2"})
        lookup->SetSensor(station, sensor, "Enable", "TRUE");
    }
    TRuraDodudGroups list;
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = kStoreOracle;
    item->Setup.DatabaseName = db.alias();
    item->Setup.LogFolder = db.folder() + "/log/";
    auto store = std::make_unique<TDbServer>(item->Setup, MakeContext(lookup), &db.provider());
    store->SetRetryPause(nullptr);
    item->Store = std::move(store);
    list.Add(std::move(item));
    // A log option beside it, which never rolls back: a replay of the SQL
    // option must not write its lines again.
    auto log = std::make_unique<TRuraDodudGroupItem>();
    log->Setup.Enabled = true;
    log->Setup.StoreType = kStoreLogger;
    log->Setup.DatabaseName = "LOGOPT";
    log->Setup.LogFolder = db.folder() + "/logoption/";
    log->Store = std::make_unique<TLOGServer>(log->Setup, MakeContext(lookup));
    list.Add(std::move(log));
    list.PrimaryName = db.alias();
    std::string info, error;
    EXPECT_TRUE(list.ConnectAll("qvruradodud", info, error)) << error;
    if (before) before(db);

    TDataAvailableEvent event;
    TInputStationSensorBuffer input(nullptr, event);
    TOutputBuffer output(nullptr);
    TWorkerShared shared;
    shared.DetailLevel = kDetailHigh;
    shared.PauseStore = true;
    TRecordedCheckpoint checkpoint;
    TWorkerContext context;
    context.Clock = PosixEnv();
    context.Input = &input;
    context.Output = &output;
    context.DataAvailable = &event;
    context.Groups = &list;
    context.Shared = &shared;
    context.GoesQualityLogEnabled = true;
    context.RtuQualityLogEnabled = true;
    context.BatchLimit = batch_limit;
    // The backup log stays as the stream left it: a replay in an idle pass
    // would add texts at moments that differ from run to run.
    context.ReplayBackupLogs = false;
    context.Checkpoint = &checkpoint;
    TTextCollector collector(output);
    {
      TWorkThread worker(context);
      uint64_t sequence = 0;
      for (const TStep& step : stream.Steps) {
        auto record = std::make_unique<TInputSensorItem>(
            step.Station, step.Value, step.Kind, step.Source,
            step.Minute < 0 ? EncodeTimeValue(2003, 12, 31, 23, 59, 5) : StepTime(step.Minute),
            "$GOESTIMED", step.Sensor);
        record->JournalSequence = ++sequence;
        input.Push(std::move(record));
      }
      shared.PauseStore = false;
      // The whole stream is queued and the draining stop asked for before
      // the worker starts: it stores every record and ends, with no idle
      // pass at all. An idle pass's texts (a failed health check says so)
      // come at moments of their own: a stop once the queue ran empty raced
      // the idle pass after the last record, which came in one run and not
      // in the other.
      worker.StopDraining(60s);
      worker.Start();
      worker.Stop();
    }
    if (after) after();
    TRun run;
    for (const std::string& text : collector.Finish()) {
      run.Texts.push_back(WithoutFolder(text, db.folder()));
    }
    list.DisconnectAll(info, error);
    run.Tables = DumpTables(db);
    run.Backup = BackupLines(db.folder() + "/log");
    run.Logged = BackupLines(db.folder() + "/logoption");
    run.Checkpoints = checkpoint.Reported;
    return run;
  }

  static void Seed(TestDatabase& db) {
    auto connection = db.Connect();
    TDbError error;
    for (const char* sql : {"INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) "
                            "VALUES ('STN1','WL','Y')",
                            "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) "
                            "VALUES ('STN1','TW','Y')",
                            "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) "
                            "VALUES ('STN2','WL','Y')",
                            "INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1')",
                            "INSERT INTO QV_SITES (STATION_ID) VALUES ('STN2')"}) {
      ASSERT_TRUE(connection->ExecuteScript(sql, error)) << sql << ": " << error.Message;
    }
  }

  void ExpectSame(const TRun& one_by_one, const TRun& batched, const std::string& name) {
    EXPECT_EQ(one_by_one.Tables, batched.Tables) << name;
    EXPECT_EQ(one_by_one.Backup, batched.Backup) << name;
    EXPECT_EQ(one_by_one.Logged, batched.Logged) << name;
    EXPECT_EQ(one_by_one.Texts, batched.Texts) << name;
    EXPECT_FALSE(one_by_one.Texts.empty()) << name;
    // Something was stored: more than the five table names and the two
    // seeded stations.
    EXPECT_GT(one_by_one.Tables.size(), 7u) << name;
  }

  std::string skipped_;
};

TEST_P(BatchDifferentialTest, EveryStreamStoresAndSaysTheSameInBatches) {
  for (const TStream& stream : Streams()) {
    const TRun one_by_one = Store(stream, 0);
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    const TRun batched = Store(stream, 1000);
    const TRun small_batches = Store(stream, 2);
    ExpectSame(one_by_one, batched, stream.Name);
    ExpectSame(one_by_one, small_batches, std::string(stream.Name) + " in batches of 2");
    // One batch for the whole stream, reported with its last record.
    EXPECT_EQ(batched.Checkpoints, std::vector<uint64_t>{stream.Steps.size()}) << stream.Name;
  }
}

// The engine refuses every write while the batch runs (another connection
// holds SQLite's write lock; the PostgreSQL server is stopped): the batch
// is rolled back and each reading gets what it gets without batches, the
// backup log included.
TEST_P(BatchDifferentialTest, AnEngineFailureInTheBatchGivesEachReadingItsOwnResult) {
  const TStream stream = Streams()[0];
  std::unique_ptr<IDbConnection> locker;
  std::function<void(TestDatabase&)> fail;
  if (GetParam() == TestEngine::kSqlite) {
    fail = [&](TestDatabase& db) {
      locker = db.Connect();
      TDbError error;
      ASSERT_TRUE(locker->ExecuteScript("BEGIN IMMEDIATE", error)) << error.Message;
    };
  } else {
    if (!PgServerControlAvailable()) GTEST_SKIP() << "run under scripts/with-services";
    fail = [&](TestDatabase&) { ASSERT_TRUE(StopPgServer()); };
  }
  auto release = [&] {
    locker.reset();
    if (GetParam() == TestEngine::kPostgresql) {
      EXPECT_TRUE(StartPgServer());
    }
  };
  TRun one_by_one = Store(stream, 0, fail, release);
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  TRun batched = Store(stream, 1000, fail, release);
  EXPECT_EQ(one_by_one.Backup, batched.Backup);
  EXPECT_EQ(one_by_one.Backup.size(), stream.Steps.size());
  EXPECT_EQ(one_by_one.Logged, batched.Logged);
  EXPECT_EQ(batched.Logged.size(), stream.Steps.size());
  // Which of libpq's words for a vanished server a statement gets depends on
  // whether the connection noticed before; the rest must be the same.
  auto same_words = [](std::vector<std::string> texts) {
    const std::string closed =
        "server closed the connection unexpectedly\n\tThis probably means the server "
        "terminated abnormally\n\tbefore or while processing the request.";
    for (std::string& text : texts) text = ReplaceAll(text, closed, "no connection to the server");
    return texts;
  };
  EXPECT_EQ(same_words(one_by_one.Texts), same_words(batched.Texts));
}

INSTANTIATE_TEST_SUITE_P(Engines, BatchDifferentialTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
