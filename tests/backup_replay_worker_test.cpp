// The replay of a large backup log by the storage worker, as the server runs
// it: an SQL option on a real database, its backup log of a long outage,
// and live readings arriving while the replay goes on. Every reading must
// be stored, the file moved aside and the status log must say how many came
// back. The replay's pace is printed, not asserted. A stop (as a parameter
// refresh asks for) ends the replay between two readings, however slow the
// setup application answers, and leaves the file holding what is not stored.
#include <gtest/gtest.h>

#include <atomic>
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

// The backup log line of reading `i` of an outage: one reading a minute
// from 2004-03-01 on, the stations in turn.
std::string BackupLine(int i) {
  const std::string reading =
      FormatText("%j", EncodeTimeValue(2004, 3, 1, 0, 0, 0) + 60 * i) + "," + Station(i) + ".WL";
  return reading + "," + reading + "," + std::to_string(i);
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A setup application that answers the "IsText" question of a sensor only
// after `delay` (a busy one over the bus), counting the questions, and
// those asked once the test said that a stop is on its way.
class SlowSetupLookup : public TMemorySetupLookup {
 public:
  bool GetSetupValue(const std::string& key, std::string& value) override {
    NoteQuestion(key);
    return TMemorySetupLookup::GetSetupValue(key, value);
  }
  TLookupAnswer LookupSetupValue(const std::string& key, std::string& value) override {
    NoteQuestion(key);
    return TMemorySetupLookup::LookupSetupValue(key, value);
  }
  void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }
  void StopComing() { stop_coming_ = true; }
  int TextQuestions() const { return text_questions_; }
  int TextQuestionsAfterStop() const { return after_stop_; }

 private:
  void NoteQuestion(const std::string& key) {
    if (!key.ends_with(",IsText")) return;
    if (stop_coming_) ++after_stop_;
    ++text_questions_;
    std::this_thread::sleep_for(delay_.load());
  }
  std::atomic<std::chrono::milliseconds> delay_{0ms};
  std::atomic<bool> stop_coming_{false};
  std::atomic<int> text_questions_{0};
  std::atomic<int> after_stop_{0};
};

std::string FirstContaining(const std::vector<std::string>& texts, std::string_view part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return text;
  }
  return {};
}

// What a storage worker works with, for `groups`. The drainer plays the
// main thread, also while the worker stops: a worker left with a full
// output buffer could never end its last batch.
struct WorkerRig {
  explicit WorkerRig(TRuraDodudGroups& groups) {
    Drainer.Start(output);
    Context.Clock = PosixEnv();
    Context.Input = &Input;
    Context.Output = &output;
    Context.DataAvailable = &Event;
    Context.Groups = &groups;
    Context.Shared = &Shared;
  }
  ~WorkerRig() { Drainer.Stop(); }
  // A live reading of 2005 or later (`n` minutes after its start).
  void PushLive(int n) {
    Input.Push(std::make_unique<TInputSensorItem>(Station(n), std::to_string(n), rkData, rsRtu,
                                                  EncodeTimeValue(2005, 1, 1, 0, 0, 0) + 60 * n,
                                                  "$TIMETAG", "WL"));
    Event.SignalDataAvailable();
  }

  TDataAvailableEvent Event;
  TInputStationSensorBuffer Input{nullptr, Event};
  TOutputDrainer Drainer;
  TOutputBuffer output{Drainer.RequestDrain()};
  TWorkerShared Shared;
  TWorkerContext Context;
};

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
          << error.Message;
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

  // The backup log of an outage (BackupLine).
  void WriteBackupLog() {
    std::filesystem::create_directories(folder());
    std::ofstream out(folder() + "/20040301.log", std::ios::binary);
    for (int i = 0; i < kBackupReadings; ++i) out << BackupLine(i) << "\r\n";
  }

  int StoredRows(const char* where) {
    auto connection = db_.Connect();
    TDbRows rows;
    TDbError error;
    EXPECT_TRUE(connection->Execute(std::string("SELECT COUNT(*) FROM QV_DATA1 WHERE ") + where, {},
                                    &rows, error))
        << error.Message;
    return rows.size() == 1 ? static_cast<int>(rows.row(0)[0].AsInteger()) : -1;
  }

  TestDatabase db_;
  std::shared_ptr<SlowSetupLookup> lookup_ = std::make_shared<SlowSetupLookup>();
  TRuraDodudGroups groups_;
};

