// Readings per second through the HDB and InSQL stores (StoreDataValue,
// then UpdateLastPoll and UpdateLastUpdate for each reading) beside a bare
// libpq loop calling the same three functions, prepared once, with the same
// parameters, in the same run. The InSQL store also looks the sensor up
// before each reading, which the bare loop does not. Best of three
// alternating rounds; the ratio store / bare is printed (aim: 90 % or more).
// Needs the PostgreSQL server of scripts/with-services.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/procedure_schema.h"
#include "storage/db/db_date_time.h"
#include "storage/db/hdb_server.h"
#include "storage/db/insql_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

// Each timed round pushes 400 readings, and each reading makes three database calls, so one round
// makes 1,200 calls on each path.
constexpr int kReadings = 400;
// The base time value. Reading i uses kStart + i, so every reading in a round gets its own time
// tag.
constexpr TimeValue kStart = 600000000;

// Calls one(i) for i from 0 to kReadings - 1 and returns readings per second. For example, 400
// readings in 0.5 s gives 800. The first failed call makes the whole round 0, so a failing path
// can never look fast, and the std::max in RunKind keeps the best good round.
double Rate(const std::function<bool(int)>& one) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReadings; ++i) {
    if (!one(i)) return 0;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return kReadings / took.count();
}

// The three functions through libpq alone.
class TBare {
 public:
  // Connects and prepares the three statements. A failed connect or prepare does not throw; it
  // shows up only through ok(). text_time picks the form of the time tag passed to the data
  // function.
  TBare(const std::string& conninfo, bool text_time) : text_time_(text_time) {
    conn_ = PQconnectdb(conninfo.c_str());
    Prepare("data",
            "SELECT * FROM QV_INSERT_OR_UPDATE_DATA_ONLY(in_station_id => $1, in_sensorname => "
            "$2, in_time_tag => $3, in_source => $4, in_orig_value => $5, in_ed_value => $6)");
    Prepare("poll", "SELECT * FROM QV_UPDATE_LAST_POLL(in_last_poll => $1, in_station_id => $2)");
    Prepare("update",
            "SELECT * FROM QV_UPDATE_LAST_UPDATE(in_last_update => $1, in_station_id => $2)");
  }
  ~TBare() { PQfinish(conn_); }
  bool ok() const { return PQstatus(conn_) == CONNECTION_OK && prepared_; }

  // Each reading passes the same stations, values and times as the store loop. The poll and update
  // calls always get ISO text. The data call gets FormatText("%j") text when text_time is set, and
  // ISO text otherwise. The && chain skips the later calls once one fails.
  bool Reading(int i) {
    const TimeValue time = kStart + i;
    const std::string iso = DateTimeToIsoText(TimeValueToDateTime(time));
    const std::string tag = text_time_ ? FormatText("%j", time) : iso;
    const std::string value = std::to_string(i) + ".5";
    return Run("data", {"STN1", "WL", tag.c_str(), "S", value.c_str(), value.c_str()}) &&
           Run("poll", {iso.c_str(), "STN1"}) && Run("update", {iso.c_str(), "STN1"});
  }

 private:
  // prepared_ is ANDed with each result, so one failed prepare stays failed through the later
  // ones. With zero typed parameters, the server infers the parameter types.
  void Prepare(const char* name, const char* sql) {
    PGresult* result = PQprepare(conn_, name, sql, 0, nullptr);
    prepared_ = prepared_ && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!prepared_) std::fprintf(stderr, "%s", PQerrorMessage(conn_));
    PQclear(result);
  }
  // Parameters go as text, with null lengths and formats. Success means the call returned rows
  // (PGRES_TUPLES_OK), which is what SELECT * FROM a function yields.
  bool Run(const char* name, std::vector<const char*> values) {
    PGresult* result = PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(),
                                      nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    return ok;
  }

  PGconn* conn_ = nullptr;
  bool text_time_;
  bool prepared_ = true;
};

