// End-to-end figures of the reading pipeline in one process: readings per
// second from the intake through the input queue and the storage worker into
// 1 and 3 log file options, the latency from intake to stored line (median
// and p99, at a paced rate below saturation), and the process's peak memory;
// beside them the bare rate of formatting and appending the same lines with
// one flush each, measured in the same run.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "intake/source_ids.h"
#include "intake/storage_pipeline.h"
#include "intake/testing/output_drainer.h"
#include "platform/env/posix_env.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Measures the pipeline for 1, 3 and 6 log options, after timing the bare loop once. RunPipeline
// gives each option its own folder; only the first option's store is a StampingLogServer with the
// stamp vector, so one store line per reading marks it as stored. It floods kFlood readings and
// waits for the last one to be stored, then sends kPaced more at kPacedPerSecond and waits again
// before it stops the worker and the drainer. Throughput comes from the flood and latencies only
// from the paced readings. Every reading's value is its own index, which is how a store line is
// matched to its send time.
constexpr int kFlood = 60000;
constexpr int kPaced = 2000;
constexpr int kPacedPerSecond = 4000;

// Stamps the time each reading (its value is its index) was written by the
// first option, so latencies can be taken from intake to stored line.
class StampingLogServer : public qv::TLOGServer {
 public:
  StampingLogServer(const qv::TRuraDodudGroupSetup& setup, qv::TStorageContextPtr context,
                    std::vector<Clock::time_point>* stamps)
      : TLOGServer(setup, std::move(context)), stamps_(stamps) {}
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override {
    const bool ok = TLOGServer::StoreDataValue(Station, Sensor, DataType, TimeTag, Value, IsText,
                                               InfoText, ErrorText);
    // Only the first option gets a stamp vector; the other options store without stamping.
    if (stamps_) {
      // The value is the reading's index as text (send writes i there); an index beyond the vector
      // is not stamped.
      const size_t index = std::stoul(Value);
      if (index < stamps_->size()) (*stamps_)[index] = Clock::now();
    }
    return ok;
  }

 private:
  std::vector<Clock::time_point>* stamps_;
};

struct Figures {
  double ReadingsPerSecond;
  double MedianUs;
  double P99Us;
};

// Takes the vector by value, so sorting leaves the caller's order alone. The index is p × (n − 1),
// truncated: for 2,000 latencies p = 0.5 picks index 999 and p = 0.99 picks 1979.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

