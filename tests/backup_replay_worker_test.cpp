// The replay of a large backup log by the storage worker, as the server runs
// it: an SQL option on a real database, its backup log of a long outage,
// and live readings arriving while the replay goes on. Every reading must
// be stored, the file moved aside and the status log must say how many came
// back. The replay's pace is printed, not asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "intake/input_queue.h"
#include "intake/testing/output_drainer.h"
#include "intake/work_thread.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 100;
constexpr int kBackupReadings = 10000;
constexpr int kLiveReadings = 2000;

std::string Station(int i) { return "STN" + std::to_string(i % kStations + 1); }

std::string FirstContaining(const std::vector<std::string>& texts, std::string_view part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return text;
  }
  return {};
}

class BackupReplayWorkerTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    RegisterDbServer();
    std::string why;
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    auto admin = db_.Connect();
    TDbError error;
    for (int s = 0; s < kStations; ++s) {
      ASSERT_TRUE(admin->ExecuteScript(
          "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES ('" +
              Station(s) + "','WL','Y')",
          error))
          << error.message;
      lookup_->SetSensor(Station(s), "WL", "Enable", "TRUE");
    }
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = kStoreOracle;
    item->Setup.DatabaseName = db_.alias();
    item->Setup.LogFolder = folder() + "/";
    auto store = std::make_unique<TDbServer>(item->Setup, MakeContext(lookup_), &db_.provider());
    store->SetRetryPause(nullptr);
    item->Store = std::move(store);
    groups_.Add(std::move(item));
    groups_.PrimaryName = db_.alias();
  }

  std::string folder() const { return db_.folder() + "/backup"; }

  // The backup log of an outage: one reading a minute from 2004-03-01 on,
  // the stations in turn.
  void WriteBackupLog() {
    std::filesystem::create_directories(folder());
    std::ofstream out(folder() + "/20040301.log", std::ios::binary);
    const TimeValue start = EncodeTimeValue(2004, 3, 1, 0, 0, 0);
    for (int i = 0; i < kBackupReadings; ++i) {
      const std::string reading = FormatText("%j", start + 60 * i) + "," + Station(i) + ".WL";
      out << reading << "," << reading << "," << i << "\r\n";
    }
  }

  int StoredRows(const char* where) {
    auto connection = db_.Connect();
    TDbRows rows;
    TDbError error;
    EXPECT_TRUE(connection->Execute(std::string("SELECT COUNT(*) FROM QV_DATA1 WHERE ") + where, {},
                                    &rows, error))
        << error.message;
    return rows.size() == 1 ? static_cast<int>(rows.row(0)[0].AsInteger()) : -1;
  }

  TestDatabase db_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  TRuraDodudGroups groups_;
};

TEST_P(BackupReplayWorkerTest, ALongOutagesBackupLogComesBackWhileLiveReadingsFlow) {
  WriteBackupLog();
  std::string info, error;
  ASSERT_TRUE(groups_.ConnectAll("qvruradodud", info, error)) << error;

  TDataAvailableEvent event;
  TInputStationSensorBuffer input(nullptr, event);
  // The drainer plays the main thread, also while the worker stops: a
  // worker left with a full output buffer could never end its last batch.
  TOutputDrainer drainer;
  TOutputBuffer output(drainer.RequestDrain());
  drainer.Start(output);
  TWorkerShared shared;
  TWorkerContext context;
  context.Clock = PosixEnv();
  context.Input = &input;
  context.Output = &output;
  context.DataAvailable = &event;
  context.Groups = &groups_;
  context.Shared = &shared;
  std::string replayed_line;
  const auto began = Clock::now();
  Clock::time_point replayed_at{};
  {
    TWorkThread worker(context);
    worker.Start();
    // Live readings, 2005 on, at about 400 a second, while the replay runs.
    const TimeValue live_start = EncodeTimeValue(2005, 1, 1, 0, 0, 0);
    int live = 0;
    const auto deadline = began + 600s;
    while (Clock::now() < deadline &&
           (replayed_line.empty() || live < kLiveReadings || input.HasItems())) {
      for (int n = 0; n < 20 && live < kLiveReadings; ++n, ++live) {
        input.Push(std::make_unique<TInputSensorItem>(Station(live), std::to_string(live), rkData,
                                                      rsRtu, live_start + 60 * live, "$TIMETAG",
                                                      "WL"));
      }
      event.SignalDataAvailable();
      std::this_thread::sleep_for(50ms);
      if (replayed_line.empty()) {
        replayed_line = FirstContaining(drainer.Messages(), "replayed:");
        if (!replayed_line.empty()) replayed_at = Clock::now();
      }
    }
    worker.Stop();
  }
  drainer.Stop();
  for (const std::string& text : drainer.Errors()) ADD_FAILURE() << text;
  groups_.DisconnectAll(info, error);

  ASSERT_FALSE(replayed_line.empty()) << "the replay did not finish within 600 s";
  EXPECT_NE(replayed_line.find(
                FormatText("%i readings came back, 0 stay in the backup log", kBackupReadings)),
            std::string::npos)
      << replayed_line;
  EXPECT_EQ(StoredRows("TIME_TAG < '2005-01-01'"), kBackupReadings);
  EXPECT_EQ(StoredRows("TIME_TAG >= '2005-01-01'"), kLiveReadings);
  EXPECT_TRUE(std::filesystem::exists(folder() + "/20040301.log.replayed"));
  EXPECT_FALSE(std::filesystem::exists(folder() + "/20040301.log"));
  EXPECT_FALSE(std::filesystem::exists(folder() + "/20040301.log.replaying"));
  const double seconds = std::chrono::duration<double>(replayed_at - began).count();
  std::printf("%s: %d backup readings replayed in %.1f s (%.0f readings/s) beside %d live\n",
              TestEngineName(GetParam()).c_str(), kBackupReadings, seconds,
              kBackupReadings / seconds, kLiveReadings);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupReplayWorkerTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
