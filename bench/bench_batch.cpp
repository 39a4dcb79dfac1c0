// Readings per second through the storage worker (queue -> worker -> option
// list -> TDbServer -> engine), each reading a data value with its last
// value, last poll and last update, for worker batches of 1, 10, 100 and
// 1,000 records; beside, in the same run, the bare baselines: on SQLite the
// same seven statements per reading through the C API with one transaction
// per 1,000 readings, on PostgreSQL pipelined upserts with one transaction
// per 1,000. Then the time from publish to the "stored" text at 1,000
// readings/s (p50, p99) and the peak memory of the process. Last, the HDB
// store (its functions, one transaction per batch) beside the PostgreSQL
// baseline, without a goal.
//
//   scripts/with-services build/release/bench/bench_batch
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "intake/work_thread.h"
#include "platform/db/procedure_schema.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_date_time.h"
#include "storage/db/db_server.h"
#include "storage/db/hdb_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/time_value.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const TimeValue kStart = EncodeTimeValue(2004, 1, 1, 0, 0, 0);

// The statements of one reading, as TDbServer issues them.
const char* const kStatements[] = {
    "SELECT * FROM QV_SITESENSORS WHERE (STE_STATION_ID = ?1) AND (SENSORNAME = ?2) AND "
    "(QV_SITESENSORS.ENABLED = 'Y')",
    "SELECT ORIG_VALUE FROM QV_DATA1 WHERE TIME_TAG = ?1 AND SENSORNAME = ?2 AND STATION_ID = ?3 "
    "AND SOURCE = ?4",
    "INSERT INTO QV_DATA1(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,ORIG_VALUE,ED_VALUE) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?5)",
    "SELECT TIME_TAG FROM QV_LASTVALUES WHERE SENSORNAME = ?1 AND STATION_ID = ?2",
    "UPDATE QV_LASTVALUES SET NUM_VALUE = ?1, TIME_TAG = ?2, IS_TEXT = 'N' WHERE SENSORNAME = ?3 "
    "AND STATION_ID = ?4",
    "UPDATE QV_SITES SET LAST_POLL = ?1 WHERE STATION_ID = ?2 AND (LAST_POLL < ?1 OR LAST_POLL "
    "IS NULL)",
    "UPDATE QV_SITES SET LAST_UPDATE = ?1 WHERE STATION_ID = ?2 AND (LAST_UPDATE < ?1 OR "
    "LAST_UPDATE IS NULL)",
};

std::vector<std::vector<std::string>> ReadingParams(TimeValue t, const std::string& value) {
  const std::string when = DateTimeToIsoText(TimeValueToDateTime(t));
  return {{"STN1", "WL"}, {when, "WL", "STN1", "S"},   {"WL", "STN1", when, "S", value},
          {"WL", "STN1"}, {value, when, "WL", "STN1"}, {when, "STN1"},
          {when, "STN1"}};
}

