#include "intake/work_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "env/testing/faulty_env.h"
#include "intake/storage_pipeline.h"
#include "intake/testing/output_drainer.h"
#include "platform/env/posix_env.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// A storage option that records each call it gets ("data STN1.WL=1.5").
// Data-value stores fail while `fail_data` is set.
class RecordingStore : public TGenServer {
 public:
  explicit RecordingStore(const std::string& name) : TGenServer(Setup(name), nullptr) {}

  static TRuraDodudGroupSetup Setup(const std::string& name) {
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.DatabaseName = name;
    return setup;
  }

  bool IsConnected() override { return true; }
  bool Connect(const std::string&, std::string& ErrorText) override {
    ErrorText = connect_error;
    return Record("connect");
  }
  bool Disconnect() override { return Record("disconnect"); }
  bool CheckConnection(std::string& ErrorText) override {
    if (!healthy) ErrorText = "unhealthy";
    return healthy;
  }
  bool PurgeOldData(std::string&, std::string&) override {
    if (on_purge) on_purge();
    return Record("purge");
  }
  bool StoreDataValue(const std::string& Station, const std::string& Sensor, const std::string&,
                      const std::string&, const std::string& Value, bool IsText,
                      std::string& InfoText, std::string& ErrorText) override {
    Record("data " + Station + "." + Sensor + "=" + Value + (IsText ? " text" : ""));
    if (data_delay.count() > 0) std::this_thread::sleep_for(data_delay);
    if (fail_data)
      ErrorText = "Error 999: store failed";
    else
      InfoText = "stored";
    return !fail_data;
  }
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor, const std::string&,
                       const std::string&, const std::string& Value, bool, std::string&,
                       std::string&) override {
    return Record("alarm " + Station + "." + Sensor + "=" + Value);
  }
  bool StoreGoesQuality(const std::string& Station, const std::string&, const std::string&,
                        const std::string&, std::string&, std::string&) override {
    return Record("goesqc " + Station);
  }
  bool StoreRtuQuality(const std::string& Station, const std::string&, const std::string&,
                       const std::string&, std::string&, std::string&) override {
    return Record("rtuqc " + Station);
  }
  bool StoreGoesBattery(const std::string& Station, const std::string&, const std::string&,
                        const std::string&, std::string&, std::string&) override {
    return Record("goesbat " + Station);
  }
  bool StoreRtuBattery(const std::string& Station, const std::string&, const std::string&,
                       const std::string&, std::string&, std::string&) override {
    return Record("rtubat " + Station);
  }
  bool UpdateLastUpdate(const std::string& Station, TimeValue, std::string&,
                        std::string&) override {
    return Record("lastupdate " + Station);
  }
  bool UpdateLastPoll(const std::string& Station, TimeValue, std::string&, std::string&) override {
    return Record("lastpoll " + Station);
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int Count(const std::string& prefix) {
    const auto calls = Calls();
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  std::function<void()> on_purge;
  // How long each data-value store takes (set before the worker starts).
  std::chrono::milliseconds data_delay{0};
  std::atomic<bool> fail_data{false};
  std::atomic<bool> healthy{true};
  // What a connect that succeeds reports besides (set before the worker
  // starts).
  std::string connect_error;

 private:
  bool Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    return true;
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class RecordingHost : public IWorkerHost {
 public:
  void PauseStoreChanged(bool paused) override {
    std::lock_guard<std::mutex> lock(mutex);
    pause_changes.push_back(paused);
  }
  std::vector<bool> PauseChanges() {
    std::lock_guard<std::mutex> lock(mutex);
    return pause_changes;
  }
  void ConnectSiblings() override {
    if (on_connect_siblings) on_connect_siblings();
    ++sibling_connects;
  }
  std::function<void()> on_connect_siblings;
  std::string AppName() const override { return "qvruradodud"; }
  std::mutex mutex;
  std::vector<bool> pause_changes;  // protected by mutex
  std::atomic<int> sibling_connects{0};
};

class WorkThreadTest : public ::testing::Test {
 protected:
  WorkThreadTest() {
    drainer_.Start(pipeline_.Output());
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup = RecordingStore::Setup("MAIN");
    auto store = std::make_unique<RecordingStore>("MAIN");
    store_ = store.get();
    item->Store = std::move(store);
    groups_.Add(std::move(item));
    groups_.PrimaryName = "MAIN";
    lookup_ = std::make_shared<TMemorySetupLookup>();
    context_.Groups = &groups_;
    context_.Host = &host_;
    context_.Clock = &clock_;
    context_.Lookup = lookup_;
    context_.GoesQualityLogEnabled = true;
    context_.RtuQualityLogEnabled = true;
    context_.ReconnectPause = 10ms;
  }
  ~WorkThreadTest() override {
    pipeline_.StopWorker();
    drainer_.Stop();
  }

  void StartWorker() { pipeline_.StartWorker(context_); }
  void Push(TRecordSource source, TRecordKind kind, const std::string& station = "STN1",
            const std::string& sensor = "WL", const std::string& value = "1.5") {
    input_.Push(std::make_unique<TInputSensorItem>(station, value, kind, source, 86400 * 7000,
                                                   "$GOESTIMED", sensor));
    event_.SignalDataAvailable();
  }
  // Queues a sentinel alarm record behind everything queued so far and
  // waits until the worker has stored it: every earlier record is then done.
  void WaitIdle() {
    const int before = store_->Count("alarm SENTINEL");
    Push(rsAlarm, rkData, "SENTINEL");
    ASSERT_TRUE(WaitFor([&] { return store_->Count("alarm SENTINEL") > before; }));
  }
  // The calls recorded, less the sentinels and the daily purge.
  std::vector<std::string> CallsOfInterest() {
    std::vector<std::string> calls = store_->Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) {
                                 return c == "purge" || c.rfind("alarm SENTINEL", 0) == 0;
                               }),
                calls.end());
    return calls;
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    for (int i = 0; i < 1000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return pred();
  }
  std::vector<std::string> Messages() { return drainer_.Messages(); }
  bool HasMessage(const std::string& text) {
    const auto all = Messages();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  TOutputDrainer drainer_;
  TStoragePipeline pipeline_{TPipelineHost{{}, nullptr, drainer_.RequestDrain()}};
  TDataAvailableEvent& event_ = pipeline_.DataAvailable();
  TInputStationSensorBuffer& input_ = pipeline_.Input();
  TRuraDodudGroups groups_;
  RecordingStore* store_ = nullptr;
  std::shared_ptr<TMemorySetupLookup> lookup_;
  TWorkerShared& shared_ = pipeline_.Shared();
  RecordingHost host_;
  // The real clock until a test sets one.
  TFaultyEnv clock_{PosixEnv()};
  // The storage side of the worker's context; the pipeline adds its own.
  TWorkerContext context_;
};

TEST_F(WorkThreadTest, DispatchBySourceAndKind) {
  struct Case {
    TRecordSource source;
    TRecordKind kind;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> data = {"data STN1.WL=1.5", "lastpoll STN1", "lastupdate STN1"};
  const std::vector<std::string> alarm = {"alarm STN1.WL=1.5"};
  const Case cases[] = {
      {rsRtu, rkData, data},
      {rsMBRtu, rkQuality, {"rtuqc STN1"}},
      {rsRtu, rkAlarm, alarm},
      {rsRtu, rkLastUpdate, {"lastupdate STN1"}},
      {rsMBRtu, rkBattery, {"rtubat STN1"}},
      {rsRtu, rkLastPoll, {"lastpoll STN1"}},
      {rsDecode, rkData, data},
      {rsDecode, rkQuality, {"goesqc STN1"}},
      {rsDecode, rkAlarm, {}},
      {rsDecode, rkLastUpdate, {}},
      {rsDecode, rkBattery, {"goesbat STN1"}},
      {rsDecode, rkLastPoll, {}},
      {rsCalc, rkQuality, data},
      {rsCalc, rkLastPoll, data},
      {rsAlarm, rkData, alarm},
      {rsAlarm, rkBattery, alarm},
  };
  StartWorker();
  for (const Case& c : cases) {
    store_->ClearCalls();
    Push(c.source, c.kind);
    WaitIdle();
    EXPECT_EQ(CallsOfInterest(), c.calls) << SourceName(c.source) << " / " << KindName(c.kind);
  }
}

TEST_F(WorkThreadTest, QualityRecordsNeedTheirQualityLog) {
  context_.RtuQualityLogEnabled = false;
  StartWorker();
  Push(rsRtu, rkQuality);
  Push(rsRtu, rkBattery);
  Push(rsDecode, rkQuality);
  WaitIdle();
  EXPECT_EQ(store_->Count("rtu"), 0);
  EXPECT_EQ(store_->Count("goesqc"), 1);
}

TEST_F(WorkThreadTest, IsTextFlagComesFromTheSetup) {
  lookup_->SetSensor("STN1", "NOTE", "IsText", "Yes");
  StartWorker();
  Push(rsRtu, rkData, "STN1", "NOTE", "gate open");
  Push(rsRtu, rkData, "STN1", "WL", "2");
  WaitIdle();
  EXPECT_EQ(store_->Count("data STN1.NOTE=gate open text"), 1);
  EXPECT_EQ(store_->Count("data STN1.WL=2"), 1);
}

TEST_F(WorkThreadTest, FailuresCountFromTheSecondAndReconnect) {
  store_->fail_data = true;
  shared_.PauseStore = true;  // queue all five before the worker sees them
  StartWorker();
  for (int i = 0; i < 5; ++i) Push(rsRtu, rkData);
  shared_.PauseStore = false;
  // Five failures in a row bring the counter to 4; the idle pass then
  // pauses, reconnects every option and resets the counter.
  ASSERT_TRUE(WaitFor([&] { return host_.sibling_connects.load() == 1; }));
  EXPECT_EQ(store_->Count("disconnect"), 1);
  EXPECT_EQ(store_->Count("connect"), 1);
  EXPECT_EQ(shared_.StoreFailureCount.load(), 0);
  EXPECT_TRUE(shared_.LastStoreOK.load());
  ASSERT_TRUE(WaitFor([&] { return host_.PauseChanges().size() == 2; }));
  EXPECT_FALSE(shared_.PauseStore.load());
  EXPECT_EQ(host_.PauseChanges(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(HasMessage("Error 999: store failed"));
}

TEST_F(WorkThreadTest, ASuccessResetsTheFailureCount) {
  store_->fail_data = true;
  StartWorker();
  for (int i = 0; i < 3; ++i) Push(rsRtu, rkData);
  WaitIdle();
  EXPECT_EQ(shared_.StoreFailureCount.load(), 2);
  store_->fail_data = false;
  Push(rsRtu, rkData);
  WaitIdle();
  EXPECT_EQ(shared_.StoreFailureCount.load(), 0);
  EXPECT_EQ(host_.sibling_connects.load(), 0);
}

TEST_F(WorkThreadTest, FailedHealthCheckReconnects) {
  store_->healthy = false;
  StartWorker();
  event_.SignalDataAvailable();
  ASSERT_TRUE(WaitFor([&] { return store_->Count("connect") >= 1; }));
  EXPECT_TRUE(HasMessage("unhealthy"));
}

// What an option skipped at a reconnect that succeeded (a damaged file)
// reaches the status log as an error.
TEST_F(WorkThreadTest, AReconnectPostsWhatAConnectedOptionSkipped) {
  store_->healthy = false;
  store_->connect_error = "Error 604: Unable to read header from file DATA\\BAD.DAT";
  StartWorker();
  event_.SignalDataAvailable();
  ASSERT_TRUE(WaitFor([&] { return store_->Count("connect") >= 1; }));
  EXPECT_TRUE(WaitFor([&] { return HasMessage(store_->connect_error); }));
}

TEST_F(WorkThreadTest, DailyMaintenanceOncePerDay) {
  clock_.Clock = EncodeTimeValue(2003, 1, 2, 10, 0, 0);
  StartWorker();
  for (int i = 0; i < 3; ++i) {
    event_.SignalDataAvailable();
    std::this_thread::sleep_for(40ms);
  }
  EXPECT_TRUE(WaitFor([&] { return store_->Count("purge") == 1; }));
  clock_.Clock = EncodeTimeValue(2003, 1, 3, 0, 0, 1);
  for (int i = 0; i < 3; ++i) {
    event_.SignalDataAvailable();
    std::this_thread::sleep_for(40ms);
  }
  EXPECT_TRUE(WaitFor([&] { return store_->Count("purge") == 2; }));
  EXPECT_EQ(pipeline_.Worker()->LastMaintenanceDay(), EncodeDayNumber(2003, 1, 3));
  pipeline_.StopWorker();
}

TEST_F(WorkThreadTest, PausedRecordsStayQueuedAndKeepTheirOrder) {
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 50; ++i)
    Push(rsCalc, rkData, "STN" + std::to_string(i % 3), "WL", std::to_string(i));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(store_->Count("data"), 0);
  EXPECT_EQ(input_.Count(), 50);
  shared_.PauseStore = false;
  ASSERT_TRUE(WaitFor([&] { return store_->Count("data") == 50; }));
  std::vector<std::string> stored;
  for (const std::string& call : store_->Calls()) {
    if (call.rfind("data ", 0) == 0) stored.push_back(call);
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(stored[static_cast<size_t>(i)],
              "data STN" + std::to_string(i % 3) + ".WL=" + std::to_string(i));
  }
}

TEST_F(WorkThreadTest, StopLeavesQueuedRecordsAndSaysHowMany) {
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 100; ++i) Push(rsRtu, rkData);
  std::this_thread::sleep_for(50ms);
  // A shutdown's stop with storage paused: nothing is drained.
  pipeline_.StopDraining(10s);
  EXPECT_EQ(store_->Count("data"), 0);
  EXPECT_EQ(input_.Count(), 100);
  ASSERT_TRUE(WaitFor([&] {
    return HasMessage("Data storage thread stopped with 100 unprocessed records not stored.");
  }));
  EXPECT_TRUE(HasMessage("Data storage thread stopping... All unprocessed messages will be lost."));
}

// A refresh's stop keeps the queued records for the next worker and says
// nothing of losing them.
TEST_F(WorkThreadTest, ARefreshStopKeepsTheQueueWithoutSayingItIsLost) {
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 100; ++i) Push(rsRtu, rkData);
  std::this_thread::sleep_for(50ms);
  pipeline_.StopWorker();
  EXPECT_EQ(input_.Count(), 100);
  shared_.PauseStore = false;
  StartWorker();
  WaitIdle();
  EXPECT_EQ(store_->Count("data"), 100);
  for (const std::string& m : Messages()) {
    EXPECT_EQ(m.find("unprocessed"), std::string::npos) << m;
  }
}

// A shutdown stores the backlog first, for a bounded time.
TEST_F(WorkThreadTest, AShutdownStopDrainsTheQueueFirst) {
  store_->data_delay = 2ms;
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 150; ++i) Push(rsCalc, rkData, "STN1", "WL", std::to_string(i));
  shared_.PauseStore = false;
  pipeline_.StopDraining(10s);
  EXPECT_EQ(store_->Count("data"), 150);
  EXPECT_EQ(input_.Count(), 0);
  std::this_thread::sleep_for(20ms);
  for (const std::string& m : Messages()) {
    EXPECT_EQ(m.find("unprocessed"), std::string::npos) << m;
  }
}

