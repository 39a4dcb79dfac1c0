// Readings a primary option does not keep because it holds no place for
// their sensor (a day data file holds a subset of the sensors; the InSQL
// store writes only sensors listed in QV_SITESENSORS), run through the
// storage worker on real files and a real database: each reading is still
// reported, the InSQL store keeps it in its backup log, but a run of them is
// no run of store failures, so storage is neither paused nor reconnected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "intake/source_ids.h"
#include "intake/storage_pipeline.h"
#include "intake/testing/counting_host.h"
#include "intake/testing/output_drainer.h"
#include "platform/env/posix_env.h"
#include "storage/db/insql_server.h"
#include "storage/files/data_file.h"
#include "storage/files/file_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/hdb_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// More readings in a row than the worker tolerates failures (3).
constexpr int kReadings = 6;

// An option beside the primary one that stores nothing and counts the
// worker's health checks (one per idle pass) and its connects.
class TIdleWatch : public TGenServer {
 public:
  TIdleWatch() : TGenServer(Setup(), nullptr) {}
  static TRuraDodudGroupSetup Setup() {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.DatabaseName = "WATCH";
    return setup;
  }
  bool Connect(const std::string& AppName, std::string& ErrorText) override {
    ++Connects;
    return TGenServer::Connect(AppName, ErrorText);
  }
  bool CheckConnection(std::string&) override {
    ++Checks;
    return true;
  }
  std::atomic<int> Connects{0};
  std::atomic<int> Checks{0};
};

// What the worker did with the readings.
struct TWorkerRun {
  int Reported = 0;       // messages holding the expected report
  int PauseChanges = 0;   // storage paused or resumed
  int Reconnects = 0;     // the options reconnected (siblings connected after)
  int WatchConnects = 0;  // connects of the watch after the first
  int FailureCount = 0;   // the worker's consecutive store failures at the end
  std::vector<std::string> Messages;
};

