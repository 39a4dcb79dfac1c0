// Parameter refreshes and the worker's own reconnects while readings stream
// in: the main control with its worker over a real log file store and a real
// SQLite store, the setup application served in process from a setup file.
// Run under ThreadSanitizer (test.sh) it must report no data race, and every
// reading must be in each store or in that store's backup log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "control/main_control.h"
#include "db_test_support.h"
#include "in_process_setup.h"
#include "intake/source_ids.h"
#include "intake/testing/output_drainer.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_server.h"
#include "storage/files/log_server.h"
#include "text/formatter.h"
#include "tools/setup_file.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The main thread's side: calls posted from the worker run in the pending
// events pass; a thread of its own drains the output buffer, as the main
// window's drain would.
class RefreshUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(db_.Create(TestEngine::kSqlite, why)) << why;
    auto admin = db_.Connect();
    TDbError error;
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'WL', 'Y', 'QV_DATA1');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'TA', 'Y', 'QV_DATA1');",
        error))
        << error.Message;
    RegisterDbServer();
    RegisterLOGServer();
    root_ = db_.folder();
    // STN2.X is in the setup but not in the database: the SQL store fails
    // it into its backup log, and runs of such failures make the worker
    // reconnect its options.
    const std::string setup =
        "[DataServer]\nOptionList = LOG1,SQL1\nPrimaryName = " + db_.alias() +
        "\n[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog\n"
        "LogFolder = " +
        root_ +
        "/log1/\n"
        "[StorageOption SQL1]\nEnabled = TRUE\nStoreType = 2\nDatabaseName = " +
        db_.alias() + "\nLogFolder = " + root_ +
        "/backup/\n"
        "[Sensor STN1:WL]\nEnable = TRUE\n[Sensor STN1:TA]\nEnable = TRUE\n"
        "[Sensor STN2:X]\nEnable = TRUE\n";
    ASSERT_TRUE(setup_.Parse(setup, why)) << why;

    auto process_events = [this] {
      RunPosted();
      return true;
    };
    TPipelineHost pipeline_host;
    pipeline_host.StatusLine = [this](std::string_view text, TMessageLevel level) {
      view_.AddStatusLine(text, level);
    };
    pipeline_host.ProcessPendingEvents = process_events;
    pipeline_host.RequestDrain = [](std::chrono::milliseconds) { return true; };
    pipeline_ = std::make_unique<TStoragePipeline>(std::move(pipeline_host));
    TMainControlHost host;
    host.Bus = &bus_;
    host.Services = {PosixEnv(), &db_.provider()};
    host.View = &view_;
    host.Pipeline = pipeline_.get();
    host.Status = pipeline_.get();
    host.ReconnectTimer = &timer_;
    host.ProcessPendingEvents = process_events;
    host.PostToMain = [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(posted_mutex_);
      posted_.push_back(std::move(call));
    };
    control_ = std::make_unique<TMainControl>(std::move(host));
    drainer_.Start(pipeline_->Output());
  }

  void TearDown() override {
    // The worker may wait for a drain until it has ended.
    if (control_) control_->Shutdown();
    drainer_.Stop();
    control_.reset();
    pipeline_.reset();
  }

  void RunPosted() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(posted_mutex_);
      calls.swap(posted_);
    }
    for (auto& call : calls) call();
  }

  int MessagesContaining(const std::string& part) { return drainer_.CountContaining(part); }

  // One reading of station STN1 (two values) with value `n`, or of STN2.X.
  void Intake(int n, bool unknown_sensor) {
    const TimeValue t = EncodeTimeValue(2004, 1, 1, 0, 0, 0) + n * 60;
    const std::string text = unknown_sensor ? FormatText("%j,STN2.X,%i", t, n)
                                            : FormatText("%j,STN1.WL,%i,STN1.TA,%i", t, n, n);
    pipeline_->IntakeReading(std::string(kSourceIds[0].Id), "$GOESTIMED", text);
    sent_.push_back(n);
  }

  // Pumps the main thread's events for `duration`.
  void Pump(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      RunPosted();
      std::this_thread::sleep_for(2ms);
    }
  }

  TestDatabase db_;
  std::string root_;
  TInProcessSetup setup_;
  TSetupOnlyBus bus_{setup_};
  TCountingView view_;
  TStoppedTimer timer_;
  std::unique_ptr<TStoragePipeline> pipeline_;
  std::unique_ptr<TMainControl> control_;
  std::vector<int> sent_;  // values sent; STN1 readings carry theirs twice

  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;  // guarded by posted_mutex_
  TOutputDrainer drainer_;
};

TEST_F(RefreshUnderLoad, EveryReadingReachesItsStoreOrItsBackupLog) {
  ASSERT_TRUE(control_->RefreshParameters());
  int n = 0;
  int refreshes = 0;
  for (int round = 1; round <= 60; ++round) {
    // A run of failures in the primary SQL store starts a reconnect of the
    // options by the worker; the refreshes below cut into some of them.
    for (int i = 0; i < 40; ++i) Intake(n++, false);
    for (int i = 0; i < 6 && round % 4 == 0; ++i) Intake(n++, true);
    Pump(5ms);
    if (round % 20 == 0) {
      // A while without refreshes: the worker's reconnect runs to its end.
      for (int i = 0; i < 30; ++i) {
        Intake(n++, false);
        Pump(100ms);
      }
    } else {
      EXPECT_TRUE(control_->RefreshParameters()) << "refresh " << refreshes;
      ++refreshes;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (pipeline_->Input().HasItems() && std::chrono::steady_clock::now() < deadline) {
    Pump(10ms);
  }
  Pump(100ms);
  control_->Shutdown();
  ASSERT_FALSE(pipeline_->Input().HasItems());
  EXPECT_GT(MessagesContaining("Connected to database"), 0) << "the worker never reconnected";

  const std::set<int> logged = LoggedValues(root_ + "/log1");
  const std::set<int> in_database = StoredDataValues(db_);
  const std::set<int> backed_up = LoggedValues(root_ + "/backup");
  int missing_from_log = 0;
  int missing_from_sql = 0;
  for (int value : sent_) {
    if (logged.count(value) == 0) ++missing_from_log;
    if (in_database.count(value) == 0 && backed_up.count(value) == 0) ++missing_from_sql;
  }
  EXPECT_EQ(missing_from_log, 0) << "of " << sent_.size() << " readings";
  EXPECT_EQ(missing_from_sql, 0) << "of " << sent_.size() << " readings";
  EXPECT_FALSE(backed_up.empty());
}

}  // namespace
}  // namespace qv
