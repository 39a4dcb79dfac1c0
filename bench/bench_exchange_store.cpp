// Readings per second of the exchange stores (CSV, ZRXP, SHEF: one record
// per reading; WaterML 2.0 and HydroJSON: one point in a document kept whole;
// all written before the call returns), each beside the log store
// in the same run: the same readings, the filter answered from memory. The
// exchange stores should reach at least 70 % of the log store's rate.
//   bench_exchange_store --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/exchange/csv_store.h"
#include "storage/exchange/hydrojson_store.h"
#include "storage/exchange/shef_store.h"
#include "storage/exchange/waterml2_store.h"
#include "storage/exchange/zrxp_store.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimes = 4096;

fs::path BenchFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()) + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One day of readings, a few seconds apart: every record goes to one file.
std::vector<std::string> Tags() {
  std::vector<std::string> tags;
  const qv::TimeValue start = qv::EncodeTimeValue(2003, 12, 31, 0, 0, 0);
  for (int i = 0; i < kTimes; ++i) tags.push_back(qv::FormatText("%j", start + i * 20));
  return tags;
}

std::shared_ptr<qv::TMemorySetupLookup> Lookup() {
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  lookup->Set(qv::SetupKey("STATION", "STN1", "", "SHEF_ID"), "STN1");
  lookup->Set(qv::SetupKey("STATION", "STN1", "", "TZONE_CODE"), "EST");
  lookup->SetSensor("STN1", "WL", "SHEF_PE_CODE", "HG");
  lookup->SetSensor("STN1", "WL", "UNITS", "ft");
  return lookup;
}

template <typename Store>
void RunStore(benchmark::State& state, uint8_t type) {
  const fs::path folder = BenchFolder("_store" + std::to_string(type));
  qv::TRuraDodudGroupSetup setup;
  setup.StoreType = type;
  setup.LogFolder = folder.string() + "/OUT\\";
  Store store(setup, qv::MakeContext(Lookup()));
  store.Prepare();
  std::string info, error;
  store.Connect("bench", error);
  const std::vector<std::string> tags = Tags();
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

void BM_LogStore(benchmark::State& state) { RunStore<qv::TLOGServer>(state, qv::kStoreLogger); }
BENCHMARK(BM_LogStore);
void BM_CsvStore(benchmark::State& state) { RunStore<qv::TCsvStore>(state, qv::kStoreCsv); }
BENCHMARK(BM_CsvStore);
void BM_ZrxpStore(benchmark::State& state) { RunStore<qv::TZrxpStore>(state, qv::kStoreZrxp); }
BENCHMARK(BM_ZrxpStore);
void BM_ShefStore(benchmark::State& state) { RunStore<qv::TShefStore>(state, qv::kStoreShef); }
BENCHMARK(BM_ShefStore);
void BM_WaterMl2Store(benchmark::State& state) {
  RunStore<qv::TWaterMl2Store>(state, qv::kStoreWaterMl2);
}
BENCHMARK(BM_WaterMl2Store);
void BM_HydroJsonStore(benchmark::State& state) {
  RunStore<qv::THydroJsonStore>(state, qv::kStoreHydroJson);
}
BENCHMARK(BM_HydroJsonStore);

}  // namespace

BENCHMARK_MAIN();
