// Lines per second of the log file store (TLOGServer::StoreDataValue, with
// the storage filter answered from memory and one flush per line), against a
// bare loop that formats the same lines and appends them with one flush each.
// The store should reach at least 80 % of the bare rate. On a shared
// machine compare the two under the same load:
//   bench_log_store --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/store_bench_setup.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"

namespace {

using namespace qv::bench;

void BM_LogStoreDataValue(benchmark::State& state) {
  const fs::path folder = BenchFolder("_store");
  auto lookup = std::make_shared<qv::TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  qv::TRuraDodudGroupSetup setup;
  setup.StoreType = qv::kStoreLogger;
  setup.LogFolder = folder.string() + "/LOG\\";
  qv::TLOGServer store(setup, qv::MakeContext(lookup));
  store.Prepare();
  std::string error;
  store.Connect("bench", error);
  StoreReadings(state, store);
  store.Disconnect();
  fs::remove_all(folder);
}
BENCHMARK(BM_LogStoreDataValue);

void BM_BareFormatAppendFlush(benchmark::State& state) { BareFormatAppendFlush(state); }
BENCHMARK(BM_BareFormatAppendFlush);

}  // namespace

BENCHMARK_MAIN();