TEST_P(BackupReplayWorkerTest, ALongOutagesBackupLogComesBackWhileLiveReadingsFlow) {
  WriteBackupLog();
  std::string info, error;
  ASSERT_TRUE(groups_.ConnectAll("qvruradodud", info, error)) << error;

  WorkerRig rig(groups_);
  TOutputDrainer& drainer = rig.Drainer;
  std::string replayed_line;
  const auto began = Clock::now();
  Clock::time_point replayed_at{};
  {
    TWorkThread worker(rig.Context);
    worker.Start();
    // Live readings, 2005 on, at about 400 a second, while the replay runs.
    int live = 0;
    const auto deadline = began + 600s;
    while (Clock::now() < deadline &&
           (replayed_line.empty() || live < kLiveReadings || rig.Input.HasItems())) {
      for (int n = 0; n < 20 && live < kLiveReadings; ++n, ++live) rig.PushLive(live);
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

// A stop asked for while the worker replays, the setup application slow to
// say whether a sensor holds texts: the worker ends its pass after the
// question in hand, and the file in hand keeps exactly the readings not
// stored, in order. A worker started again (as after a parameter refresh)
// stores the rest once each; the setup application was asked once per
// sensor, not per reading.
TEST_P(BackupReplayWorkerTest, AStopEndsTheReplayBetweenReadingsAndKeepsWhatIsNotStored) {
  WriteBackupLog();
  std::string info, error;
  ASSERT_TRUE(groups_.ConnectAll("qvruradodud", info, error)) << error;
  const std::string replaying = folder() + "/20040301.log.replaying";
  lookup_->SetDelay(20ms);
  {
    WorkerRig rig(groups_);
    TWorkThread worker(rig.Context);
    worker.Start();
    rig.PushLive(0);  // wakes the worker: its idle pass replays
    const auto deadline = Clock::now() + 120s;
    while (Clock::now() < deadline && lookup_->TextQuestions() < 10)
      std::this_thread::sleep_for(5ms);
    lookup_->StopComing();
    worker.Stop();
    for (const std::string& text : rig.Drainer.Errors()) ADD_FAILURE() << text;
  }
  ASSERT_GE(lookup_->TextQuestions(), 10) << "the replay did not start within 120 s";
  EXPECT_LE(lookup_->TextQuestionsAfterStop(), 1);
  const int stored = StoredRows("TIME_TAG < '2005-01-01'");
  const std::vector<std::string> kept = FileLines(replaying);
  EXPECT_EQ(static_cast<int>(kept.size()) + stored, kBackupReadings);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front(), BackupLine(stored));
  EXPECT_EQ(kept.back(), BackupLine(kBackupReadings - 1));

  lookup_->SetDelay(0ms);
  std::string replayed_line;
  {
    WorkerRig rig(groups_);
    TWorkThread worker(rig.Context);
    worker.Start();
    rig.PushLive(1);
    const auto deadline = Clock::now() + 600s;
    while (Clock::now() < deadline && replayed_line.empty()) {
      std::this_thread::sleep_for(50ms);
      replayed_line = FirstContaining(rig.Drainer.Messages(), "replayed:");
    }
    worker.Stop();
    for (const std::string& text : rig.Drainer.Errors()) ADD_FAILURE() << text;
  }
  groups_.DisconnectAll(info, error);
  ASSERT_FALSE(replayed_line.empty()) << "the replay did not finish within 600 s";
  EXPECT_NE(replayed_line.find("readings came back, 0 stay in the backup log"), std::string::npos)
      << replayed_line;
  EXPECT_EQ(StoredRows("TIME_TAG < '2005-01-01'"), kBackupReadings);
  EXPECT_EQ(lookup_->TextQuestions(), kStations);
  EXPECT_FALSE(std::filesystem::exists(replaying));
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupReplayWorkerTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
