/*
 * Makes throwaway databases for the suites and the helpers used around them. TestDatabase::Create
 * picks a unique temporary folder and gives a provider its aliases file. For PostgreSQL it also
 * creates a private schema over an admin connection, writes the alias with that schema as
 * search_path, and loads the family schema through the provider. The destructor drops the schema
 * and deletes the folder. Free functions build trigger SQL, read back stored and logged values,
 * and stop or start the server through pg_ctl.
 */
#include "tests/db_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

#include "platform/db/family_schema.h"

namespace qv {
namespace {

// Together with the pid, this gives each TestDatabase in a process its own folder and schema name,
// for example "4321_2" for the second Create in pid 4321.
std::atomic<int> g_counter{0};

// An unset variable becomes an empty string, so callers test for emptiness, never null.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// This connects straight to QV_TEST_PG with no search_path option, so its statements act on the
// server's default schema. Create and the destructor use it to make and drop the private schema.
std::unique_ptr<IDbConnection> OpenAdmin(TDbError& error) {
  TDbAliasTarget target;
  target.Engine = TDbEngine::kPostgresql;
  target.Connection = Env("QV_TEST_PG");
  return TPlatformDbProvider::OpenTarget(target, {}, error);
}

int RunShell(const std::string& command) { return std::system(command.c_str()); }

// Joins the pieces of a shell command (appending avoids a bogus GCC 12
// -Wrestrict warning on chains of operator+).
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

std::string PgCtl(const std::string& action) {
  // As root, pg_ctl runs as the postgres user. The -w flag waits for the action to finish, so the
  // exit status the callers compare with 0 reflects the outcome.
  return Join({getuid() == 0 ? "runuser -u postgres -- " : "", "\"", Env("QV_PG_CTL"), "\" -D \"",
               Env("QV_PG_DATA"), "\" -w ", action, " >/dev/null 2>&1"});
}

}  // namespace

std::string TestEngineName(TestEngine engine) {
  return engine == TestEngine::kSqlite ? "Sqlite" : "Postgresql";
}

bool TestDatabase::Create(TestEngine engine, std::string& why) {
  engine_ = engine;
  const std::string unique = std::to_string(getpid()) + "_" + std::to_string(++g_counter);
  folder_ = (std::filesystem::temp_directory_path() / ("qv_db_" + unique)).string();
  std::filesystem::create_directories(folder_);
  provider_ = std::make_unique<TPlatformDbProvider>(folder_ + "/aliases.conf", folder_);
  if (engine == TestEngine::kSqlite) return true;
  if (Env("QV_TEST_PG").empty()) {
    why = "QV_TEST_PG is not set; run under scripts/with-services";
    return false;
  }
  TDbError error;
  auto admin = OpenAdmin(error);
  // schema_ is set before CREATE SCHEMA and cleared if that fails, so the destructor drops only a
  // schema that was made. If loading the family schema fails later, schema_ stays set and the
  // schema is still dropped.
  schema_ = "qvt_" + unique;
  if (!admin || !admin->ExecuteScript("CREATE SCHEMA " + schema_, error)) {
    why = "PostgreSQL: " + error.Message;
    schema_.clear();
    return false;
  }
  // The search_path option sends the unqualified table names of FamilySchema into the private
  // schema.
  pg_connection_ = Join({Env("QV_TEST_PG"), " options='-c search_path=", schema_, "'"});
  // This writes the PostgreSQL alias so that provider_->Open resolves it. A SQLite database never
  // reaches this line, so its alias stays unlisted.
  ListAlias("");
  auto connection = provider_->Open({alias_, "", ""}, error);
  if (!connection || !connection->ExecuteScript(FamilySchema(TDbEngine::kPostgresql), error)) {
    why = "PostgreSQL schema: " + error.Message;
    return false;
  }
  return true;
}

TestDatabase::~TestDatabase() {
  if (!schema_.empty()) {
    TDbError error;
    if (auto admin = OpenAdmin(error)) {
      // The result and error are ignored, because a failed drop must not fail teardown.
      admin->ExecuteScript("DROP SCHEMA " + schema_ + " CASCADE", error);
    }
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::unique_ptr<IDbConnection> TestDatabase::Connect() {
  TDbError error;
  auto connection = provider_->Open({alias_, "", ""}, error);
  // EXPECT, not ASSERT, lets the test go on, so callers must still check for null.
  EXPECT_NE(connection, nullptr) << error.Message;
  return connection;
}

void TestDatabase::ListAlias(const std::string& extra_lines) {
  // Opening the file truncates it: each call rewrites the whole file, and extra lines from a
  // previous call are lost.
  std::ofstream file(folder_ + "/aliases.conf");
  file << "[" << alias_ << "]\n";
  if (engine_ == TestEngine::kSqlite) {
    file << "engine = sqlite\npath = " << alias_ << ".db\n";
  } else {
    file << "engine = postgresql\nconnection = " << pg_connection_ << "\n";
  }
  file << extra_lines << "\n";
}

std::string RefusingTriggerSql(TestEngine engine, const std::string& table,
                               const std::string& event, const std::string& condition) {
  // The name depends only on table and event, which is why there can be one trigger per pair and
  // why the drop can rebuild the same name.
  const std::string name = "refuse_" + table + "_" + event;
  if (engine == TestEngine::kSqlite) {
    return "CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table + " WHEN " + condition +
           " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
  }
  // A BEFORE trigger hands back the row to go on with: OLD for a delete.
  return "CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF " +
         condition +
         " THEN RAISE EXCEPTION 'refused by the test'; END IF; IF TG_OP = 'DELETE' THEN RETURN "
         "OLD; END IF; RETURN NEW; END$$; CREATE TRIGGER " +
         name + " BEFORE " + event + " ON " + table + " FOR EACH ROW EXECUTE FUNCTION " + name +
         "()";
}

std::string DropRefusingTriggerSql(TestEngine engine, const std::string& table,
                                   const std::string& event) {
  const std::string name = "refuse_" + table + "_" + event;
  if (engine == TestEngine::kSqlite) return "DROP TRIGGER " + name;
  return "DROP TRIGGER " + name + " ON " + table + "; DROP FUNCTION " + name + "()";
}

bool PgServerControlAvailable() {
  return !Env("QV_PG_CTL").empty() && !Env("QV_PG_DATA").empty() && !Env("PGHOST").empty() &&
         !Env("PGPORT").empty();
}

bool StopPgServer() { return RunShell(PgCtl("-m fast stop")) == 0; }

bool StartPgServer() {
  const std::string log = Env("QV_PG_LOG").empty() ? "/dev/null" : Env("QV_PG_LOG");
  // The server of scripts/with-services listens only on its socket folder
  // and port, given on the command line: start needs them again.
  return RunShell(PgCtl(Join({"-l \"", log, "\" -o \"-k ", Env("PGHOST"), " -p ", Env("PGPORT"),
                              " -c listen_addresses=''\" start"}))) == 0;
}

std::set<int> StoredDataValues(TestDatabase& db) {
  std::set<int> values;
  auto connection = db.Connect();
  TDbRows rows;
  TDbError error;
  if (connection && connection->Execute("SELECT ED_VALUE FROM QV_DATA1", {}, &rows, error)) {
    for (size_t r = 0; r < rows.size(); ++r) {
      // AsFloat is truncated toward zero (12.7 becomes 12), and equal values collapse into one
      // entry of the set.
      values.insert(static_cast<int>(rows.Value(r, "ED_VALUE").AsFloat()));
    }
  }
  return values;
}

std::set<int> LoggedValues(const std::string& folder) {
  std::set<int> values;
  if (!std::filesystem::exists(folder)) return values;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // Only the text after the last comma counts: "a,b,7" gives 7 and "x,2.9" gives 2. Lines
      // without a comma are skipped, and atoi yields 0 for non-numeric text.
      const size_t comma = line.rfind(',');
      if (comma != std::string::npos) values.insert(std::atoi(line.c_str() + comma + 1));
    }
  }
  return values;
}

}  // namespace qv