TEST_F(WorkThreadTest, AShutdownDrainEndsWhenItsTimeIsUpAndCountsWhatIsLeft) {
  store_->data_delay = 5ms;
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 400; ++i) Push(rsCalc, rkData);
  shared_.PauseStore = false;
  const auto start = std::chrono::steady_clock::now();
  pipeline_.StopDraining(200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  const int left = input_.Count();
  EXPECT_GT(left, 0);
  EXPECT_GT(store_->Count("data"), 0);
  ASSERT_TRUE(WaitFor([&] {
    return HasMessage(
        FormatText("Data storage thread stopped with %i unprocessed records not stored.", left));
  }));
}

// The window closing suppresses every further wake-up: a stop must still
// end the worker (it looks at its stop flag after timed-out waits too).
TEST_F(WorkThreadTest, StopEndsTheWorkerWhenWakeUpsAreSuppressed) {
  StartWorker();
  std::this_thread::sleep_for(30ms);
  event_.SetClosing(true);
  auto stopped = std::async(std::launch::async, [this] { pipeline_.StopWorker(); });
  const bool ended = stopped.wait_for(5s) == std::future_status::ready;
  if (!ended) {
    // Let the stuck worker go so that the suite can end.
    event_.SetClosing(false);
    while (stopped.wait_for(10ms) != std::future_status::ready) event_.SignalDataAvailable();
  }
  EXPECT_TRUE(ended) << "the stop did not end the worker";
}

