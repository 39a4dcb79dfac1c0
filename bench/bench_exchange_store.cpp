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

// The series the readings go to: the first alone, or all of them in turn
// (a station's message of two sensors and a second station).
constexpr const char* kSeries[][2] = {{"STN1", "WL"}, {"STN1", "Q"}, {"STN2", "WL"}};

std::shared_ptr<qv::TMemorySetupLookup> Lookup() {
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  for (const auto& [station, sensor] : kSeries) {
    lookup->SetSensor(station, sensor, "Enable", "TRUE");
    lookup->Set(qv::SetupKey("STATION", station, "", "SHEF_ID"), station);
    lookup->Set(qv::SetupKey("STATION", station, "", "TZONE_CODE"), "EST");
    lookup->SetSensor(station, sensor, "SHEF_PE_CODE", "HG");
    lookup->SetSensor(station, sensor, "UNITS", "ft");
  }
  return lookup;
}

template <typename Store>
void RunStore(benchmark::State& state, uint8_t type, size_t series = 1) {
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
    const auto& [station, sensor] = kSeries[i % series];
    if (!store.StoreDataValue(station, sensor, "$GOESRANDOM", tags[i], "12.5", false, info,
                              error)) {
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
// The readings of three series in turn: a WaterML 2.0 document begins a
// member at each change of series; a HydroJSON document writes into the
// room of series before the last.
void BM_LogStoreInterleaved(benchmark::State& state) {
  RunStore<qv::TLOGServer>(state, qv::kStoreLogger, 3);
}
BENCHMARK(BM_LogStoreInterleaved);
void BM_WaterMl2StoreInterleaved(benchmark::State& state) {
  RunStore<qv::TWaterMl2Store>(state, qv::kStoreWaterMl2, 3);
}
BENCHMARK(BM_WaterMl2StoreInterleaved);
void BM_HydroJsonStoreInterleaved(benchmark::State& state) {
  RunStore<qv::THydroJsonStore>(state, qv::kStoreHydroJson, 3);
}
BENCHMARK(BM_HydroJsonStoreInterleaved);

}  // namespace

BENCHMARK_MAIN();
