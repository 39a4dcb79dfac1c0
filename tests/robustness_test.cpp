// Hazards of long unattended runs, each with the real components: a real
// database store, real files and the storage worker.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "db_test_support.h"
#include "intake/storage_pipeline.h"
#include "intake/testing/counting_host.h"
#include "intake/testing/output_drainer.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The worker over one option list, with the main thread's drain played by a
// thread of the rig that also notes the highest failure count it saw.
class WorkerRig {
 public:
  WorkerRig(TRuraDodudGroups& groups, std::shared_ptr<ISetupLookup> lookup) {
    drainer_.Start(pipeline_.Output(), [this] {
      const int count = Shared.StoreFailureCount.load();
      if (count > MaxFailureCount) MaxFailureCount = count;
    });
    TWorkerContext context;
    context.Clock = PosixEnv();
    context.Groups = &groups;
    context.Host = &Host;
    context.Lookup = std::move(lookup);
    context.ReconnectPause = 10ms;
    pipeline_.StartWorker(std::move(context));
  }
  ~WorkerRig() {
    pipeline_.StopWorker();
    drainer_.Stop();
  }
  void Push(const std::string& station, const std::string& sensor, const std::string& value,
            TimeValue time_tag) {
    pipeline_.Input().Push(std::make_unique<TInputSensorItem>(station, value, rkData, rsRtu,
                                                              time_tag, "$GOESTIMED", sensor));
    pipeline_.DataAvailable().SignalDataAvailable();
  }
  bool WaitEmpty() {
    for (int i = 0; i < 6000 && pipeline_.Input().HasItems(); ++i) {
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(50ms);
    return !pipeline_.Input().HasItems();
  }
  void Stop() { pipeline_.StopWorker(); }

  int Queued() { return pipeline_.Input().Count(); }
  bool HasMessageStartingWith(const std::string& prefix) {
    return drainer_.AnyStartingWith(prefix);
  }

 private:
  TOutputDrainer drainer_;
  TStoragePipeline pipeline_{TPipelineHost{{}, nullptr, drainer_.RequestDrain()}};

 public:
  TWorkerShared& Shared = pipeline_.Shared();
  TCountingHost Host;
  std::atomic<int> MaxFailureCount{0};
};

// A primary SQL option whose selections leave one sensor out: its readings
// are declined by the filter on purpose, which is no store failure.
TEST(Robustness, FilteredReadingsAreNoStoreFailures) {
  TestDatabase db;
  std::string why;
  ASSERT_TRUE(db.Create(TestEngine::kSqlite, why)) << why;
  {
    auto admin = db.Connect();
    TDbError error;
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'WL', 'Y', 'QV_DATA1');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'EXCL', 'Y', 'QV_DATA1');",
        error))
        << error.Message;
  }
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  lookup->SetSensor("STN1", "EXCL", "Enable", "TRUE");

  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreOracle;
  setup.DatabaseName = db.alias();
  setup.TimedSensors = "STN1.WL";
  setup.RealtimeSensors = "STN1.WL";
  setup.LogFolder = db.folder() + "/log/";
  TRuraDodudGroups groups;
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = setup;
  item->Store = std::make_unique<TDbServer>(setup, MakeContext(lookup), &db.provider());
  groups.Add(std::move(item));
  groups.PrimaryName = db.alias();
  std::string info, error;
  ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;

  {
    WorkerRig rig(groups, lookup);
    const TimeValue start = EncodeTimeValue(2003, 1, 2, 0, 0, 0);
    for (int i = 0; i < 1000; ++i) {
      rig.Push("STN1", "EXCL", std::to_string(i), start + i * 60);
      if (i % 10 == 0) rig.Push("STN1", "WL", std::to_string(i), start + i * 60);
    }
    ASSERT_TRUE(rig.WaitEmpty());
    rig.Stop();
    EXPECT_EQ(rig.Shared.StoreFailureCount.load(), 0);
    EXPECT_EQ(rig.MaxFailureCount.load(), 0);
    EXPECT_EQ(rig.Host.reconnects.load(), 0);
    EXPECT_EQ(rig.Host.pause_changes.load(), 0);
  }
  auto admin = db.Connect();
  TDbRows rows;
  TDbError db_error;
  ASSERT_TRUE(
      admin->Execute("SELECT COUNT(*) FROM QV_DATA1 WHERE SENSORNAME = 'WL'", {}, &rows, db_error))
      << db_error.Message;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.row(0)[0].AsText(), "100");
}

