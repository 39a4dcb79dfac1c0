// Lines per second of the log file store (TLOGServer::StoreDataValue, with
// the storage filter answered from memory and one flush per line), against a
// bare loop that formats the same lines and appends them with one flush each.
// The store should reach at least 80 % of the bare rate. On a shared
// machine compare the two under the same load:
//   bench_log_store --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimes = 4096;

fs::path BenchFolder(const char* name) {
  fs::path folder = fs::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()) + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One day of readings, a few seconds apart: every line goes to one file.
std::vector<qv::TimeValue> Times() {
  std::vector<qv::TimeValue> times;
  const qv::TimeValue start = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);
  for (int i = 0; i < kTimes; ++i) times.push_back(start + i * 20);
  return times;
}

void BM_LogStoreDataValue(benchmark::State& state) {
  const fs::path folder = BenchFolder("_store");
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  qv::TRuraDodudGroupSetup setup;
  setup.StoreType = qv::kStoreLogger;
  setup.LogFolder = folder.string() + "/LOG\\";
  qv::TLOGServer store(setup, qv::MakeContext(lookup));
  store.Prepare();
  std::string info, error;
  store.Connect("bench", error);
  std::vector<std::string> tags;
  for (qv::TimeValue t : Times()) tags.push_back(qv::FormatText("%j", t));
  size_t i = 0;
  for (auto _ : state) {
    if (!store.StoreDataValue("STN1", "WL", "$GOESRANDOM", tags[i], "12.5", false, info, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    i = (i + 1) % tags.size();
  }
  state.SetItemsProcessed(state.iterations());
  store.Disconnect();
  fs::remove_all(folder);
}
BENCHMARK(BM_LogStoreDataValue);

void BM_BareFormatAppendFlush(benchmark::State& state) {
  const fs::path folder = BenchFolder("_bare");
  std::FILE* file = std::fopen((folder / "20031231.log").c_str(), "ab");
  const std::vector<qv::TimeValue> times = Times();
  const std::string station = "STN1", sensor = "WL", value = "12.5";
  size_t i = 0;
  for (auto _ : state) {
    std::string line = qv::FormatText("%j%P.%p%P", times[i], station, sensor, value);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    i = (i + 1) % times.size();
  }
  state.SetItemsProcessed(state.iterations());
  std::fclose(file);
  fs::remove_all(folder);
}
BENCHMARK(BM_BareFormatAppendFlush);

}  // namespace

BENCHMARK_MAIN();
