// The parameter refresh when things are not as they should be: a database
// that is down at start-up, a setup application that is away or is not the
// program it should be, readings that arrive during a refresh, a shutdown
// during a refresh and a shutdown with a backlog. The main control runs with
// its worker over a real log file store and a real database store; the
// setup application is served in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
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

namespace qv {
namespace {

using namespace std::chrono_literals;

class RefreshFaults : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    auto admin = db_.Connect();
    TDbError error;
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'WL', 'Y', 'QV_DATA1');",
        error))
        << error.Message;
    RegisterDbServer();
    RegisterLOGServer();
    root_ = db_.folder();
    const std::string setup =
        "[DataServer]\nOptionList = LOG1,SQL1\nPrimaryName = " + db_.alias() +
        "\n[StorageOption LOG1]\nEnabled = TRUE\nStoreType = 3\nDatabaseName = QVLog\n"
        "LogFolder = " +
        root_ +
        "/log1/\n"
        "[StorageOption SQL1]\nEnabled = TRUE\nStoreType = 2\nDatabaseName = " +
        db_.alias() + "\nLogFolder = " + root_ +
        "/backup/\n"
        "[Sensor STN1:WL]\nEnable = TRUE\n";
    ASSERT_TRUE(setup_.Parse(setup, why)) << why;
    setup_.SetValue("SetupLoad", "OK");

    TPipelineHost pipeline_host;
    pipeline_host.StatusLine = [this](std::string_view text, TMessageLevel level) {
      view_.AddStatusLine(text, level);
    };
    pipeline_host.ProcessPendingEvents = [this] { return ProcessEvents(); };
    pipeline_host.RequestDrain = [](std::chrono::milliseconds) { return true; };
    pipeline_ = std::make_unique<TStoragePipeline>(std::move(pipeline_host));
    TMainControlHost host;
    host.Bus = &bus_;
    host.Services = {PosixEnv(), &db_.provider()};
    host.View = &view_;
    host.Pipeline = pipeline_.get();
    host.Status = pipeline_.get();
    host.ReconnectTimer = &timer_;
    host.ProcessPendingEvents = [this] { return ProcessEvents(); };
    host.PostToMain = [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(posted_mutex_);
      posted_.push_back(std::move(call));
    };
    control_ = std::make_unique<TMainControl>(std::move(host));
    drainer_.Start(pipeline_->Output());
  }

  void TearDown() override {
    if (control_) control_->Shutdown();
    drainer_.Stop();
    control_.reset();
    pipeline_.reset();
  }

  bool ProcessEvents() {
    RunPosted();
    if (on_events) on_events();
    return !control_->ShuttingDown();
  }

  // The database cannot be reached: its alias leads nowhere.
  void BlockDatabase() {
    std::ofstream file(root_ + "/aliases.conf");
    file << "[" << db_.alias() << "]\n";
    if (GetParam() == TestEngine::kSqlite) {
      std::filesystem::create_directories(root_ + "/not-a-file");
      file << "engine = sqlite\npath = " << root_ << "/not-a-file\n";
    } else {
      file << "engine = postgresql\nconnection = host=/nonexistent-qv-socket port=1\n";
    }
  }
  void UnblockDatabase() {
    if (GetParam() == TestEngine::kSqlite) {
      std::ofstream file(root_ + "/aliases.conf");
      file << "[" << db_.alias() << "]\nengine = sqlite\npath = " << db_.sqlite_path() << "\n";
    } else {
      db_.ListAlias("");
    }
  }

  void RunPosted() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(posted_mutex_);
      calls.swap(posted_);
    }
    for (auto& call : calls) call();
  }

  bool WorkerSaid(const std::string& part) { return drainer_.CountContaining(part) > 0; }
  int ViewLinesContaining(const std::string& part) const {
    return static_cast<int>(std::count_if(view_.Lines.begin(), view_.Lines.end(), [&](auto& l) {
      return l.find(part) != std::string::npos;
    }));
  }

  // Reading `n`: STN1.WL with the value n.
  void Intake(int n) {
    const TimeValue t = EncodeTimeValue(2004, 1, 1, 0, 0, 0) + n * 60;
    pipeline_->IntakeReading(std::string(kSourceIds[0].Id), "$GOESTIMED",
                             FormatText("%j,STN1.WL,%i", t, n));
  }

  template <typename Pred>
  bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < until) {
      RunPosted();
      std::this_thread::sleep_for(5ms);
    }
    return pred();
  }
  bool QueueEmpties() {
    return PumpUntil([&] { return !pipeline_->Input().HasItems(); }) &&
           PumpUntil([] { return false; }, 100ms) == false;
  }

  static bool HasAll(const std::set<int>& values, int from, int to) {
    for (int i = from; i < to; ++i) {
      if (!values.count(i)) return false;
    }
    return true;
  }

  TestDatabase db_;
  std::string root_;
  TInProcessSetup setup_;
  TSetupOnlyBus bus_{setup_};
  TCountingView view_;
  TStoppedTimer timer_;
  std::function<void()> on_events;
  std::unique_ptr<TStoragePipeline> pipeline_;
  std::unique_ptr<TMainControl> control_;

  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;  // guarded by posted_mutex_
  TOutputDrainer drainer_;
};

