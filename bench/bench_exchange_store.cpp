// Readings per second of the exchange stores (CSV, ZRXP, SHEF: one record
// per reading; WaterML 2.0 and HydroJSON: one point in a document kept whole;
// all written before the call returns), each beside the log store
// in the same run: the same readings, the filter answered from memory. The
// exchange stores should reach at least 70 % of the log store's rate.
//   bench_exchange_store --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/store_bench_setup.h"
#include "storage/exchange/csv_store.h"
#include "storage/exchange/hydrojson_store.h"
#include "storage/exchange/shef_store.h"
#include "storage/exchange/waterml2_store.h"
#include "storage/exchange/zrxp_store.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"

namespace {

using namespace qv::bench;

// The series the readings go to: the first alone, or all of them in turn
// (a station's message of two sensors and a second station).
constexpr TBenchSeries kSeries[] = {{"STN1", "WL"}, {"STN1", "Q"}, {"STN2", "WL"}};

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
  std::string error;
  store.Connect("bench", error);
  StoreReadings(state, store, std::span(kSeries).first(series));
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
