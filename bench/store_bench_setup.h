// What the file store benchmarks share: a fresh folder, a day of time tags,
// the timed loop of StoreDataValue, and the bare loop they are measured
// against (the same reading formatted as a log line, appended and flushed).
#ifndef QV_BENCH_STORE_BENCH_SETUP_H_
#define QV_BENCH_STORE_BENCH_SETUP_H_

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "text/formatter.h"
#include "text/time_value.h"

namespace qv::bench {

namespace fs = std::filesystem;

constexpr int kTimes = 4096;

// An empty folder of this process under the temporary folder.
inline fs::path BenchFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()) + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One day of reading times, 20 seconds apart: every record goes to one file.
inline std::vector<TimeValue> DayTimes() {
  std::vector<TimeValue> times;
  const TimeValue start = EncodeTimeValue(2003, 12, 31, 0, 0, 0);
  for (int i = 0; i < kTimes; ++i) times.push_back(start + i * 20);
  return times;
}

// The same times as the time tags readings carry.
inline std::vector<std::string> DayTags() {
  std::vector<std::string> tags;
  for (TimeValue t : DayTimes()) tags.push_back(FormatText("%j", t));
  return tags;
}

struct TBenchSeries {
  const char* Station;
  const char* Sensor;
};

constexpr TBenchSeries kFirstSeries[] = {{"STN1", "WL"}};

// The timed loop: one reading of 12.5 per iteration, the series in turn.
template <typename Store>
void StoreReadings(benchmark::State& state, Store& store,
                   std::span<const TBenchSeries> series = kFirstSeries) {
  const std::vector<std::string> tags = DayTags();
  std::string info, error;
  size_t i = 0;
  for (auto _ : state) {
    const TBenchSeries& s = series[i % series.size()];
    if (!store.StoreDataValue(s.Station, s.Sensor, "$GOESRANDOM", tags[i], "12.5", false, info,
                              error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    i = (i + 1) % tags.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// The bare baseline: each reading formatted as a log line ("%j%P.%p%P"),
// appended and flushed.
inline void BareFormatAppendFlush(benchmark::State& state) {
  const fs::path folder = BenchFolder("_bare");
  std::FILE* file = std::fopen((folder / "20031231.log").c_str(), "ab");
  const std::vector<TimeValue> times = DayTimes();
  const std::string station = "STN1", sensor = "WL", value = "12.5";
  size_t i = 0;
  for (auto _ : state) {
    std::string line = FormatText("%j%P.%p%P", times[i], station, sensor, value);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    i = (i + 1) % times.size();
  }
  state.SetItemsProcessed(state.iterations());
  std::fclose(file);
  fs::remove_all(folder);
}

}  // namespace qv::bench

#endif  // QV_BENCH_STORE_BENCH_SETUP_H_