Figures RunPipeline(int options, const fs::path& root) {
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  qv::TStorageContextPtr context = qv::MakeContext(lookup);
  // One slot per reading; a default time_point means "not stored yet", which wait_stored polls
  // for.
  std::vector<Clock::time_point> stored(kFlood + kPaced);
  qv::TRuraDodudGroups groups;
  for (int i = 0; i < options; ++i) {
    qv::TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = qv::kStoreLogger;
    setup.DatabaseName = "LOG" + std::to_string(i);
    setup.LogFolder =
        (root / ("opt" + std::to_string(options) + "_" + std::to_string(i))).string() + "/";
    fs::create_directories(setup.LogFolder);
    auto item = std::make_unique<qv::TRuraDodudGroupItem>();
    item->Setup = setup;
    item->Store = std::make_unique<StampingLogServer>(setup, context, i == 0 ? &stored : nullptr);
    groups.Add(std::move(item));
  }
  // Matches the DatabaseName given to option 0.
  groups.PrimaryName = "LOG0";
  std::string info, error;
  groups.ConnectAll("bench", info, error);

  // Plays the main thread: drains on the worker's request, and every
  // millisecond as the window's timer would.
  qv::TOutputDrainer drainer;
  qv::TStoragePipeline pipeline({{}, nullptr, drainer.RequestDrain()});
  drainer.Start(pipeline.Output());
  qv::TWorkerContext wc;
  wc.Clock = qv::PosixEnv();
  wc.Groups = &groups;
  wc.Lookup = lookup;
  pipeline.StartWorker(wc);
  const std::string source(qv::kSourceIds[1].Id);
  const qv::TimeValue day = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);
  std::vector<Clock::time_point> sent(kFlood + kPaced);
  auto send = [&](int i) {
    // TimeValue counts seconds, so reading i is tagged i seconds after midnight; the modulo keeps
    // every tag within the one day.
    const std::string text = qv::FormatText("%j,STN1.WL,%i", day + i % 86400, i);
    // Stamped before intake, so the latency includes the IntakeReading call itself.
    sent[static_cast<size_t>(i)] = Clock::now();
    pipeline.IntakeReading(source, "$REALTIME", text);
  };
  auto wait_stored = [&](int i) {
    // Polls every 200 µs until the first option has stamped reading i.
    while (stored[static_cast<size_t>(i)] == Clock::time_point{}) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };

  for (int i = 0; i < kFlood; ++i) send(i);
  wait_stored(kFlood - 1);
  // From the first send to the last flooded reading stored, so the queue's drain time is included.
  const double flood_seconds = std::chrono::duration<double>(stored[kFlood - 1] - sent[0]).count();

  // 1,000,000 / 4,000 gives a step of 250 µs.
  const auto step = std::chrono::microseconds(1000000 / kPacedPerSecond);
  auto next = Clock::now();
  for (int i = kFlood; i < kFlood + kPaced; ++i) {
    // `next` moves by a fixed step instead of being re-read from the clock, so the time spent in
    // send does not slow the pace.
    std::this_thread::sleep_until(next);
    next += step;
    send(i);
  }
  wait_stored(kFlood + kPaced - 1);
  pipeline.StopWorker();
  drainer.Stop();
  // Setting QV_BENCH_SHOW prints the drained output messages to stderr.
  if (std::getenv("QV_BENCH_SHOW")) {
    for (const std::string& text : drainer.Messages()) std::fprintf(stderr, "%s\n", text.c_str());
  }

  std::vector<double> latencies;
  for (int i = kFlood; i < kFlood + kPaced; ++i) {
    latencies.push_back(std::chrono::duration<double, std::micro>(stored[static_cast<size_t>(i)] -
                                                                  sent[static_cast<size_t>(i)])
                            .count());
  }
  // The rate counts only the flood; the percentiles come from the kPaced latencies.
  return {kFlood / flood_seconds, Percentile(latencies, 0.5), Percentile(latencies, 0.99)};
}

double BareRate(const fs::path& root) {
  std::FILE* file = std::fopen((root / "bare.log").c_str(), "ab");
  const qv::TimeValue day = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);
  const std::string station = "STN1", sensor = "WL";
  const auto start = Clock::now();
  for (int i = 0; i < kFlood; ++i) {
    std::string line =
        qv::FormatText("%j%P.%p%P", day + i % 86400, station, sensor, std::to_string(i));
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::fclose(file);
  return kFlood / seconds;
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("qv_bench_pipeline_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const double bare = BareRate(root);
  std::printf("%-34s %14s %10s %12s %10s\n", "case", "readings/s", "of bare", "median us",
              "p99 us");
  std::printf("%-34s %14.0f %10s %12s %10s\n", "bare format+append+flush (1 file)", bare, "100%",
              "-", "-");
  for (int options : {1, 3, 6}) {
    const Figures f = RunPipeline(options, root);
    // Each reading is written once per option, so the bare rate is shared among them: a bare
    // 300,000 lines/s with 3 options gives 100,000, and a pipeline rate of 80,000 prints as 80%.
    const double per_option_bare = bare / options;
    std::printf("%-34s %14.0f %9.0f%% %12.1f %10.1f\n",
                (std::to_string(options) + " log option(s), intake->stored").c_str(),
                f.ReadingsPerSecond, 100.0 * f.ReadingsPerSecond / per_option_bare, f.MedianUs,
                f.P99Us);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
  std::printf("peak memory (max RSS): %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf(
      "(\"of bare\" compares with the bare rate divided by the number of options;\n"
      " latency at a paced %d readings/s, throughput from a flood of %d readings)\n",
      kPacedPerSecond, kFlood);
  fs::remove_all(root);
  return 0;
}