// A database of `engine` with STN1.WL; with the HDB schema when `hdb`.
bool MakeDatabase(TestDatabase& db, TestEngine engine, bool hdb = false) {
  std::string why;
  if (!db.Create(engine, why)) {
    std::printf("%s: skipped (%s)\n", TestEngineName(engine).c_str(), why.c_str());
    return false;
  }
  TDbError error;
  auto admin = db.Connect();
  if (hdb && !admin->ExecuteScript("DROP TABLE QV_SITES, QV_SITESENSORS;" + ProcedureSchema("hdb"),
                                   error)) {
    std::printf("hdb: schema failed: %s\n", error.Message.c_str());
    return false;
  }
  return admin && admin->ExecuteScript(
                      "INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1');"
                      "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES "
                      "('STN1', 'WL', 'Y');"
                      "INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME, TIME_TAG, IS_TEXT) "
                      "VALUES ('STN1', 'WL', '2000-01-01 00:00:00', 'N')",
                      error);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A worker over one SQL option; readings are published into its queue and
// the time their "stored" text comes out is kept.
class TWorkerRig {
 public:
  TWorkerRig(TestDatabase& db, int batch_limit, bool hdb = false)
      : input_(nullptr, event_), output_(nullptr) {
    auto lookup = std::make_shared<TMemorySetupLookup>();
    lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = hdb ? kStoreHdb : kStoreOracle;
    item->Setup.DatabaseName = db.alias();
    item->Setup.LogFolder = db.folder() + "/log/";
    if (hdb) {
      item->Store = std::make_unique<THDBSvr>(item->Setup, MakeContext(lookup), &db.provider());
    } else {
      item->Store = std::make_unique<TDbServer>(item->Setup, MakeContext(lookup), &db.provider());
    }
    list_.Add(std::move(item));
    list_.PrimaryName = db.alias();
    std::string info, error;
    connected_ = list_.ConnectAll("bench_batch", info, error);
    if (!connected_) std::printf("connect failed: %s\n", error.c_str());
    shared_.DetailLevel = kDetailLow;
    TWorkerContext context;
    context.Clock = PosixEnv();
    context.Input = &input_;
    context.Output = &output_;
    context.DataAvailable = &event_;
    context.Groups = &list_;
    context.Shared = &shared_;
    context.BatchLimit = batch_limit;
    worker_ = std::make_unique<TWorkThread>(context);
    worker_->Start();
    collector_ = std::thread([this] { Collect(); });
  }
  ~TWorkerRig() {
    worker_.reset();
    done_ = true;
    collector_.join();
  }
  bool connected() const { return connected_; }

  // Publishes reading `n` (value n, a minute after the previous one).
  void Publish(int n) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      published_[n] = Clock::now();
    }
    input_.Push(std::make_unique<TInputSensorItem>("STN1", std::to_string(n), rkData, rsRtu,
                                                   kStart + 60 * (n + 1), "$GOESTIMED", "WL"));
    event_.SignalDataAvailable();
  }
  // Waits until `count` readings were reported stored.
  bool WaitStored(int count, Clock::duration limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stored_changed_.wait_for(lock, limit, [&] { return stored_.load() >= count; });
  }
  std::vector<double> LatenciesMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return latencies_ms_;
  }

 private:
  // Takes the texts as the main window's drain does, all waiting ones at
  // once, and wakes the waiting thread once per drain, not per text.
  void Collect() {
    std::vector<TOutputMessage> messages;
    // The SQL store's last text of a reading, and the HDB store's only one.
    const std::string mark = "Inserted or updated ";
    while (!done_) {
      // Woken by the first text into the empty buffer, not by polling.
      output_.WaitForMessages(5ms);
      messages.clear();
      if (output_.TakeAll(messages) == 0) continue;
      const auto now = Clock::now();
      std::lock_guard<std::mutex> lock(mutex_);
      for (const TOutputMessage& message : messages) {
        const std::string& text = message.Text;
        if (text.compare(0, mark.size(), mark) != 0) {
          if (message.Level == mlError && std::getenv("QV_BENCH_SHOW"))
            std::fprintf(stderr, "%s\n", text.c_str());
          continue;
        }
        const int n = std::atoi(text.c_str() + text.rfind(' ') + 1);
        const auto found = published_.find(n);
        if (found != published_.end()) {
          latencies_ms_.push_back(Seconds(now - found->second) * 1000);
          published_.erase(found);
        }
        ++stored_;
      }
      stored_changed_.notify_all();
    }
  }

  TDataAvailableEvent event_;
  TInputStationSensorBuffer input_;
  TOutputBuffer output_;
  TRuraDodudGroups list_;
  TWorkerShared shared_;
  std::unique_ptr<TWorkThread> worker_;
  std::atomic<bool> done_{false};
  std::atomic<int> stored_{0};
  std::mutex mutex_;
  std::condition_variable stored_changed_;
  std::map<int, Clock::time_point> published_;
  std::vector<double> latencies_ms_;
  std::thread collector_;
  bool connected_ = false;
};

// Readings/s through the worker with batches of `limit`: `count` readings
// published as fast as the queue takes them.
double WorkerRate(TestEngine engine, int limit, int count, bool hdb = false) {
  TestDatabase db;
  if (!MakeDatabase(db, engine, hdb)) return 0;
  TWorkerRig rig(db, limit, hdb);
  if (!rig.connected()) return 0;
  const auto start = Clock::now();
  std::thread producer([&] {
    for (int n = 0; n < count; ++n) rig.Publish(n);
  });
  const bool all = rig.WaitStored(count, 60s);
  producer.join();
  return all ? count / Seconds(Clock::now() - start) : 0;
}