TEST_F(WorkThreadTest, DetailLevelsDecideInformationalLines) {
  shared_.DetailLevel = kDetailHigh;
  StartWorker();
  Push(rsRtu, rkData);
  WaitIdle();
  pipeline_.StopWorker();
  ASSERT_TRUE(WaitFor([&] { return HasMessage("Data storage thread stopped."); }));
  EXPECT_TRUE(HasMessage("Data storage thread started."));
  EXPECT_TRUE(HasMessage(
      FormatText("Pop from input data buffer:   %p:  %j - QV Rtu Data ", "STN1", 86400 * 7000)));
  EXPECT_TRUE(HasMessage(
      FormatText("Start to update data value: \"STN1.WL\" for %j is \"1.5\"", 86400 * 7000)));
  EXPECT_TRUE(HasMessage("stored"));
}

TEST_F(WorkThreadTest, LowDetailShowsOnlyErrors) {
  shared_.DetailLevel = kDetailLow;
  store_->fail_data = true;
  StartWorker();
  Push(rsRtu, rkData);
  WaitIdle();
  pipeline_.StopWorker();
  ASSERT_TRUE(WaitFor([&] { return !Messages().empty(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error 999: store failed"});
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(WorkThreadTest, ImportedRecordsCanLeaveLastUpdateAlone) {
  StartWorker();
  input_.Push(std::make_unique<TInputSensorItem>("STN9", "4", rkData, rsRtu, 86400 * 7000,
                                                 "$TIMETAG", "WL", /*skip_last_update=*/true));
  WaitIdle();
  EXPECT_EQ(CallsOfInterest(), (std::vector<std::string>{"data STN9.WL=4", "lastpoll STN9"}));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(WorkThreadTest, FailuresUnderSteadyLoadReconnectWithoutWaitingForAnEmptyQueue) {
  store_->fail_data = true;
  std::atomic<int> queued_at_reconnect{-1};
  host_.on_connect_siblings = [&] {
    if (queued_at_reconnect < 0) queued_at_reconnect = input_.Count();
  };
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 600; ++i) Push(rsRtu, rkData);
  shared_.PauseStore = false;
  ASSERT_TRUE(WaitFor([&] { return host_.sibling_connects.load() >= 1; }));
  EXPECT_GT(queued_at_reconnect.load(), 500);
}

// Each reconnect pauses storage; while a database stays away under a steady
// stream, the records between two reconnects go to the backup log without
// a pause after every batch. Here the pause outlasts the second between two
// busy idle passes, as the real 2 s pause does.
TEST_F(WorkThreadTest, FailuresUnderSteadyLoadSpaceTheReconnects) {
  store_->fail_data = true;
  context_.ReconnectPause = 1200ms;
  context_.BatchLimit = 500;
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 3000; ++i) Push(rsRtu, rkData);
  shared_.PauseStore = false;
  // Every batch followed by a pause would take some 7 s.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (store_->Count("data") < 3000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(store_->Count("data"), 3000);
  // The reconnects made while records were still queued.
  const std::vector<std::string> calls = store_->Calls();
  const auto last_data = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) {
                           return c.rfind("data", 0) == 0;
                         }).base();
  EXPECT_EQ(std::count(calls.begin(), last_data, "disconnect"), 1);
  pipeline_.StopWorker();
}

TEST_F(WorkThreadTest, ANewDayRunsMaintenanceEvenIfTheQueueNeverEmpties) {
  clock_.Clock = EncodeTimeValue(2003, 1, 2, 23, 0, 0);
  std::atomic<int> queued_at_purge{-1};
  StartWorker();
  event_.SignalDataAvailable();
  ASSERT_TRUE(WaitFor([&] { return store_->Count("purge") == 1; }));
  store_->on_purge = [&] { queued_at_purge = input_.Count(); };
  shared_.PauseStore = true;
  for (int i = 0; i < 3000; ++i) Push(rsCalc, rkData);
  clock_.Clock = EncodeTimeValue(2003, 1, 3, 0, 0, 5);
  shared_.PauseStore = false;
  ASSERT_TRUE(WaitFor([&] { return store_->Count("purge") == 2; }));
  EXPECT_GT(queued_at_purge.load(), 2000);
  pipeline_.StopWorker();
}

// A store whose backup log holds readings: counts the replays asked of it.
class ReplayingStore : public RecordingStore {
 public:
  ReplayingStore() : RecordingStore("SECOND") {}
  size_t ReplayBackupLog(size_t Budget, std::string& InfoText, std::string&,
                         const std::function<bool()>&) override {
    budget = Budget;
    if (++replays > 3) return 0;  // three passes of work, then nothing left
    InfoText = "Backup log file \"b.log\" replayed: 3 readings came back, 0 stay in the backup log";
    return 3;
  }
  std::atomic<int> replays{0};
  std::atomic<size_t> budget{0};
};

// The idle pass of a worker whose options answer the health check writes
// the backup logs back, a bounded number of readings at a time, and says
// what came back; while the health check fails there is no replay.
TEST_F(WorkThreadTest, IdlePassesReplayBackupLogsOnlyWhileHealthy) {
  for (const bool healthy : {true, false}) {
    SCOPED_TRACE(healthy ? "healthy" : "unhealthy");
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup = RecordingStore::Setup("SECOND");
    auto store = std::make_unique<ReplayingStore>();
    ReplayingStore* second = store.get();
    item->Store = std::move(store);
    groups_.Clear();
    groups_.Add(std::move(item));
    auto main_item = std::make_unique<TRuraDodudGroupItem>();
    main_item->Setup = RecordingStore::Setup("MAIN");
    auto main_store = std::make_unique<RecordingStore>("MAIN");
    store_ = main_store.get();
    main_item->Store = std::move(main_store);
    groups_.Add(std::move(main_item));
    store_->healthy = healthy;
    StartWorker();
    event_.SignalDataAvailable();
    if (healthy) {
      // One wake-up: the passes follow one another while readings come back.
      ASSERT_TRUE(WaitFor([&] { return second->replays.load() >= 4; }));
      EXPECT_GT(second->budget.load(), 0u);
      EXPECT_LE(second->budget.load(), 1000u);
      ASSERT_TRUE(WaitFor([&] {
        return HasMessage(
            "Backup log file \"b.log\" replayed: 3 readings came back, 0 stay in the backup log");
      }));
    } else {
      // Each wake-up brings an idle pass: a health check and a reconnect.
      ASSERT_TRUE(WaitFor([&] {
        event_.SignalDataAvailable();
        return store_->Count("connect") >= 3;
      }));
      EXPECT_EQ(second->replays.load(), 0);
    }
    pipeline_.StopWorker();
  }
}

// A store whose backup log never runs out: notes how many live records
// waited at each replay.
class QueueWatchingReplayStore : public RecordingStore {
 public:
  explicit QueueWatchingReplayStore(const TInputStationSensorBuffer& input)
      : RecordingStore("SECOND"), input_(input) {}
  size_t ReplayBackupLog(size_t, std::string&, std::string&,
                         const std::function<bool()>&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_at_replay_.push_back(input_.Count());
    return 1;
  }
  std::vector<int> QueuedAtReplay() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_at_replay_;
  }

 private:
  const TInputStationSensorBuffer& input_;
  std::mutex mutex_;
  std::vector<int> queued_at_replay_;
};

// After an outage the live stream comes first: the busy idle passes of a
// long queue check the connections but leave the backup logs until few
// records wait, so a replay cannot fill the queue beside a steady stream.
TEST_F(WorkThreadTest, BackupReplayWaitsWhileTheQueueIsLong) {
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = RecordingStore::Setup("SECOND");
  auto store = std::make_unique<QueueWatchingReplayStore>(input_);
  QueueWatchingReplayStore* second = store.get();
  item->Store = std::move(store);
  groups_.Add(std::move(item));
  store_->data_delay = 1ms;
  context_.BatchLimit = 500;
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 0; i < 3000; ++i) Push(rsRtu, rkData);
  shared_.PauseStore = false;
  // Some 3 s of storing: busy idle passes come every second meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (store_->Count("data") < 3000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(store_->Count("data"), 3000);
  ASSERT_TRUE(WaitFor([&] { return !second->QueuedAtReplay().empty(); }));
  pipeline_.StopWorker();
  for (const int queued : second->QueuedAtReplay()) EXPECT_LT(queued, 1000);
}

