// Costs of the directive language on the texts the server handles most:
// a reading with a time tag and three triples, and a log file line.
#include <benchmark/benchmark.h>

#include <string>

#include "text/formatter.h"
#include "text/scanner.h"
#include "text/time_value.h"

namespace {

const std::string kReading = "01/02/2003 04:05:06,STN1.WL,12.5,STN1.TA,-3.25,STN1.BV,13.1";

void BM_ScanReading(benchmark::State& state) {
  int32_t time_tag = 0;
  std::string station, sensor, value;
  for (auto _ : state) {
    int position = 1;
    qv::ScanAt(kReading, position, "%J", time_tag);
    for (int i = 0; i < 3; ++i) qv::ScanAt(kReading, position, "%s.%P%P", station, sensor, value);
    benchmark::DoNotOptimize(value.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanReading);

void BM_FormatLogLine(benchmark::State& state) {
  const qv::TimeValue t = qv::EncodeTimeValue(2003, 1, 2, 4, 5, 6);
  const std::string station = "STN1", sensor = "WL", value = "12.5";
  std::string line;
  line.reserve(128);
  for (auto _ : state) {
    line.clear();
    qv::AppendFormat(line, "%j%P.%p%P", t, station, sensor, value);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLogLine);

}  // namespace

BENCHMARK_MAIN();