// p50 and p99 (ms) from publish to the stored text at `rate` readings/s.
void Latency(TestEngine engine, int rate, int count, double& p50, double& p99) {
  p50 = p99 = 0;
  TestDatabase db;
  if (!MakeDatabase(db, engine)) return;
  TWorkerRig rig(db, kDefaultWorkerBatchLimit);
  if (!rig.connected()) return;
  const auto step = std::chrono::nanoseconds(1'000'000'000 / rate);
  auto next = Clock::now();
  for (int n = 0; n < count; ++n) {
    std::this_thread::sleep_until(next);
    rig.Publish(n);
    next += step;
  }
  rig.WaitStored(count, 30s);
  std::vector<double> ms = rig.LatenciesMs();
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  p50 = ms[ms.size() / 2];
  p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// The same statements through the SQLite C API, one transaction per 1,000.
double BareSqliteRate(int count) {
  TestDatabase db;
  if (!MakeDatabase(db, TestEngine::kSqlite)) return 0;
  sqlite3* conn = nullptr;
  sqlite3_open(db.sqlite_path().c_str(), &conn);
  sqlite3_exec(conn, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  std::vector<sqlite3_stmt*> statements;
  for (const char* sql : kStatements) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr);
    statements.push_back(stmt);
  }
  const auto start = Clock::now();
  for (int n = 0; n < count; ++n) {
    if (n % 1000 == 0) sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const auto params = ReadingParams(kStart + 60 * (n + 1), std::to_string(n));
    for (size_t s = 0; s < statements.size(); ++s) {
      for (size_t p = 0; p < params[s].size(); ++p) {
        sqlite3_bind_text(statements[s], static_cast<int>(p + 1), params[s][p].c_str(), -1,
                          SQLITE_TRANSIENT);
      }
      while (sqlite3_step(statements[s]) == SQLITE_ROW) {
      }
      sqlite3_reset(statements[s]);
    }
    if (n % 1000 == 999 || n == count - 1) sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
  }
  const double rate = count / Seconds(Clock::now() - start);
  for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return rate;
}

// Pipelined upserts on PostgreSQL: per reading the value, the last value
// and the two station times; one transaction (and one sync) per 1,000.
double BarePipelinedPgRate(TestDatabase& db, int count) {
  const char* server = std::getenv("QV_TEST_PG");
  if (!server) return 0;
  const std::string conninfo =
      std::string(server) + " options='-c search_path=" + db.pg_schema() + "'";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    return 0;
  }
  const char* const upserts[] = {
      "INSERT INTO QV_DATA1(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,ORIG_VALUE,ED_VALUE) "
      "VALUES ('WL','STN1',$1::timestamp,'S',$2::float8,$2::float8) ON CONFLICT "
      "(TIME_TAG,SENSORNAME,STATION_ID,SOURCE) DO UPDATE SET ED_VALUE = EXCLUDED.ED_VALUE",
      "INSERT INTO QV_LASTVALUES (STATION_ID,SENSORNAME,TIME_TAG,IS_TEXT,NUM_VALUE) VALUES "
      "('STN1','WL',$1::timestamp,'N',$2::float8) ON CONFLICT (STATION_ID,SENSORNAME) DO UPDATE "
      "SET NUM_VALUE = EXCLUDED.NUM_VALUE, TIME_TAG = EXCLUDED.TIME_TAG WHERE "
      "QV_LASTVALUES.TIME_TAG < EXCLUDED.TIME_TAG",
      "UPDATE QV_SITES SET LAST_POLL = $1::timestamp WHERE STATION_ID = 'STN1' AND "
      "(LAST_POLL < $1::timestamp OR LAST_POLL IS NULL) AND $2::float8 IS NOT NULL",
      "UPDATE QV_SITES SET LAST_UPDATE = $1::timestamp WHERE STATION_ID = 'STN1' AND "
      "(LAST_UPDATE < $1::timestamp OR LAST_UPDATE IS NULL) AND $2::float8 IS NOT NULL",
  };
  for (int s = 0; s < 4; ++s) {
    PQclear(PQprepare(conn, ("u" + std::to_string(s)).c_str(), upserts[s], 2, nullptr));
  }
  PQenterPipelineMode(conn);
  const auto start = Clock::now();
  int pending_syncs = 0;
  auto drain = [&] {
    while (pending_syncs > 0) {
      PGresult* result = PQgetResult(conn);
      // A lost connection brings no sync: nulls for ever.
      if (!result && PQstatus(conn) != CONNECTION_OK) break;
      if (!result) continue;
      if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) --pending_syncs;
      PQclear(result);
    }
  };
  for (int n = 0; n < count; n += 1000) {
    PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    for (int k = n; k < std::min(count, n + 1000); ++k) {
      const std::string when = DateTimeToIsoText(TimeValueToDateTime(kStart + 60 * (k + 1)));
      const std::string value = std::to_string(k);
      const char* values[] = {when.c_str(), value.c_str()};
      for (int s = 0; s < 4; ++s) {
        PQsendQueryPrepared(conn, ("u" + std::to_string(s)).c_str(), 2, values, nullptr, nullptr,
                            0);
      }
    }
    PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(conn);
    ++pending_syncs;
    drain();
  }
  const double rate = count / Seconds(Clock::now() - start);
  PQexitPipelineMode(conn);
  PQfinish(conn);
  return rate;
}

