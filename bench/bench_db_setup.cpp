// Setup-table work through TDbServer beside bare C API loops issuing the
// same statements in the same run, on SQLite and on PostgreSQL:
//   - WriteSensorSetup, rows per second: new rows (INSERT) and existing rows
//     (INSERT refused by the key, then UPDATE);
//   - ReapplyTemplate (mode 0, every sensor) of a 10-sensor template with
//     two decoding steps per sensor to 200 followers, sensors per second.
// The sensor figures are the best of three alternating rounds, the
// reapply figures one round each; the ratio store /
// bare is printed (aim: 90 % or more). Wall-clock rates on a shared machine:
// compare ratios, not absolute figures. PostgreSQL needs the server of
// scripts/with-services; without it only SQLite runs.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "storage/db/db_params.h"
#include "storage/db/db_server.h"
#include "storage/db/setup_columns.h"
#include "storage/db/setup_statements.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// "prefix" followed by the number (appending avoids a bogus GCC 12
// -Wrestrict warning on chains of operator+).
std::string Numbered(const char* prefix, int n) {
  // For example Numbered("S", 7) gives "S7".
  std::string out = prefix;
  out.append(std::to_string(n));
  return out;
}

// Rows per timed loop; rates are this count divided by the loop's seconds.
constexpr int kSensorRows = 50;
constexpr int kTemplateSensors = 10;
// With kTemplateSensors this makes 2000 sensor copies per reapply.
constexpr int kFollowers = 200;

// One statement with its values in placeholder order.
struct TBoundStatement {
  std::string Sql;  // with $n placeholders
  // Values in the order of positional.Names, one per placeholder.
  std::vector<TDbValue> Values;
};

// Rewrites named ":NAME" placeholders to "$n" and fetches each name's value from params. Every
// placeholder name must therefore be bound in params.
TBoundStatement Bind(const std::string& sql, const TDbParams& params) {
  const TPositionalSql positional = ToPositionalSql(sql, TSqlDialect{'$', true, true});
  TBoundStatement out{positional.Text, {}};
  for (const std::string& name : positional.Names) out.Values.push_back(*params.Find(name));
  return out;
}

// ---- The bare engines: prepared once, bound and run per row ----

class IBare {
 public:
  // Statements are addressed by their index in the list given to the constructor.
  virtual ~IBare() = default;
  // Runs statement `index` of the prepared list with `values`; false on an
  // error (with the engine's key violation in `key_violation`).
  virtual bool Run(size_t index, const std::vector<TDbValue>& values, bool& key_violation) = 0;
  // Runs a text without parameters; the reapply loop uses it for BEGIN and COMMIT.
  virtual bool Exec(const char* sql) = 0;
};