// The database goes down under a steady stream: readings go to the backup
// log at once instead of after three slow attempts each, the worker
// reconnects while records still arrive, and once the server is back the
// backlog drains. Every reading is in the database or the backup log.
TEST(OutageUnderLoad, PostgresqlStopsUnderAStreamAndTheBacklogDrains) {
  TestDatabase db;
  std::string why;
  if (!db.Create(TestEngine::kPostgresql, why)) GTEST_SKIP() << why;
  if (!PgServerControlAvailable()) GTEST_SKIP() << "no control of the PostgreSQL server";
  {
    auto admin = db.Connect();
    TDbError error;
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES ('STN1','WL','Y')",
        error))
        << error.Message;
  }
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  RegisterDbServer();
  TRuraDodudGroups groups;
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup.Enabled = true;
  item->Setup.StoreType = kStoreOracle;
  item->Setup.DatabaseName = db.alias();
  item->Setup.LogFolder = db.folder() + "/log/";
  item->Store = CreateStore(item->Setup, MakeContext(lookup, {.Databases = &db.provider()}));
  groups.Add(std::move(item));
  groups.PrimaryName = db.alias();
  std::string info, error;
  ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;

  constexpr int kPerSecond = 200;
  int sent = 0;
  {
    WorkerRig rig(groups, lookup);
    const TimeValue start = EncodeTimeValue(2004, 3, 1, 0, 0, 0);
    auto stream_for = [&](std::chrono::milliseconds how_long) {
      const auto until = std::chrono::steady_clock::now() + how_long;
      auto next = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() < until) {
        rig.Push("STN1", "WL", std::to_string(sent), start + 60 * sent);
        ++sent;
        next += std::chrono::microseconds(1000000 / kPerSecond);
        std::this_thread::sleep_until(next);
      }
    };
    stream_for(1s);
    ASSERT_TRUE(StopPgServer());
    stream_for(8s);
    // Down for 8 s at 200 readings a second: the worker must keep up with
    // the stream (backup log at once, no three-second retries per reading).
    EXPECT_LT(rig.Queued(), 2 * kPerSecond) << "the queue backed up during the outage";
    ASSERT_TRUE(StartPgServer());
    stream_for(6s);
    ASSERT_TRUE(rig.WaitEmpty()) << "the backlog did not drain";
    rig.Stop();
    EXPECT_GT(rig.Host.reconnects.load(), 0);
    EXPECT_TRUE(rig.HasMessageStartingWith("Connected to database"));
  }
  const std::set<int> stored = StoredDataValues(db);
  const std::set<int> backed_up = LoggedValues(db.folder() + "/log");
  int lost = 0;
  for (int i = 0; i < sent; ++i) {
    if (!stored.count(i) && !backed_up.count(i)) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << sent << " readings";
  EXPECT_FALSE(backed_up.empty());
  EXPECT_TRUE(stored.count(sent - 1)) << "storing resumed after the server came back";
  groups.Clear();
}

// A connection that dies inside the insert (the server ends the session):
// repeating the statement cannot succeed, so the reading goes to the backup
// log at once instead of after three attempts a second apart.
TEST(Robustness, LostConnectionGoesToTheBackupLogWithoutRetries) {
  TestDatabase db;
  std::string why;
  if (!db.Create(TestEngine::kPostgresql, why)) GTEST_SKIP() << why;
  {
    auto admin = db.Connect();
    TDbError error;
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1','WL','Y','QV_DATA1');"
        "CREATE FUNCTION qv_end_session() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$;"
        "CREATE TRIGGER qv_end_session BEFORE INSERT ON QV_DATA1 "
        "FOR EACH ROW EXECUTE FUNCTION qv_end_session();",
        error))
        << error.Message;
  }
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreOracle;
  setup.DatabaseName = db.alias();
  setup.LogFolder = db.folder() + "/log/";
  TDbServer store(setup, MakeContext(lookup), &db.provider());
  int pauses = 0;
  store.SetRetryPause([&] { ++pauses; });
  store.Prepare();
  std::string info, error;
  ASSERT_TRUE(store.Connect("qvruradodud", error)) << error;
  EXPECT_FALSE(store.StoreDataValue("STN1", "WL", "$GOESTIMED", "03/01/2004 00:00:00", "7.5", false,
                                    info, error));
  EXPECT_EQ(pauses, 0) << error;
  std::string backup;
  for (const auto& entry : std::filesystem::directory_iterator(db.folder() + "/log")) {
    std::ifstream in(entry.path());
    backup += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(backup.find("STN1.WL,7.5"), std::string::npos) << backup;
}

}  // namespace
}  // namespace qv