void PrintRow(const char* label, double figure, double baseline) {
  if (figure <= 0 || baseline <= 0) {
    std::printf("%-52s %10.0f %12.0f %8s\n", label, figure, baseline, "-");
    return;
  }
  std::printf("%-52s %10.0f %12.0f %7.0f%%\n", label, figure, baseline, 100 * figure / baseline);
}

// `only_count` > 0 sets the readings of the baseline and of each batch row.
void RunEngine(TestEngine engine, int only_limit, int only_count) {
  const bool sqlite = engine == TestEngine::kSqlite;
  const int baseline_count = only_count > 0 ? only_count : 20000;
  double baseline = 0;
  if (sqlite) {
    baseline = BareSqliteRate(baseline_count);
  } else {
    TestDatabase db;
    if (!MakeDatabase(db, engine)) return;
    baseline = BarePipelinedPgRate(db, baseline_count);
  }
  const std::string name = TestEngineName(engine);
  for (int limit : {1, 10, 100, 1000}) {
    if (only_limit > 0 && limit != only_limit) continue;
    // Enough readings for a second or so at each limit's pace.
    const int count = only_count > 0 ? only_count : limit == 1 ? 1500 : limit == 10 ? 6000 : 20000;
    const std::string label = name + ": worker, batches of " + std::to_string(limit);
    PrintRow(label.c_str(), WorkerRate(engine, limit, count), baseline);
  }
  if (only_limit > 0) return;
  double p50 = 0, p99 = 0;
  Latency(engine, 1000, 3000, p50, p99);
  std::printf("%s: publish -> stored at 1,000 readings/s: p50 %.1f ms, p99 %.1f ms\n", name.c_str(),
              p50, p99);
  if (sqlite) return;
  for (int limit : {1, 1000}) {
    const std::string label = "HDB: worker, batches of " + std::to_string(limit);
    PrintRow(label.c_str(), WorkerRate(engine, limit, limit == 1 ? 1500 : 6000, true), baseline);
  }
}

}  // namespace
}  // namespace qv

// Optional arguments: "sqlite" or "postgresql" runs that engine only; then a
// batch limit (1, 10, 100 or 1000) runs that row only; then a number of
// readings for the baseline and that row (a short run under callgrind).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const int only_limit = argc > 2 ? std::atoi(argv[2]) : 0;
  const int only_count = argc > 3 ? std::atoi(argv[3]) : 0;
  std::printf("%-52s %10s %12s %8s\n", "readings/s (baseline: bare loop, 1 tx/1,000)", "measured",
              "baseline", "ratio");
  if (only != "postgresql") qv::RunEngine(qv::TestEngine::kSqlite, only_limit, only_count);
  if (only != "sqlite") qv::RunEngine(qv::TestEngine::kPostgresql, only_limit, only_count);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the run: %.1f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
