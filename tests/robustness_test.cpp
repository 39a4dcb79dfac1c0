// Hazards of long unattended runs, each with the real components: a real
// database store, real files and the storage worker.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "db_test_support.h"
#include "intake/work_thread.h"
#include "storage/db/db_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

class CountingHost : public IWorkerHost {
 public:
  void PauseStoreChanged(bool) override { ++pause_changes; }
  void ConnectSiblings() override { ++reconnects; }
  std::string AppName() const override { return "qvruradodud"; }
  std::atomic<int> pause_changes{0};
  std::atomic<int> reconnects{0};
};

// The worker over one option list, with the main thread's drain played by a
// thread of the fixture.
class WorkerRig {
 public:
  WorkerRig(TRuraDodudGroups& groups, std::shared_ptr<ISetupLookup> lookup)
      : input_(nullptr, event_), output_(nullptr), drainer_([this] { Drain(); }) {
    context_.Input = &input_;
    context_.Output = &output_;
    context_.DataAvailable = &event_;
    context_.Groups = &groups;
    context_.Shared = &shared;
    context_.Host = &host;
    context_.Lookup = std::move(lookup);
    context_.ReconnectPause = 10ms;
    worker_ = std::make_unique<TWorkThread>(context_);
    worker_->Start();
  }
  ~WorkerRig() {
    worker_.reset();
    done_ = true;
    drainer_.join();
  }
  void Push(const std::string& station, const std::string& sensor, const std::string& value,
            TimeValue time_tag) {
    input_.Push(std::make_unique<TInputSensorItem>(station, value, rkData, rsRtu, time_tag,
                                                   "$GOESTIMED", sensor));
    event_.SignalDataAvailable();
  }
  bool WaitEmpty() {
    for (int i = 0; i < 6000 && input_.HasItems(); ++i) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    return !input_.HasItems();
  }
  void Stop() { worker_->Stop(); }

  TWorkerShared shared;
  CountingHost host;
  std::atomic<int> max_failure_count{0};

 private:
  void Drain() {
    while (!done_) {
      std::string text;
      TMessageLevel level;
      while (output_.Pop(text, level)) {
      }
      const int count = shared.StoreFailureCount.load();
      if (count > max_failure_count) max_failure_count = count;
      std::this_thread::sleep_for(1ms);
    }
  }

  TDataAvailableEvent event_;
  TInputStationSensorBuffer input_;
  TOutputBuffer output_;
  TWorkerContext context_;
  std::unique_ptr<TWorkThread> worker_;
  std::atomic<bool> done_{false};
  std::thread drainer_;
};

// A primary SQL option whose selections leave one sensor out: its readings
// are declined by the filter on purpose, which is no store failure.
TEST(Robustness, FilteredReadingsAreNoStoreFailures) {
  TestDatabase db;
  std::string why;
  ASSERT_TRUE(db.Create(TestEngine::kSqlite, why)) << why;
  {
    auto admin = db.Connect();
    DbError error;
    ASSERT_TRUE(admin->ExecuteScript(
        "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'WL', 'Y', 'QV_DATA1');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, DATA_TABLE) "
        "VALUES ('STN1', 'EXCL', 'Y', 'QV_DATA1');",
        error))
        << error.message;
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
    EXPECT_EQ(rig.shared.StoreFailureCount.load(), 0);
    EXPECT_EQ(rig.max_failure_count.load(), 0);
    EXPECT_EQ(rig.host.reconnects.load(), 0);
    EXPECT_EQ(rig.host.pause_changes.load(), 0);
  }
  auto admin = db.Connect();
  DbRows rows;
  DbError db_error;
  ASSERT_TRUE(admin->Execute("SELECT COUNT(*) FROM QV_DATA1 WHERE SENSORNAME = 'WL'", {}, &rows,
                             db_error))
      << db_error.message;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.row(0)[0].AsText(), "100");
}

}  // namespace
}  // namespace qv