void RunKind(const std::string& kind) {
  TestDatabase db;
  std::string why;
  // Without a reachable PostgreSQL server, the kind is reported as skipped and the next one still
  // runs.
  if (!db.Create(TestEngine::kPostgresql, why)) {
    std::printf("%s: skipped (%s)\n", kind.c_str(), why.c_str());
    return;
  }
  auto admin = db.Connect();
  TDbError error;
  const std::string drop = kind == "hdb" ? "DROP TABLE QV_SITES, QV_SITESENSORS;" : "";
  if (!admin->ExecuteScript(drop + ProcedureSchema(kind), error) ||
      !admin->ExecuteScript("INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y');"
                            "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) "
                            "VALUES ('STN1', 'WL', 'Y')",
                            error)) {
    std::printf("%s: schema failed: %s\n", kind.c_str(), error.Message.c_str());
    return;
  }
  // The in-memory lookup marks the sensor enabled, so the look-up the InSQL store makes before
  // each reading finds it.
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kind == "hdb" ? kStoreHdb : kStoreInSql;
  setup.DatabaseName = db.alias();
  setup.LogFolder = db.folder() + "/log/";
  // Held as THDBSvr, which TInSQLSvr is assigned to, so both stores go through one interface in
  // the timed loop.
  std::unique_ptr<THDBSvr> store;
  if (kind == "hdb") {
    store = std::make_unique<THDBSvr>(setup, MakeContext(lookup), &db.provider());
  } else {
    store = std::make_unique<TInSQLSvr>(setup, MakeContext(lookup), &db.provider());
  }
  store->Prepare();
  std::string info, text;
  if (!store->Connect("bench", text)) {
    std::printf("%s: connect failed: %s\n", kind.c_str(), text.c_str());
    return;
  }
  // The search_path option points the bare connection at the same schema as the test database, so
  // both loops write to the same tables.
  TBare bare(
      std::string(std::getenv("QV_TEST_PG")) + " options='-c search_path=" + db.pg_schema() + "'",
      kind == "insql");
  // A failed prepare has already printed the server's message to stderr.
  if (!bare.ok()) return;
  double best_store = 0, best_bare = 0;
  // Three rounds alternate store and bare, and each path keeps its best rate.
  for (int round = 0; round < 3; ++round) {
    // Before each timed loop, the data table and the site's poll and update times are reset, so
    // each run starts from the same empty state and never updates rows left by the previous run.
    admin->ExecuteScript(
        "DELETE FROM QV_DATA1; UPDATE QV_SITES SET LAST_POLL = NULL, "
        "LAST_UPDATE = NULL",
        error);
    best_store =
        std::max(best_store, Rate([&](int i) {
                   const TimeValue time = kStart + i;
                   const std::string value = std::to_string(i) + ".5";
                   return store->StoreDataValue("STN1", "WL", "$GOESTIMED", FormatText("%j", time),
                                                value, false, info, text) &&
                          store->UpdateLastPoll("STN1", time, info, text) &&
                          store->UpdateLastUpdate("STN1", time, info, text);
                 }));
    admin->ExecuteScript(
        "DELETE FROM QV_DATA1; UPDATE QV_SITES SET LAST_POLL = NULL, "
        "LAST_UPDATE = NULL",
        error);
    best_bare = std::max(best_bare, Rate([&](int i) { return bare.Reading(i); }));
  }
  // The ratio is 100 × store / bare. For example, 1800 against 2000 prints 90.0 %. A bare rate of
  // 0 prints 0 rather than dividing by zero.
  std::printf("%-6s readings/s: store %8.0f   bare libpq %8.0f   ratio %5.1f %%\n", kind.c_str(),
              best_store, best_bare, best_bare > 0 ? 100 * best_store / best_bare : 0);
}

}  // namespace
}  // namespace qv

// Each kind gets its own database. The exit code is 0 even when a kind was skipped or failed.
int main() {
  qv::RunKind("hdb");
  qv::RunKind("insql");
  return 0;
}