// A database down at start-up is an outage like one in mid-run: the worker
// starts, the log option stores every reading, the database option backs
// them up, and the worker's reconnect brings the database in once it is
// reachable.
TEST_P(RefreshFaults, ADatabaseDownAtStartUpIsAnOutageNotALoss) {
  BlockDatabase();
  EXPECT_TRUE(control_->RefreshParameters());
  EXPECT_TRUE(pipeline_->WorkerRunning());
  EXPECT_GT(ViewLinesContaining("Error 504"), 0) << "the failed connect is reported";
  for (int i = 0; i < 20; ++i) Intake(i);
  ASSERT_TRUE(QueueEmpties());
  UnblockDatabase();
  ASSERT_TRUE(PumpUntil([&] { return WorkerSaid("Connected to database ODBC"); }, 30s))
      << "the worker never reconnected the database";
  for (int i = 20; i < 30; ++i) Intake(i);
  ASSERT_TRUE(QueueEmpties());
  control_->Shutdown();
  EXPECT_TRUE(HasAll(LoggedValues(root_ + "/log1"), 0, 30));
  EXPECT_TRUE(HasAll(LoggedValues(root_ + "/backup"), 0, 20));
  EXPECT_TRUE(HasAll(StoredDataValues(db_), 20, 30));
}

// The setup application away at start-up: the refresh is tried again on
// each reconnect tick, the failure is said once and the recovery once.
TEST_P(RefreshFaults, ARefreshFailedOnTheSetupApplicationIsRetriedOnTheTick) {
  bus_.SetupRunning = false;
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_TRUE(control_->RefreshRetryDue());
  EXPECT_EQ(ViewLinesContaining("Error 4: "), 1);
  EXPECT_EQ(ViewLinesContaining("(QV Setup is not running and did not start)"), 1);
  control_->ReconnectTimerTick();
  control_->ReconnectTimerTick();
  EXPECT_FALSE(pipeline_->WorkerRunning());
  EXPECT_EQ(ViewLinesContaining("Error 4: "), 1) << "the retries repeat the failure";
  EXPECT_EQ(ViewLinesContaining("tried again every 10 seconds"), 1);
  bus_.SetupRunning = true;
  control_->ReconnectTimerTick();
  EXPECT_TRUE(pipeline_->WorkerRunning());
  EXPECT_FALSE(control_->RefreshRetryDue());
  EXPECT_EQ(ViewLinesContaining("The parameter refresh succeeded after 3 failed attempts"), 1);
  Intake(1);
  ASSERT_TRUE(QueueEmpties());
  EXPECT_TRUE(HasAll(LoggedValues(root_ + "/log1"), 1, 2));
}

// A program that answers on the setup application's name but is not it:
// the message keeps its usual words and gains the reason.
TEST_P(RefreshFaults, AWrongSetupApplicationIsReportedWithTheReason) {
  bus_.ConnectError = "No such interface supported: not the program it should be";
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_EQ(ViewLinesContaining(
                "Error 4: An instance of the \"QVSetup.Applications\" OLE Automation class could "
                "not be created.  Is QV Setup running? (No such interface supported: not the "
                "program it should be)"),
            1);
  EXPECT_TRUE(control_->RefreshRetryDue());
}

