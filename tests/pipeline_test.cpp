// The reading pipeline in one process, with real files: acquisition events
// through the intake, the input queue, the storage worker and the option
// list into a log file store, beside an option whose folder cannot be
// written. Every reading must land in the log once, in order per station.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "intake/source_ids.h"
#include "intake/storage_pipeline.h"
#include "intake/testing/output_drainer.h"
#include "platform/env/posix_env.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TRuraDodudGroupSetup LogOption(const std::string& name, const std::string& folder) {
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreLogger;
  setup.DatabaseName = name;
  setup.LogFolder = folder;
  return setup;
}

std::string ReadAll(const fs::path& folder) {
  std::string all;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

TEST(Pipeline, EveryReadingLandsInTheLogOnceInOrder) {
  const fs::path root = fs::temp_directory_path() / ("qv-pipeline-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "logs");
  std::ofstream(root / "blocker") << "a file where a folder should be";

  auto lookup = std::make_shared<TMemorySetupLookup>();
  const std::vector<std::string> stations = {"STN1", "STN2", "STN3"};
  for (const std::string& station : stations) {
    lookup->SetSensor(station, "WL", "Enable", "Yes");
    lookup->SetSensor(station, "TA", "Enable", "Yes");
  }
  TStorageContextPtr context = MakeContext(lookup);

  TRuraDodudGroups groups;
  for (const auto& setup : {LogOption("LOGS", root.string() + "/logs/"),
                            LogOption("BROKEN", root.string() + "/blocker/sub/")}) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup = setup;
    item->Store = std::make_unique<TLOGServer>(setup, context);
    groups.Add(std::move(item));
  }
  groups.PrimaryName = "LOGS";
  std::string info, error;
  ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;

  TOutputDrainer drainer;
  TStoragePipeline pipeline({{}, nullptr, drainer.RequestDrain()});
  drainer.Start(pipeline.Output());
  TWorkerContext worker_context;
  worker_context.Clock = PosixEnv();
  worker_context.Groups = &groups;
  worker_context.Lookup = lookup;
  pipeline.StartWorker(worker_context);
  std::string expected;
  std::map<std::string, std::string> expected_by_station;
  const TimeValue start = EncodeTimeValue(2003, 1, 2, 0, 0, 0);
  const int kReadings = 600;
  for (int i = 0; i < kReadings; ++i) {
    const std::string& station = stations[static_cast<size_t>(i) % stations.size()];
    const TimeValue t = start + i * 60;
    const std::string text = FormatText("%j,%p.WL,%i,%p.TA,-%i.5", t, station, i, station, i % 40);
    pipeline.IntakeReading(std::string(kSourceIds[1].Id), "$REALTIME", text);
    expected_by_station[station] += FormatText("%j,%p.WL,%i\r\n", t, station, i);
    expected_by_station[station] += FormatText("%j,%p.TA,-%i.5\r\n", t, station, i % 40);
  }
  for (int i = 0; i < 2000 && pipeline.Input().HasItems(); ++i) std::this_thread::sleep_for(5ms);
  pipeline.StopWorker();
  drainer.Stop();
  ASSERT_FALSE(pipeline.Input().HasItems());

  // Split the log by station and compare with what was sent.
  std::map<std::string, std::string> logged_by_station;
  std::string log = ReadAll(root / "logs");
  size_t line_start = 0;
  while (line_start < log.size()) {
    size_t end = log.find("\r\n", line_start);
    ASSERT_NE(end, std::string::npos) << "a log line without its line end";
    const std::string line = log.substr(line_start, end + 2 - line_start);
    const std::string station = line.substr(20, 4);
    logged_by_station[station] += line;
    line_start = end + 2;
  }
  EXPECT_EQ(logged_by_station, expected_by_station);
  EXPECT_FALSE(drainer.Errors().empty()) << "the broken option's failures must be reported";
  fs::remove_all(root);
}

// A setup application that holds the worker at its `hold_at`th question
// whether a sensor holds texts until the test lets it go on.
class HoldingSetupLookup : public TMemorySetupLookup {
 public:
  explicit HoldingSetupLookup(int hold_at) : hold_at_(hold_at) {}
  bool GetSetupValue(const std::string& key, std::string& value) override {
    if (key.ends_with(",IsText") && ++text_questions_ == hold_at_) {
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return TMemorySetupLookup::GetSetupValue(key, value);
  }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const int hold_at_;
  std::atomic<int> text_questions_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

// A parameter refresh stops the worker in the middle of a batch whose
// readings each failed on an option: the batch's texts, more than the
// output buffer holds, are posted while the main thread waits for the
// worker and cannot drain. The worker must not wait for a drain then (the
// program's main thread sets the texts aside when its request is not
// answered within the timeout asked for).
TEST(Pipeline, AWorkerStoppedByTheMainThreadDoesNotWaitForItsDrain) {
  const fs::path root =
      fs::temp_directory_path() / ("qv-pipeline-stop-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "blocker") << "a file where a folder should be";
  auto lookup = std::make_shared<HoldingSetupLookup>(200);
  lookup->SetSensor("STN1", "WL", "Enable", "Yes");
  TRuraDodudGroups groups;
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = LogOption("BROKEN", root.string() + "/blocker/sub/");
  item->Store = std::make_unique<TLOGServer>(item->Setup, MakeContext(lookup));
  groups.Add(std::move(item));
  groups.PrimaryName = "BROKEN";
  std::string info, error;
  groups.ConnectAll("qvruradodud", info, error);

  // The main thread: drains at once, but not while it waits in StopWorker,
  // where it counts the requests and the waits they asked for.
  std::atomic<bool> in_stop{false};
  std::atomic<int> requests_in_stop{0}, waits_in_stop{0};
  TStoragePipeline* running = nullptr;
  TPipelineHost host;
  host.RequestDrain = [&](std::chrono::milliseconds timeout) {
    if (in_stop.load()) {
      ++requests_in_stop;
      if (timeout.count() > 0) ++waits_in_stop;
    }
    std::string text;
    TMessageLevel level;
    while (running->Output().Pop(text, level)) {
    }
    return true;
  };
  TStoragePipeline pipeline(host);
  running = &pipeline;
  TWorkerContext context;
  context.Groups = &groups;
  context.Lookup = lookup;
  context.ReplayBackupLogs = false;
  context.ReconnectPause = 0ms;
  pipeline.StartWorker(context);
  const TimeValue start = EncodeTimeValue(2003, 1, 2, 0, 0, 0);
  for (int i = 0; i < 400; ++i) {
    pipeline.IntakeReading(std::string(kSourceIds[1].Id), "$REALTIME",
                           FormatText("%j,STN1.WL,%i", start + i * 60, i));
  }
  lookup->WaitUntilHeld();
  in_stop.store(true);
  std::thread stopper([&pipeline] { pipeline.StopWorker(); });
  while (!pipeline.StoppingWorker()) std::this_thread::sleep_for(1ms);
  lookup->Release();
  stopper.join();

  EXPECT_GT(requests_in_stop.load(), 0) << "the batch's texts fitted the output buffer";
  EXPECT_EQ(waits_in_stop.load(), 0);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qv
