// The replay of a backup log of 10,000 readings through TDbServer, on SQLite
// and on PostgreSQL, beside two figures of the same run on a fresh database
// each: the bare baseline, the same readings stored through StoreDataValue
// in batches of the replay's pass size (what the worker does with live
// readings), and the replay's former way, one reading per transaction. The
// replay reads and parses the file and looks at the outcomes besides; it
// should stay close to the baseline.
//
// PostgreSQL needs the server of scripts/with-services:
//   scripts/with-services build/release/bench/bench_backup_replay
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/db/db_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace qv {
namespace {

constexpr int kReadings = 10000;
constexpr int kStations = 100;
constexpr size_t kPass = 500;  // the worker's readings per replay pass

std::string Station(int i) { return "STN" + std::to_string(i % kStations + 1); }

std::vector<TBackupReading> Readings() {
  std::vector<TBackupReading> readings;
  const TimeValue start = EncodeTimeValue(2004, 3, 1, 0, 0, 0);
  for (int i = 0; i < kReadings; ++i) {
    readings.push_back({FormatText("%j", start + 60 * i), Station(i), "WL", std::to_string(i)});
  }
  return readings;
}

// A fresh database with the stations and an SQL option on it.
struct TBench {
  TestDatabase Db;
  std::shared_ptr<TMemorySetupLookup> Lookup = std::make_shared<TMemorySetupLookup>();
  std::unique_ptr<TDbServer> Store;

  bool Open(TestEngine engine, std::string& why) {
    if (!Db.Create(engine, why)) return false;
    auto admin = Db.Connect();
    TDbError error;
    for (int s = 0; s < kStations; ++s) {
      if (!admin->ExecuteScript("INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, "
                                "ENABLED) VALUES ('" +
                                    Station(s) + "','WL','Y')",
                                error)) {
        why = error.Message;
        return false;
      }
      Lookup->SetSensor(Station(s), "WL", "Enable", "TRUE");
    }
    TRuraDodudGroupSetup setup;
    setup.Enabled = true;
    setup.StoreType = kStoreOracle;
    setup.DatabaseName = Db.alias();
    setup.LogFolder = Db.folder() + "/backup/";
    Store = std::make_unique<TDbServer>(setup, MakeContext(Lookup), &Db.provider());
    Store->Prepare();
    return Store->Connect("bench_backup_replay", why);
  }
};

// Readings per second of `work` on a fresh database; 0 when it failed.
double Rate(TestEngine engine, const std::function<bool(TBench&)>& prepare,
            const std::function<int(TBench&)>& work) {
  TBench bench;
  std::string why;
  if (!bench.Open(engine, why) || (prepare && !prepare(bench))) {
    std::fprintf(stderr, "%s: %s\n", TestEngineName(engine).c_str(), why.c_str());
    return 0;
  }
  const auto began = std::chrono::steady_clock::now();
  const int done = work(bench);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return done == kReadings ? done / seconds : 0;
}

bool WriteBackupLog(TBench& bench) {
  std::filesystem::create_directories(bench.Db.folder() + "/backup");
  std::ofstream out(bench.Db.folder() + "/backup/20040301.log", std::ios::binary);
  for (const TBackupReading& r : Readings()) {
    const std::string head = r.TimeTag + "," + r.Station + "." + r.Sensor + ",";
    out << head << head << r.Value << "\r\n";
  }
  return static_cast<bool>(out);
}

int Replay(TBench& bench) {
  std::string info, error;
  int done = 0;
  while (size_t tried = bench.Store->ReplayBackupLog(kPass, info, error, {})) done += tried;
  return info.find("0 stay in the backup log") == std::string::npos ? -1 : done;
}

int StoreInBatches(TBench& bench) {
  const std::vector<TBackupReading> readings = Readings();
  int stored = 0;
  for (size_t at = 0; at < readings.size(); at += kPass) {
    bench.Store->BeginBatch();
    for (size_t i = at; i < std::min(readings.size(), at + kPass); ++i) {
      std::string info, error;
      const TBackupReading& r = readings[i];
      stored += bench.Store->StoreDataValue(r.Station, r.Sensor, "$TIMETAG", r.TimeTag, r.Value,
                                            false, info, error);
    }
    if (!bench.Store->EndBatch()) return -1;
  }
  return stored;
}

int ReplayOneByOne(TBench& bench) {
  int stored = 0;
  for (const TBackupReading& reading : Readings()) {
    std::string error;
    stored += bench.Store->ReplayBackupReading(reading, error) == TReplayOutcome::kStored;
  }
  return stored;
}

}  // namespace
}  // namespace qv

int main() {
  using namespace qv;
  RegisterDbServer();
  for (const TestEngine engine : {TestEngine::kSqlite, TestEngine::kPostgresql}) {
    const double replay = Rate(engine, WriteBackupLog, Replay);
    const double bare = Rate(engine, nullptr, StoreInBatches);
    const double single = Rate(engine, nullptr, ReplayOneByOne);
    std::printf(
        "%s: replay %.0f readings/s, bare batched store %.0f readings/s, ratio %.0f %%, "
        "one transaction a reading %.0f readings/s\n",
        TestEngineName(engine).c_str(), replay, bare, bare > 0 ? 100 * replay / bare : 0.0, single);
  }
  return 0;
}