template <typename Pred>
bool WaitFor(Pred pred, const std::function<void()>& poke = {}) {
  for (int i = 0; i < 4000; ++i) {
    if (pred()) return true;
    if (poke) poke();
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// Connects `primary` (the primary option) beside a watch, sends kReadings
// readings of STN1.`sensor` through the intake to the worker, waits until
// each was reported with a message holding `report`, and then for two more
// idle passes: a pause and reconnect that the readings brought about has
// happened by then.
TWorkerRun RunReadings(std::unique_ptr<TGenServer> primary, std::shared_ptr<ISetupLookup> lookup,
                       const std::string& sensor, const std::string& report) {
  TRuraDodudGroups groups;
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = primary->GetSetup();
  groups.PrimaryName = item->Setup.DatabaseName;
  item->Store = std::move(primary);
  groups.Add(std::move(item));
  auto watch_item = std::make_unique<TRuraDodudGroupItem>();
  watch_item->Setup = TIdleWatch::Setup();
  auto watch_store = std::make_unique<TIdleWatch>();
  TIdleWatch& watch = *watch_store;
  watch_item->Store = std::move(watch_store);
  groups.Add(std::move(watch_item));
  TWorkerRun run;
  std::string info, error;
  EXPECT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;

  TCountingHost host;
  TOutputDrainer drainer;
  TStoragePipeline pipeline({{}, nullptr, drainer.RequestDrain()});
  drainer.Start(pipeline.Output());
  TWorkerContext context;
  context.Clock = PosixEnv();
  context.Groups = &groups;
  context.Host = &host;
  context.Lookup = std::move(lookup);
  context.ReconnectPause = 10ms;
  context.ReplayBackupLogs = false;
  pipeline.StartWorker(context);
  const TimeValue start = EncodeTimeValue(2003, 12, 31, 10, 0, 0);
  for (int i = 0; i < kReadings; ++i) {
    pipeline.IntakeReading(std::string(kSourceIds[1].Id), "$REALTIME",
                           FormatText("%j,STN1.%p,%i", start + i * 60, sensor, i));
  }
  // The main window's timer wakes the worker for its idle passes.
  const auto tick = [&] { pipeline.DataAvailable().SignalDataAvailable(); };
  EXPECT_TRUE(WaitFor([&] { return drainer.CountContaining(report) >= kReadings; }, tick))
      << drainer.CountContaining(report) << " of " << kReadings << " reported";
  const int checks = watch.Checks.load();
  EXPECT_TRUE(WaitFor([&] { return watch.Checks.load() >= checks + 2; }, tick));
  pipeline.StopWorker();
  drainer.Stop();
  run.Reported = drainer.CountContaining(report);
  run.PauseChanges = host.pause_changes.load();
  run.Reconnects = host.reconnects.load();
  run.WatchConnects = watch.Connects.load() - 1;
  run.FailureCount = pipeline.Shared().StoreFailureCount.load();
  run.Messages = drainer.Messages();
  return run;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Every file of `folder` as one text; empty without the folder.
std::string ReadFolder(const std::string& folder) {
  std::string all;
  if (!fs::exists(folder)) return all;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

void ExpectNoPauseNorReconnect(const TWorkerRun& run) {
  EXPECT_EQ(run.PauseChanges, 0) << JoinLines(run.Messages);
  EXPECT_EQ(run.Reconnects, 0);
  EXPECT_EQ(run.WatchConnects, 0);
  EXPECT_EQ(run.FailureCount, 0);
}

// ---- Day data files ----

class DayDataDeclineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv-declined-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "STORE");
    // The file holds STN1.WL only; the readings are of STN1.Q.
    ASSERT_TRUE(TDataFile(PosixEnv(), (folder_ / "STORE/A.DAT").string(), "A")
                    .Build("\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2"));
    for (const char* sensor : {"WL", "Q"}) lookup_->SetSensor("STN1", sensor, "Enable", "TRUE");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::unique_ptr<TFileServer> MakeStore(const std::string& files) {
    auto context = std::make_shared<TStorageContext>();
    context->Services.Env = PosixEnv();
    context->Lookup = lookup_;
    context->DataFolder = folder_.string();
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kStoreVardex;
    setup.DatabaseName = "DAYDATA";
    setup.FileStoreName = (folder_ / "STORE").string();
    setup.AuxText1 = files;
    return std::make_unique<TFileServer>(setup, context);
  }

  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  fs::path folder_;
};

TEST_F(DayDataDeclineTest, ASensorHeldByNoFileIsReportedWithoutAReconnect) {
  const TWorkerRun run =
      RunReadings(MakeStore("A"), lookup_, "Q", "Error 621: No data file found to store STN1.Q");
  EXPECT_EQ(run.Reported, kReadings);
  ExpectNoPauseNorReconnect(run);
}

// A listed file that did not open may hold the sensor: a reconnect may open
// it, so its readings still count as failures.
TEST_F(DayDataDeclineTest, AListedFileThatDidNotOpenStillReconnects) {
  const TWorkerRun run = RunReadings(MakeStore("A,GONE"), lookup_, "Q",
                                     "Error 621: No data file found to store STN1.Q");
  EXPECT_EQ(run.Reported, kReadings);
  EXPECT_GE(run.Reconnects, 1) << JoinLines(run.Messages);
  EXPECT_GE(run.PauseChanges, 2);
}

// ---- The InSQL store on PostgreSQL ----

class InSqlDeclineTest : public HdbDatabaseTest {
 protected:
  void SetUp() override {
    kind_ = "insql";
    HdbDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Client(
        "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES "
        "('STN1', 'WL', 'Y')");
    for (const char* sensor : {"WL", "GHOST"}) lookup_->SetSensor("STN1", sensor, "Enable", "TRUE");
  }

  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
};

TEST_F(InSqlDeclineTest, ASensorMissingFromTheTablesGoesToTheBackupLogWithoutAReconnect) {
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreInSql;
  setup.DatabaseName = db_.alias();
  setup.LogFolder = db_.folder() + "/log/";
  const TWorkerRun run =
      RunReadings(std::make_unique<TInSQLSvr>(setup, MakeContext(lookup_), &db_.provider()),
                  lookup_, "GHOST", "STN1.GHOST does not exist or not enabled in QV_SITESNSORS");
  EXPECT_EQ(run.Reported, kReadings);
  ExpectNoPauseNorReconnect(run);
  const std::string all = JoinLines(run.Messages);
  EXPECT_NE(all.find("Writing data to backup log file: \"STN1.GHOST\""), std::string::npos) << all;
  const std::string backup = ReadFolder(db_.folder() + "/log");
  for (int i = 0; i < kReadings; ++i) {
    EXPECT_NE(backup.find(FormatText("STN1.GHOST,%i\r\n", i)), std::string::npos) << backup;
  }
  EXPECT_EQ(Client("SELECT count(*) FROM QV_DATA1"), Rows{"0"});
}

}  // namespace
}  // namespace qv