// Readings that arrive while a refresh waits for the setup application are
// queued and stored by the next worker, with those queued before it.
TEST_P(RefreshFaults, TheQueueSurvivesARefresh) {
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_->Shared().PauseStore = true;
  for (int i = 0; i < 50; ++i) Intake(i);
  setup_.SetValue("SetupLoad", "LOADING");
  int n = 50;
  on_events = [&] {
    if (n < 60) Intake(n++);
    if (n == 60) setup_.SetValue("SetupLoad", "OK");
  };
  ASSERT_TRUE(control_->RefreshParameters());
  on_events = nullptr;
  pipeline_->Shared().PauseStore = false;
  ASSERT_TRUE(QueueEmpties());
  control_->Shutdown();
  EXPECT_TRUE(HasAll(LoggedValues(root_ + "/log1"), 0, 60));
  EXPECT_FALSE(WorkerSaid("unprocessed")) << "a refresh loses nothing";
}

// A shutdown (a termination signal) handled while the refresh waits for
// "SetupLoad" aborts the refresh: no worker is started behind it.
TEST_P(RefreshFaults, AShutdownDuringARefreshAbortsIt) {
  setup_.SetValue("SetupLoad", "LOADING");
  int passes = 0;
  on_events = [&] {
    if (++passes == 3) {
      control_->Shutdown();
      setup_.SetValue("SetupLoad", "OK");
    }
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(pipeline_->WorkerRunning());
  on_events = nullptr;
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_FALSE(pipeline_->WorkerRunning());
}

// A shutdown stores the backlog before the worker stops, and says so.
TEST_P(RefreshFaults, AShutdownStoresTheBacklogFirst) {
  // The drain does not depend on the engine; SQLite stores fast enough for
  // the backlog to fit the default drain time on a busy machine.
  if (GetParam() != TestEngine::kSqlite) GTEST_SKIP() << "one engine is enough";
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_->Shared().PauseStore = true;
  for (int i = 0; i < 500; ++i) Intake(i);
  pipeline_->Shared().PauseStore = false;
  control_->Shutdown();
  EXPECT_FALSE(pipeline_->Input().HasItems());
  // The worker may store a few of the 500 before the stop counts the queue.
  EXPECT_EQ(
      ViewLinesContaining(" queued readings before the storage thread stops (at most 10 s)..."), 1);
  EXPECT_TRUE(HasAll(LoggedValues(root_ + "/log1"), 0, 500));
  PumpUntil([] { return false; }, 50ms);
  EXPECT_FALSE(WorkerSaid("unprocessed"));
}

// A stop that comes while a reading waits in a full queue: records held for
// the queue are counted with the queued ones, and the waiting reading is
// reported as not stored instead of vanishing.
TEST_P(RefreshFaults, AStopWithAFullQueueCountsAndReportsEveryReading) {
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_->Shared().PauseStore = true;
  for (int i = 0; i < TInputStationSensorBuffer::kCapacity; ++i) Intake(i);
  ASSERT_EQ(pipeline_->Input().Count(), TInputStationSensorBuffer::kCapacity);
  int passes = 0;
  on_events = [&] {
    ++passes;
    if (passes == 1) Intake(100001);  // arrives meanwhile: held
    if (passes == 2) control_->Shutdown();
  };
  Intake(100000);
  on_events = nullptr;
  const TimeValue t = EncodeTimeValue(2004, 1, 1, 0, 0, 0) + 100000 * 60;
  EXPECT_EQ(ViewLinesContaining(
                FormatText("Error 637: Shutting down; reading not stored: %j,STN1.WL,100000", t)),
            1);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return WorkerSaid(
            FormatText("Data storage thread stopped with %i unprocessed records not stored.",
                       TInputStationSensorBuffer::kCapacity + 1));
      },
      5s));
}

INSTANTIATE_TEST_SUITE_P(Engines, RefreshFaults,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