// A backlog of a full queue leaves its memory with the allocator once it
// has drained; the worker then gives it back, once per backlog. Shorter
// queues are left alone.
TEST_F(WorkThreadTest, FreeMemoryGoesBackOnceAFullQueueHasDrained) {
  const struct {
    int records;
    int releases_after;
  } rounds[] = {
      {TInputStationSensorBuffer::kCapacity - 1, 0},
      {TInputStationSensorBuffer::kCapacity, 1},
      {100, 1},
  };
  StartWorker();
  for (const auto& round : rounds) {
    WaitIdle();
    // Paused, the worker leaves the records queued until all are in.
    shared_.PauseStore = true;
    for (int i = 0; i < round.records; ++i) Push(rsRtu, rkData);
    EXPECT_EQ(input_.Count(), round.records);
    shared_.PauseStore = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (input_.HasItems() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    WaitIdle();
    EXPECT_EQ(clock_.MemoryReleases.load(), round.releases_after) << round.records << " records";
  }
}

// A store on a locked database: every batch rolls back, and each data
// value stored one by one afterwards waits a second for the lock, unless the
// store's waits were given up.
class LockedStore : public RecordingStore {
 public:
  LockedStore() : RecordingStore("MAIN") {}
  void BeginBatch() override { in_batch_ = true; }
  bool EndBatch() override {
    in_batch_ = false;
    return false;
  }
  void AbandonWaits() override { abandoned = true; }
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override {
    for (int step = 0; !in_batch_ && step < 100 && !abandoned; ++step) {
      std::this_thread::sleep_for(10ms);
    }
    return RecordingStore::StoreDataValue(Station, Sensor, DataType, TimeTag, Value, IsText,
                                          InfoText, ErrorText);
  }
  std::atomic<bool> abandoned{false};

 private:
  bool in_batch_ = false;  // worker thread only
};

// The highest sequence the worker reported finished.
class CheckpointRecorder : public IBatchCheckpoint {
 public:
  void BatchStored(uint64_t last_sequence) override { last = std::max(last.load(), last_sequence); }
  std::atomic<uint64_t> last{0};
};

// A shutdown whose drain time runs out while a rolled-back batch is stored
// again record by record on a locked database: the options give up their
// waits, the retry ends between two records, and the records not retried
// count as left and stay behind the checkpoint.
TEST_F(WorkThreadTest, AShutdownEndingInABatchRetryLeavesTheRestCounted) {
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = RecordingStore::Setup("MAIN");
  auto store = std::make_unique<LockedStore>();
  LockedStore* locked = store.get();
  store_ = locked;
  item->Store = std::move(store);
  groups_.Clear();
  groups_.Add(std::move(item));
  CheckpointRecorder checkpoint;
  context_.Checkpoint = &checkpoint;
  context_.BatchLimit = 50;
  constexpr int kQueued = 120;
  shared_.PauseStore = true;
  StartWorker();
  for (int i = 1; i <= kQueued; ++i) {
    auto record = std::make_unique<TInputSensorItem>("STN1", std::to_string(i), rkData, rsCalc,
                                                     86400 * 7000 + i, "$GOESTIMED", "WL");
    record->JournalSequence = static_cast<uint64_t>(i);
    input_.Push(std::move(record));
  }
  shared_.PauseStore = false;
  event_.SignalDataAvailable();
  ASSERT_TRUE(WaitFor([&] { return store_->Count("data") >= 51; }))
      << "the first batch and its retry's first record";
  const auto start = std::chrono::steady_clock::now();
  pipeline_.StopDraining(100ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the retry outlasted the drain";
  EXPECT_TRUE(locked->abandoned.load());
  // The first batch's 50 records were tried in the batch, and those
  // retried once more; the second batch never began.
  EXPECT_EQ(input_.Count(), kQueued - 50);
  const int retried = store_->Count("data") - 50;
  EXPECT_GT(retried, 0);
  EXPECT_LT(retried, 50) << "the retry ran to its end";
  EXPECT_EQ(checkpoint.last.load(), static_cast<uint64_t>(retried));
  const int left = kQueued - retried;
  ASSERT_TRUE(WaitFor([&] {
    return HasMessage(
        FormatText("Data storage thread stopped with %i unprocessed records not stored.", left));
  })) << "left "
      << left;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Keeps the data values it is told, in order.
class RecordingReadingSink : public IHandledReadingSink {
 public:
  void ReadingsHandled(const std::vector<THandledReading>& readings) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (const THandledReading& r : readings) {
      told.push_back(r.Station + "." + r.Sensor + "=" + r.Value +
                     (r.Outcome == TStoreOutcome::kStored ? " stored" : " not stored"));
    }
  }
  std::vector<std::string> Told() {
    std::lock_guard<std::mutex> lock(mutex);
    return told;
  }
  std::mutex mutex;
  std::vector<std::string> told;  // protected by mutex
};

// Rolls back the first batch it is given (none of it stays durable).
class RollingBackStore : public RecordingStore {
 public:
  RollingBackStore() : RecordingStore("MAIN") {}
  bool EndBatch() override { return rolled_back_.exchange(true); }

 private:
  std::atomic<bool> rolled_back_{false};
};

TEST_F(WorkThreadTest, HandledDataValuesAreToldOnceInOrderAfterTheirBatch) {
  groups_.Clear();
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = RecordingStore::Setup("MAIN");
  auto store = std::make_unique<RollingBackStore>();
  store_ = store.get();
  item->Store = std::move(store);
  groups_.Add(std::move(item));
  RecordingReadingSink sink;
  pipeline_.SetReadingSink(&sink);
  context_.BatchLimit = 64;
  // Queued before the worker starts, so that they make one batch.
  Push(rsRtu, rkData, "STN1", "WL", "1.5");
  Push(rsRtu, rkAlarm, "STN1", "WL", "9");
  Push(rsRtu, rkData, "STN2", "TA", "2.5");
  store_->fail_data = false;
  StartWorker();
  WaitIdle();
  store_->fail_data = true;
  Push(rsCalc, rkData, "STN3", "Q", "x");
  WaitIdle();
  EXPECT_EQ(sink.Told(), (std::vector<std::string>{"STN1.WL=1.5 stored", "STN2.TA=2.5 stored",
                                                   "STN3.Q=x not stored"}));
  pipeline_.StopWorker();
  pipeline_.SetReadingSink(nullptr);
}

}  // namespace
}  // namespace qv
