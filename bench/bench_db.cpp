// Readings per second through TDbServer::StoreDataValue, with the last-poll
// and last-update calls the worker makes for every data value, on SQLite and
// on PostgreSQL; and, in the same run, a bare loop that issues the same seven
// statements per reading straight through the engine's C API, one
// transaction each. At the end the ratio store / bare is printed for each
// engine; the layer should cost under 15 %.
//
// PostgreSQL needs the server of scripts/with-services. The rates are wall
// clock rates; on a shared machine interleave repetitions:
//   scripts/with-services build/release/bench/bench_db
//     --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/db/db_date_time.h"
#include "storage/db/db_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace qv {
namespace {

const TimeValue kStart = EncodeTimeValue(2004, 1, 1, 0, 0, 0);

// The statements of one reading, as TDbServer issues them.
const char* const kStatements[] = {
    "SELECT * FROM QV_SITESENSORS WHERE (STE_STATION_ID = $1) AND (SENSORNAME = $2) AND "
    "(QV_SITESENSORS.ENABLED = 'Y')",
    "SELECT ORIG_VALUE FROM QV_DATA1 WHERE TIME_TAG = $1 AND SENSORNAME = $2 AND STATION_ID = $3 "
    "AND SOURCE = $4",
    "INSERT INTO QV_DATA1(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,ORIG_VALUE,ED_VALUE) VALUES ($1, "
    "$2, $3, $4, $5, $5)",
    "SELECT TIME_TAG FROM QV_LASTVALUES WHERE SENSORNAME = $1 AND STATION_ID = $2",
    "UPDATE QV_LASTVALUES SET NUM_VALUE = $1, TIME_TAG = $2, IS_TEXT = 'N' WHERE SENSORNAME = $3 "
    "AND STATION_ID = $4",
    "UPDATE QV_SITES SET LAST_POLL = $1 WHERE STATION_ID = $2 AND (LAST_POLL < $1 OR LAST_POLL "
    "IS NULL)",
    "UPDATE QV_SITES SET LAST_UPDATE = $1 WHERE STATION_ID = $2 AND (LAST_UPDATE < $1 OR "
    "LAST_UPDATE IS NULL)",
};

// Parameters of each statement for one reading, as texts.
std::vector<std::vector<std::string>> ReadingParams(TimeValue t, const std::string& value) {
  const std::string when = DateTimeToIsoText(TimeValueToDateTime(t));
  return {{"STN1", "WL"}, {when, "WL", "STN1", "S"},   {"WL", "STN1", when, "S", value},
          {"WL", "STN1"}, {value, when, "WL", "STN1"}, {when, "STN1"},
          {when, "STN1"}};
}

// Creates an empty test database and seeds one station, one enabled WL sensor and its last-value
// row, so the seven statements find rows to read and update. On failure it marks the benchmark
// skipped with the reason and returns false.
bool MakeDatabase(TestDatabase& db, TestEngine engine, benchmark::State& state) {
  std::string why;
  if (!db.Create(engine, why)) {
    state.SkipWithError(why.c_str());
    return false;
  }
  TDbError error;
  auto admin = db.Connect();
  // The last-value time of 2000-01-01 lies before kStart, so the first reading is already newer
  // than the stored one.
  if (!admin || !admin->ExecuteScript(
                    "INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1');"
                    "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES "
                    "('STN1', 'WL', 'Y');"
                    "INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME, TIME_TAG, IS_TEXT) "
                    "VALUES ('STN1', 'WL', '2000-01-01 00:00:00', 'N')",
                    error)) {
    state.SkipWithError(error.Message.c_str());
    return false;
  }
  return true;
}

// Times one reading through the store layer: StoreDataValue, then the last-poll and last-update
// calls, the three a worker makes per data value. The store is pointed at the test database by its
// alias and logs under the database folder.
void BM_Store(benchmark::State& state, TestEngine engine) {
  TestDatabase db;
  if (!MakeDatabase(db, engine, state)) return;
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreOracle;
  setup.DatabaseName = db.alias();
  setup.LogFolder = db.folder() + "/log/";
  TDbServer store(setup, MakeContext(lookup), &db.provider());
  store.Prepare();
  std::string info, error;
  if (!store.Connect("bench_db", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Times go on from run to run: the library runs a benchmark more than
  // once, and station times only move forward.
  static TimeValue next_time[2] = {kStart, kStart};
  // Each engine keeps its own counter (0 for SQLite, 1 otherwise), so SQLite runs never advance
  // PostgreSQL's times.
  TimeValue& t = next_time[engine == TestEngine::kSqlite ? 0 : 1];
  for (auto _ : state) {
    const std::string tag = FormatText("%j", t);
    // The value is derived from the time, e.g. a t ending in 1234 gives "234.5".
    const std::string value = std::to_string(t % 1000) + ".5";
    // The calls run in order and stop at the first failure, whose error text skips the benchmark.
    if (!store.StoreDataValue("STN1", "WL", "$GOESTIMED", tag, value, false, info, error) ||
        !store.UpdateLastPoll("STN1", t, info, error) ||
        !store.UpdateLastUpdate("STN1", t, info, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    ++t;
  }
  state.SetItemsProcessed(state.iterations());
}

// Issues the seven statements through SQLite's C API on the same database file, with WAL and
// synchronous=FULL. With no BEGIN, each statement runs in autocommit mode as its own transaction.
void BM_BareSqlite(benchmark::State& state) {
  TestDatabase db;
  if (!MakeDatabase(db, TestEngine::kSqlite, state)) return;
  sqlite3* conn = nullptr;
  sqlite3_open(db.sqlite_path().c_str(), &conn);
  sqlite3_exec(conn, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(conn, 5000);
  std::vector<sqlite3_stmt*> statements;
  for (const char* sql : kStatements) {
    std::string text = sql;
    // Turns each "$n" into "?n", SQLite's numbered form, so the INSERT's repeated $5 still takes
    // one bound value.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
      text[at] = '?';
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(conn, text.c_str(), -1, &stmt, nullptr);
    statements.push_back(stmt);
  }
  TimeValue t = kStart;
  for (auto _ : state) {
    // Unlike BM_Store, the bare loop restarts at kStart in every run, on the fresh database that
    // run made.
    const auto params = ReadingParams(t, std::to_string(t % 1000) + ".5");
    for (size_t s = 0; s < statements.size(); ++s) {
      for (size_t p = 0; p < params[s].size(); ++p) {
        // Parameters are 1-based; SQLITE_TRANSIENT makes SQLite copy each text, since params is
        // rebuilt every reading.
        sqlite3_bind_text(statements[s], static_cast<int>(p + 1), params[s][p].c_str(), -1,
                          SQLITE_TRANSIENT);
      }
      int rc;
      // Result rows are stepped through and dropped; after the loop anything but SQLITE_DONE is an
      // error. The reset lets the statement run again for the next reading.
      while ((rc = sqlite3_step(statements[s])) == SQLITE_ROW) {
      }
      sqlite3_reset(statements[s]);
      if (rc != SQLITE_DONE) {
        state.SkipWithError(sqlite3_errmsg(conn));
        return;
      }
    }
    ++t;
  }
  state.SetItemsProcessed(state.iterations());
  for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  sqlite3_close(conn);
}

// Issues the same seven statements through libpq on the alias's connection string, prepared once
// on the server and run per reading in autocommit.
void BM_BarePostgresql(benchmark::State& state) {
  TestDatabase db;
  if (!MakeDatabase(db, TestEngine::kPostgresql, state)) return;
  TDbAliasTarget target;
  TDbError error;
  db.provider().Resolve(db.alias(), target, error);
  PGconn* conn = PQconnectdb(target.Connection.c_str());
  for (size_t s = 0; s < std::size(kStatements); ++s) {
    // Statement s is prepared as "s<s>", the name PQexecPrepared uses below. With zero types
    // given, the server infers the parameter types.
    PQclear(PQprepare(conn, ("s" + std::to_string(s)).c_str(), kStatements[s], 0, nullptr));
  }
  TimeValue t = kStart;
  for (auto _ : state) {
    const auto params = ReadingParams(t, std::to_string(t % 1000) + ".5");
    for (size_t s = 0; s < std::size(kStatements); ++s) {
      std::vector<const char*> values;
      for (const std::string& p : params[s]) values.push_back(p.c_str());
      PGresult* result =
          PQexecPrepared(conn, ("s" + std::to_string(s)).c_str(), static_cast<int>(values.size()),
                         values.data(), nullptr, nullptr, 0);
      const ExecStatusType status = PQresultStatus(result);
      PQclear(result);
      // SELECTs end in PGRES_TUPLES_OK, INSERT and UPDATE in PGRES_COMMAND_OK; any other status
      // skips the run.
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
      }
    }
    ++t;
  }
  state.SetItemsProcessed(state.iterations());
  PQfinish(conn);
}

// Keeps each run's rate so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Records items_per_second per benchmark name, then prints as usual. With five repetitions, each
  // iteration run overwrites the rate until the "mean" aggregate arrives. That mean replaces it,
  // and no later iteration run of that name can.
  void ReportRuns(const std::vector<Run>& runs) override {
    // Repetitions and aggregates share the family name; the mean wins when
    // there is one.
    for (const Run& run : runs) {
      const auto found = run.counters.find("items_per_second");
      if (found == run.counters.end() || run.error_occurred) continue;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      const std::string family = run.run_name.function_name;
      if (mean || run.run_type == Run::RT_Iteration) {
        if (mean || !means_.count(family)) rates_[family] = found->second;
        if (mean) means_.insert(family);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Looks up both rates by registered name, e.g. store 900/s and bare 1000/s print ratio 0.900 and
  // layer cost 10.0 %.
  void PrintRatio(const std::string& engine, const std::string& store, const std::string& bare) {
    const auto s = rates_.find(store), b = rates_.find(bare);
    if (s == rates_.end() || b == rates_.end()) {
      std::printf("%s: no ratio (a run was skipped)\n", engine.c_str());
      return;
    }
    std::printf(
        "%s: store %.0f readings/s, bare loop %.0f readings/s, ratio %.3f (layer cost %.1f %%)\n",
        engine.c_str(), s->second, b->second, s->second / b->second,
        100.0 * (1.0 - s->second / b->second));
  }

 private:
  // Latest rate per benchmark name, taken from the mean once one is seen.
  std::map<std::string, double> rates_;
  // Names whose rate already comes from a mean.
  std::set<std::string> means_;
};

}  // namespace
}  // namespace qv

// BM_Store takes the engine as an argument, so all four are registered here with real time,
// because the rates are wall clock. The reporter is passed in so the ratios can be printed after
// every run has finished.
int main(int argc, char** argv) {
  using qv::TestEngine;
  benchmark::RegisterBenchmark("BM_StoreSqlite", qv::BM_Store, TestEngine::kSqlite)
      ->MinTime(3)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_BareSqlite", qv::BM_BareSqlite)
      ->MinTime(3)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_StorePostgresql", qv::BM_Store, TestEngine::kPostgresql)
      ->MinTime(3)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_BarePostgresql", qv::BM_BarePostgresql)
      ->MinTime(3)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  qv::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("SQLite", "BM_StoreSqlite", "BM_BareSqlite");
  reporter.PrintRatio("PostgreSQL", "BM_StorePostgresql", "BM_BarePostgresql");
  benchmark::Shutdown();
  return 0;
}