class TBareSqlite : public IBare {
 public:
  // The busy timeout of 5000 ms makes the bare connection wait for a lock held by the store's
  // connection instead of failing at once.
  TBareSqlite(const std::string& path, const std::vector<std::string>& statements) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr,
                 nullptr);
    for (std::string text : statements) {
      // "$n" becomes "?n", SQLite's numbered parameter, so positions are kept.
      std::replace(text.begin(), text.end(), '$', '?');
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, nullptr);
      stmts_.push_back(stmt);
    }
  }
  ~TBareSqlite() override {
    for (sqlite3_stmt* stmt : stmts_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  bool Run(size_t index, const std::vector<TDbValue>& values, bool& key_violation) override {
    sqlite3_stmt* stmt = stmts_[index];
    for (size_t i = 0; i < values.size(); ++i) {
      const TDbValue& v = values[i];
      const int at = static_cast<int>(i + 1);
      // Binds by the value's type: null, 64-bit integer, double, otherwise text. SQLITE_TRANSIENT
      // copies the text because `text` dies at the end of the branch.
      if (v.IsNull()) {
        sqlite3_bind_null(stmt, at);
      } else if (v.type() == TDbType::kInteger) {
        sqlite3_bind_int64(stmt, at, v.AsInteger());
      } else if (v.type() == TDbType::kFloat) {
        sqlite3_bind_double(stmt, at, v.AsFloat());
      } else {
        const std::string text = v.AsText();
        sqlite3_bind_text(stmt, at, text.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    // Set on every call: true only for a primary-key violation, false on success or on any other
    // error.
    key_violation = sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY;
    return rc == SQLITE_DONE;
  }
  bool Exec(const char* sql) override {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> stmts_;
};

// The highest "$n" of a statement.
size_t ParameterCount(const std::string& sql) {
  size_t count = 0;
  for (size_t at = sql.find('$'); at != std::string::npos; at = sql.find('$', at + 1)) {
    count = std::max(count, static_cast<size_t>(std::atoi(sql.c_str() + at + 1)));
  }
  return count;
}

class TBarePostgresql : public IBare {
 public:
  // Prepares each statement on the server as "b0", "b1" and so on, in list order, and runs it by
  // that name. The session's date style is set to ISO, MDY so date texts are read in that order.
  TBarePostgresql(const std::string& connection, const std::vector<std::string>& statements) {
    conn_ = PQconnectdb(connection.c_str());
    PQclear(PQexec(conn_, "SET datestyle TO ISO, MDY"));
    for (size_t i = 0; i < statements.size(); ++i) {
      const std::string name = Numbered("b", static_cast<int>(i));
      PGresult* result = PQprepare(conn_, name.c_str(), statements[i].c_str(), 0, nullptr);
      // When type inference fails, the statement is prepared again with every parameter declared
      // as OID 25, PostgreSQL's text type.
      if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        // Untyped parameters in a select list: send them as texts.
        const std::vector<Oid> texts(ParameterCount(statements[i]), 25);
        PQclear(PQprepare(conn_, name.c_str(), statements[i].c_str(),
                          static_cast<int>(texts.size()), texts.data()));
      }
      PQclear(result);
    }
  }
  ~TBarePostgresql() override { PQfinish(conn_); }
  // Every non-null value goes as its text; nulls keep a null pointer, which libpq sends as SQL
  // NULL. SQLSTATE 23505 is a unique violation. With no error the field is null and key_violation
  // is false.
  bool Run(size_t index, const std::vector<TDbValue>& values, bool& key_violation) override {
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].IsNull()) continue;
      texts[i] = values[i].AsText();
      pointers[i] = texts[i].c_str();
    }
    PGresult* result =
        PQexecPrepared(conn_, (Numbered("b", static_cast<int>(index))).c_str(),
                       static_cast<int>(values.size()), pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    key_violation = state && std::string(state) == "23505";
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  bool Exec(const char* sql) override {
    PGresult* result = PQexec(conn_, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
  }

 private:
  PGconn* conn_ = nullptr;
};

// ---- The rows ----

TSensorSetup Sensor(const std::string& station, int n) {
  // One sensor row "S<n>" of `station` with the same fixed fields for every n, so every row has
  // the same shape.
  TSensorSetup s;
  ResetSensorSetup(station, Numbered("S", n), s);
  s.ENABLED = true;
  s.DESCRIPTION = "sensor " + std::to_string(n);
  s.UNITS = "ft";
  s.HIGH_LIMIT = 90.5f;
  s.ROC_INTERVAL = 600;
  return s;
}

// The UPDATE sets every sensor column except the two key columns and finds the row by them,
// through :STATIONID and :SENSORNAME.
std::string UpdateSensorSql() {
  return UpdateStatement(
      "QV_SITESENSORS", SensorColumns(),
      [](const auto& c) {
        return std::string_view(c.Column) != "STE_STATION_ID" &&
               std::string_view(c.Column) != "SENSORNAME";
      },
      " WHERE STE_STATION_ID = :STATIONID AND SENSORNAME = :SENSORNAME");
}

// Wall-clock seconds of `work` on a steady clock; its result goes to `ok`, and the time is
// returned even when it failed.
double Seconds(const std::function<bool()>& work, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TFigure {
  double Store = 0, Bare = 0;  // best rates, per second
};

// The ratio is store over bare in percent, e.g. 450 and 500 rows/s give 90 %; a bare rate of 0
// prints 0.
void Print(const char* engine, const char* what, const char* unit, const TFigure& f) {
  std::printf("%s: %s %.0f %s/s, bare loop %.0f %s/s, ratio %.0f %%\n", engine, what, f.Store, unit,
              f.Bare, unit, f.Bare > 0 ? 100.0 * f.Store / f.Bare : 0.0);
}

// Connects a store to the test database by its alias; returns null when Connect fails.
std::unique_ptr<TDbServer> OpenStore(TestDatabase& db) {
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreOracle;
  setup.DatabaseName = db.alias();
  setup.LogFolder = db.folder() + "/log/";
  auto store = std::make_unique<TDbServer>(
      setup, MakeContext(std::make_shared<TMemorySetupLookup>()), &db.provider());
  store->Prepare();
  std::string error;
  return store->Connect("bench_db_setup", error) ? std::move(store) : nullptr;
}

// SQLite opens the database file directly; PostgreSQL resolves the alias to a connection string.
// Statement indices follow `statements`.
std::unique_ptr<IBare> OpenBare(TestDatabase& db, const std::vector<std::string>& statements) {
  if (db.engine() == TestEngine::kSqlite) {
    return std::make_unique<TBareSqlite>(db.sqlite_path(), statements);
  }
  TDbAliasTarget target;
  TDbError error;
  db.provider().Resolve(db.alias(), target, error);
  return std::make_unique<TBarePostgresql>(target.Connection, statements);
}

// WriteSensorSetup of new rows, then of the same rows again (updates).
void SensorWrites(TestDatabase& db, const char* engine) {
  // The store writes rows of station "STORE" and the bare loop rows of "BARE", so the two never
  // meet on a key in the shared table.
  auto store = OpenStore(db);
  const std::string insert_sql = InsertStatement("QV_SITESENSORS", SensorColumns());
  const std::string update_sql = UpdateSensorSql();
  // The bare loops convert each record to its values too (the same column
  // layer), then bind and run them through the C API.
  auto values = [](const std::string& sql, int n) {
    TDbParams params;
    std::string why;
    BindRecord(Sensor("BARE", n), SensorColumns(), params, why);
    return Bind(sql, params);
  };
  // The insert becomes statement 0 and the update statement 1. The SQL is taken from row 0 because
  // the placeholders are the same for every row.
  auto bare = OpenBare(db, {values(insert_sql, 0).Sql, values(update_sql, 0).Sql});
  auto admin = db.Connect();
  TFigure insert, update;
  for (int round = 0; round < 3; ++round) {
    TDbError error;
    // Each round starts from an empty table, so the first store pass inserts and the second meets
    // existing keys. The bare passes then do the same with their own rows.
    admin->ExecuteScript("DELETE FROM QV_SITESENSORS", error);
    bool ok = false;
    const double store_insert = Seconds(
        [&] {
          std::string info, fail;
          for (int n = 0; n < kSensorRows; ++n) {
            if (!store->WriteSensorSetup(Sensor("STORE", n), info, fail)) return false;
          }
          return true;
        },
        ok);
    const double store_update = Seconds(
        [&] {
          std::string info, fail;
          for (int n = 0; n < kSensorRows; ++n) {
            if (!store->WriteSensorSetup(Sensor("STORE", n), info, fail)) return false;
          }
          return true;
        },
        ok);
    const double bare_insert = Seconds(
        [&] {
          bool key = false;
          for (int n = 0; n < kSensorRows; ++n) {
            if (!bare->Run(0, values(insert_sql, n).Values, key)) return false;
          }
          return true;
        },
        ok);
    const double bare_update = Seconds(
        [&] {
          bool key = false;
          for (int n = 0; n < kSensorRows; ++n) {
            // Mirrors the store's path on an existing row: the INSERT must fail with a key
            // violation, and success or any other error ends the loop with false. Only then does
            // the UPDATE run.
            if (bare->Run(0, values(insert_sql, n).Values, key) || !key) return false;
            if (!bare->Run(1, values(update_sql, n).Values, key)) return false;
          }
          return true;
        },
        ok);
    if (!ok) std::printf("%s: a bare sensor write failed\n", engine);
    // Best of three rounds, e.g. 50 rows in 0.1 s is 500 rows/s; a slower round never lowers the
    // figure.
    insert.Store = std::max(insert.Store, kSensorRows / store_insert);
    update.Store = std::max(update.Store, kSensorRows / store_update);
    insert.Bare = std::max(insert.Bare, kSensorRows / bare_insert);
    update.Bare = std::max(update.Bare, kSensorRows / bare_update);
  }
  Print(engine, "WriteSensorSetup insert", "rows", insert);
  Print(engine, "WriteSensorSetup update (key violation)", "rows", update);
}

// The template's sensors are copied to 200 followers; the copies are
// deleted between rounds.
constexpr char kFollowersSql[] = "SELECT station_id FROM qv_sites WHERE template_name = :TEMP_NAME";
constexpr char kAssignSql[] =
    "UPDATE qv_sites SET template_name = :Temp_Name WHERE station_id = :StnName";
constexpr char kSensorsSql[] =
    "SELECT sensorname FROM qv_sitesensors WHERE ste_station_id = :Template";

// Writes station TPL with ten sensors, each with decoding steps 1 and 2 under "GOES". It then
// writes followers F0 to F199 whose template is "STATION:TPL". Errors of these writes are not
// checked.
void PrepareTemplate(TestDatabase& db, TDbServer& store) {
  std::string info, error;
  TStationSetup station;
  ResetStationSetup("TPL", 0, station);
  store.WriteStationSetup(station, info, error);
  for (int n = 0; n < kTemplateSensors; ++n) {
    store.WriteSensorSetup(Sensor("TPL", n), info, error);
    for (int seq = 1; seq <= 2; ++seq) {
      TSensorDecodeSetup step;
      ResetSensorDecodeSetup("GOES", "TPL", Numbered("S", n), step);
      step.SEQNUM = seq;
      store.WriteSensorDecodeSetup(step, step.SENSOR, info, error);
    }
  }
  for (int f = 0; f < kFollowers; ++f) {
    ResetStationSetup(Numbered("F", f), 0, station);
    station.TEMPLATE_NAME = "STATION:TPL";
    store.WriteStationSetup(station, info, error);
  }
  (void)db;
}

// Indices follow the list built in Reapply: 0 selects the followers, 1 assigns the template, 2
// lists its sensors, 3 and 4 copy a sensor and its steps. The followers SELECT runs once, then F0
// to F199 are walked by number. Each sensor copy is one transaction, 2000 in all.
bool BareReapply(IBare& bare) {
  bool key = false;
  const TDbValue tpl = TDbValue::Text("TPL");
  if (!bare.Run(0, {tpl}, key)) return false;
  for (int f = 0; f < kFollowers; ++f) {
    const TDbValue station = TDbValue::Text(Numbered("F", f));
    // kAssignSql names Temp_Name before StnName, so its values go as {tpl, station}.
    if (!bare.Run(1, {tpl, station}, key) || !bare.Run(2, {tpl}, key)) return false;
    for (int n = 0; n < kTemplateSensors; ++n) {
      const TDbValue sensor = TDbValue::Text(Numbered("S", n));
      if (!bare.Exec("BEGIN") || !bare.Run(3, {station, tpl, sensor}, key) ||
          !bare.Run(4, {station, tpl, sensor}, key) || !bare.Exec("COMMIT")) {
        return false;
      }
    }
  }
  return true;
}

void Reapply(TestDatabase& db, const char* engine) {
  auto store = OpenStore(db);
  PrepareTemplate(db, *store);
  auto positional = [](const char* sql) {
    return ToPositionalSql(sql, TSqlDialect{'$', true, true}).Text;
  };
  auto bare = OpenBare(
      db, {positional(kFollowersSql), positional(kAssignSql), positional(kSensorsSql),
           positional(setup_sql::kCopyTemplateSensor), positional(setup_sql::kCopyTemplateSteps)});
  auto admin = db.Connect();
  // 200 followers times 10 sensors: 2000 sensors per reapply.
  const double copies = kFollowers * kTemplateSensors;
  TFigure figure;
  for (int round = 0; round < 1; ++round) {
    TDbError error;
    // Leaves only the template's sensors and steps, so both reapplies copy into followers that
    // hold none.
    const char* clear =
        "DELETE FROM QV_SITESENSORS WHERE STE_STATION_ID <> 'TPL';"
        "DELETE FROM QV_SITESENSORSDECODE WHERE STATION <> 'TPL'";
    admin->ExecuteScript(clear, error);
    bool ok = false;
    const double store_time = Seconds(
        [&] {
          TStringList list;
          std::string info, fail;
          // The store's run counts as good only if it succeeds and its list names all 200
          // followers.
          return store->ReapplyTemplate("*", "TPL", list, 0, info, fail) &&
                 list.size() == kFollowers;
        },
        ok);
    if (!ok) std::printf("%s: the store's reapply failed\n", engine);
    admin->ExecuteScript(clear, error);
    const double bare_time = Seconds([&] { return BareReapply(*bare); }, ok);
    if (!ok) std::printf("%s: the bare reapply failed\n", engine);
    // With a single round, max just takes that round's rate.
    figure.Store = std::max(figure.Store, copies / store_time);
    figure.Bare = std::max(figure.Bare, copies / bare_time);
  }
  Print(engine, "ReapplyTemplate 10 sensors x 200 followers", "sensors", figure);
}

// Each engine gets a fresh database of its own. When it cannot be made, the engine is reported as
// skipped and nothing else runs for it.
void RunEngine(TestEngine engine) {
  TestDatabase db;
  std::string why;
  const char* name = engine == TestEngine::kSqlite ? "SQLite" : "PostgreSQL";
  if (!db.Create(engine, why)) {
    std::printf("%s: skipped (%s)\n", name, why.c_str());
    return;
  }
  if (engine == TestEngine::kPostgresql) {
    // The private server of scripts/with-services: commits are not waited
    // for, so that the run measures the statements, not the disk, within a
    // minute. The store and the bare loop get the same setting.
    TDbError error;
    // ALTER ROLE ... SET takes effect for new sessions, so it reaches the store and bare
    // connections opened afterwards in SensorWrites and Reapply.
    db.Connect()->ExecuteScript("ALTER ROLE CURRENT_USER SET synchronous_commit = off", error);
    std::printf("%s: synchronous_commit = off for this run\n", name);
  }
  SensorWrites(db, name);
  Reapply(db, name);
}

}  // namespace
}  // namespace qv

// SQLite runs first, then PostgreSQL; the exit code is 0 even when an engine was skipped.
int main() {
  qv::RunEngine(qv::TestEngine::kSqlite);
  qv::RunEngine(qv::TestEngine::kPostgresql);
  return 0;
}
