// The database access layer on both engines: the same statements must
// behave the same on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "storage/db/db_date_time.h"
#include "storage/db/db_session.h"
#include "tests/db_test_support.h"
#include "text/time_value.h"

namespace qv {
namespace {

// Each test gets a fresh database of the engine in its parameter, or is skipped with the reason
// when that engine is not available.
class DbLayerTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    connection_ = db_.Connect();
    ASSERT_NE(connection_, nullptr);
  }

  // Leaves the outcome in error_; rows may be null when no result is wanted.
  bool Run(const std::string& sql, const TDbParams& params, TDbRows* rows = nullptr) {
    return connection_->Execute(sql, params, rows, error_);
  }

  // A failure marks the test failed, names the SQL and returns empty rows.
  TDbRows Select(const std::string& sql, const TDbParams& params = {}) {
    TDbRows rows;
    EXPECT_TRUE(Run(sql, params, &rows)) << sql << ": " << error_.Message;
    return rows;
  }

  TestDatabase db_;
  std::unique_ptr<IDbConnection> connection_;
  TDbError error_;
};

TEST_P(DbLayerTest, NewDatabaseHasTheFamilySchema) {
  // A new database holds exactly one QV_VER row.
  EXPECT_EQ(Select("SELECT * FROM QV_VER").size(), 1u);
  // If a count query runs, the table exists.
  for (const char* table :
       {"QV_DATA1", "QV_TXTDATA1", "QV_LASTVALUES", "QV_GOESQC", "QV_RTUQC", "QV_SITES",
        "QV_SITESENSORS", "QV_POLLGROUPS", "QV_SITESENSORSDECODE", "QV_RECORDIDS", "QV_LOG"}) {
    EXPECT_TRUE(Run(std::string("SELECT count(*) FROM ") + table, {}))
        << table << ": " << error_.Message;
  }
}

TEST_P(DbLayerTest, TypedValuesRoundTrip) {
  // The same instant is written later as a text literal, so both paths must meet on this one
  // value.
  const double when = TimeTagToDateTime("12/31/2003 23:59:05");
  TDbParams p;
  p.SetText("Station", "STN1");
  p.SetDateTime("Timetag", when);
  p.SetText("IsText", "N");
  p.SetFloat("Value", 12.345678901234);
  ASSERT_TRUE(
      Run("INSERT INTO QV_LASTVALUES (STATION_ID,SENSORNAME,TIME_TAG,IS_TEXT,NUM_VALUE) "
          "VALUES (:Station, 'WL', :Timetag, :IsText, :Value)",
          p))
      << error_.Message;
  TDbParams q;
  // A null is set together with its type, here text.
  q.SetNull("Text", TDbType::kText);
  q.SetInteger("Channel", -42);
  ASSERT_TRUE(Run("UPDATE QV_LASTVALUES SET TEXT_VALUE = :Text WHERE STATION_ID = 'STN1'", q))
      << error_.Message;
  const TDbRows rows = Select("SELECT * FROM QV_LASTVALUES");
  ASSERT_EQ(rows.size(), 1u);
  // Column names match whatever their case: "station_id" finds STATION_ID.
  EXPECT_EQ(rows.Value(0, "station_id"), TDbValue::Text("STN1"));
  // TIME_TAG comes back typed as a date-time and exactly equal to the double that was written.
  EXPECT_EQ(rows.Value(0, "TIME_TAG").type(), TDbType::kDateTime);
  EXPECT_EQ(rows.Value(0, "TIME_TAG").AsDateTime(), when);
  // The float survives at full precision and is compared for exact equality.
  EXPECT_EQ(rows.Value(0, "NUM_VALUE"), TDbValue::Float(12.345678901234));
  EXPECT_TRUE(rows.Value(0, "TEXT_VALUE").IsNull());

  TDbParams r;
  r.SetInteger("Flag", -1);
  // A date-time written as a text literal reads back equal to the one bound as a parameter.
  // HIGH_FLAG keeps a negative integer.
  ASSERT_TRUE(
      Run("INSERT INTO QV_DATA1 (SENSORNAME,STATION_ID,TIME_TAG,SOURCE,HIGH_FLAG) "
          "VALUES ('WL','STN1','2003-12-31 23:59:05','S',:Flag)",
          r))
      << error_.Message;
  const TDbRows flags = Select("SELECT HIGH_FLAG, TIME_TAG FROM QV_DATA1");
  EXPECT_EQ(flags.Value(0, "HIGH_FLAG"), TDbValue::Integer(-1));
  EXPECT_EQ(flags.Value(0, "TIME_TAG").AsDateTime(), when);
}

TEST_P(DbLayerTest, DateTimesCompareAndConvertExactly) {
  // Time values a second apart, across a day and a year boundary.
  const TimeValue base = EncodeTimeValue(2003, 12, 31, 23, 59, 58);
  // Inserts four stations: S0 and S1 at 23:59:58 and 23:59:59 on 12/31/2003, then S2 and S3 at
  // 00:00:00 and 00:00:01 on the next day, which is in the next year.
  for (TimeValue tv = base; tv < base + 4; ++tv) {
    TDbParams p;
    p.SetDateTime("T", TimeValueToDateTime(tv));
    p.SetText("S", "S" + std::to_string(tv - base));
    ASSERT_TRUE(Run("INSERT INTO QV_SITES (STATION_ID, LAST_UPDATE) VALUES (:S, :T)", p))
        << error_.Message;
  }
  TDbParams cut;
  // Only base and base + 1 lie before the cut. Sorted newest first, S1 comes before S0.
  cut.SetDateTime("Cut", TimeValueToDateTime(base + 2));
  const TDbRows older = Select(
      "SELECT STATION_ID, LAST_UPDATE FROM QV_SITES WHERE LAST_UPDATE < :Cut "
      "ORDER BY LAST_UPDATE DESC",
      cut);
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older.Value(0, "STATION_ID").AsText(), "S1");
  // Both convert back to their exact time values.
  EXPECT_EQ(DateTimeToTimeValue(older.Value(0, "LAST_UPDATE").AsDateTime()), base + 1);
  EXPECT_EQ(DateTimeToTimeValue(older.Value(1, "LAST_UPDATE").AsDateTime()), base);
  // Milliseconds survive too.
  TDbParams ms;
  // Date-times count in days, so 0.250 / 86400 is a quarter second, and it reads back as ".250".
  ms.SetDateTime("T", TimeValueToDateTime(base) + 0.250 / 86400);
  ASSERT_TRUE(Run("UPDATE QV_SITES SET LAST_POLL = :T WHERE STATION_ID = 'S0'", ms));
  EXPECT_EQ(DateTimeToIsoText(Select("SELECT LAST_POLL FROM QV_SITES WHERE STATION_ID = 'S0'")
                                  .Value(0, "LAST_POLL")
                                  .AsDateTime()),
            "2003-12-31 23:59:58.250");
}

TEST_P(DbLayerTest, KeyViolationIsReportedAs9729) {
  const std::string insert =
      "INSERT INTO QV_LOG (TIME_TAG, SOURCE, DESCRIPTION) VALUES "
      "(:Timetag, :App, :Msg)";
  TDbParams p;
  p.SetDateTime("Timetag", TimeTagToDateTime("01/02/2003 04:05:06"));
  p.SetText("App", "QVCALC");
  p.SetText("Msg", "FIRST");
  // QV_LOG takes the first row; the identical second insert must fail with kDbKeyViolation.
  ASSERT_TRUE(Run(insert, p)) << error_.Message;
  EXPECT_FALSE(Run(insert, p));
  EXPECT_EQ(error_.Code, kDbKeyViolation);
  EXPECT_FALSE(error_.Message.empty());
  // The connection is still good after the violation.
  p.SetText("Msg", "SECOND");
  // After the violation, the same connection still runs statements and finds the first row.
  EXPECT_TRUE(
      Run("UPDATE QV_LOG SET DESCRIPTION = :Msg WHERE SOURCE = :App AND TIME_TAG = :Timetag", p))
      << error_.Message;
  EXPECT_EQ(Select("SELECT DESCRIPTION FROM QV_LOG").Value(0, "DESCRIPTION").AsText(), "SECOND");
}

TEST_P(DbLayerTest, OtherErrorsCarryTheEngineCodeAndMessage) {
  // A syntax error has a nonzero code that is not the key-violation code, and it carries a
  // message.
  EXPECT_FALSE(Run("SELEC nonsense", {}));
  EXPECT_NE(error_.Code, 0);
  EXPECT_NE(error_.Code, kDbKeyViolation);
  EXPECT_FALSE(error_.Message.empty());
  // The message for a missing table names the table.
  EXPECT_FALSE(Run("SELECT * FROM QV_NO_SUCH_TABLE", {}));
  EXPECT_NE(error_.Message.find("QV_NO_SUCH_TABLE"), std::string::npos) << error_.Message;
  // A parameter that has no value.
  EXPECT_FALSE(Run("SELECT * FROM QV_SITES WHERE STATION_ID = :Station", {}));
  // A placeholder bound to no value fails, and the message names the placeholder.
  EXPECT_NE(error_.Message.find("Station"), std::string::npos) << error_.Message;
}

TEST_P(DbLayerTest, ValuesNeverBecomeSql) {
  // The values are quotes, statement separators, a text that looks like a placeholder, a
  // 300-character text and non-ASCII bytes. Each is bound as a parameter into DESCRIPTION.
  const std::string hostile[] = {"O'Brien",  "x'; DROP TABLE QV_SITES; --", "a;b",
                                 ":Station", std::string(300, 'Q'),         "\x80\xA9\xFF latin"};
  int second = 0;
  for (const std::string& text : hostile) {
    TDbParams p;
    // Each row gets its own time, one second apart, expressed as a fraction of a day.
    p.SetDateTime("T", ++second / 86400.0);
    p.SetText("Source", text);
    ASSERT_TRUE(
        Run("INSERT INTO QV_LOG (TIME_TAG, SOURCE, DESCRIPTION) VALUES (:T, 'S', :Source)", p))
        << error_.Message;
    TDbParams q;
    q.SetText("Text", text);
    // The row is looked up by binding the same text again; exactly one row must match and come
    // back unchanged.
    const TDbRows rows = Select("SELECT DESCRIPTION FROM QV_LOG WHERE DESCRIPTION = :Text", q);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows.Value(0, "DESCRIPTION").AsText(), text);
  }
  // None of the texts ran as SQL: QV_SITES is still empty and QV_VER keeps its single row.
  EXPECT_EQ(Select("SELECT * FROM QV_SITES").size(), 0u);
  EXPECT_EQ(Select("SELECT * FROM QV_VER").size(), 1u);
}

TEST_P(DbLayerTest, BackquotedColumnNamesWork) {
  TDbParams p;
  // GROUP_NUM takes the text "7". INTERVAL is a SQL keyword, so the column is written in
  // backquotes while the parameter keeps the plain name.
  p.SetText("GROUP_NUM", "7");
  p.SetInteger("INTERVAL", 900);
  ASSERT_TRUE(
      Run("INSERT INTO QV_POLLGROUPS (GROUP_NUM, `INTERVAL`) VALUES (:GROUP_NUM, :INTERVAL)", p))
      << error_.Message;
  const TDbRows rows = Select("SELECT * FROM QV_POLLGROUPS WHERE `INTERVAL` = 900");
  ASSERT_EQ(rows.size(), 1u);
  // The value is read back under the lower-case name.
  EXPECT_EQ(rows.Value(0, "interval").AsInteger(), 900);
}

TEST_P(DbLayerTest, ManyDistinctStatementsStayCorrect) {
  // More texts than the statement cache holds, each run twice.
  for (int round = 0; round < 2; ++round) {
    // Runs 150 distinct texts, each twice, and each must return its own number.
    for (int i = 0; i < 150; ++i) {
      const std::string sql = "SELECT " + std::to_string(i) + " AS N FROM QV_VER";
      TDbRows rows;
      ASSERT_TRUE(Run(sql, {}, &rows)) << error_.Message;
      ASSERT_EQ(rows.Value(0, "N").AsInteger(), i);
    }
  }
}

TEST_P(DbLayerTest, SessionObjectsRunQueries) {
  // The session uses the test database's provider, and the database finds it by alias.
  TDbSession session(&db_.provider());
  TDbDatabase database;
  database.SetAliasName(db_.alias());
  TDbError error;
  TDbQuery query(&database);
  query.SetSql("SELECT * FROM QV_VER");
  // A query fails to open while its session and database are not yet open.
  EXPECT_FALSE(query.Open(error));  // not open yet
  ASSERT_TRUE(session.Open(error));
  ASSERT_TRUE(database.Open(session, error)) << error.Message;
  ASSERT_TRUE(query.Open(error)) << error.Message;
  EXPECT_TRUE(query.Active());
  EXPECT_FALSE(query.IsEmpty());
  EXPECT_EQ(query.Field("VERSION").AsText(), "1.0");
  query.SetSql("SELECT * FROM QV_SITES WHERE STATION_ID = :Station");
  // Setting new SQL closes the open query.
  EXPECT_FALSE(query.Active());
  query.Params().SetText("Station", "NONE");
  // The parameter is set after SetSql and is used by Open.
  ASSERT_TRUE(query.Open(error)) << error.Message;
  EXPECT_TRUE(query.IsEmpty());
  // On an empty result, a field reads as null.
  EXPECT_TRUE(query.Field("STATION_ID").IsNull());
}

// The SQL that takes a write lock until COMMIT, readers still allowed.
std::string WriteLockSql(TestEngine engine, const std::string& table) {
  // PostgreSQL takes a table lock only inside an explicit transaction, so BEGIN comes first in the
  // same script.
  return engine == TestEngine::kSqlite ? "BEGIN EXCLUSIVE"
                                       : "BEGIN; LOCK TABLE " + table + " IN EXCLUSIVE MODE";
}

TEST_P(DbLayerTest, ALockedTableTimesOut) {
  // The timeout is set on the alias before either connection is made.
  db_.ListAlias("busy_timeout = 50");
  auto holder = db_.Connect();
  auto writer = db_.Connect();
  TDbError error;
  ASSERT_TRUE(holder->ExecuteScript(WriteLockSql(GetParam(), "QV_VER"), error)) << error.Message;
  // Reading is still allowed under the lock; writing fails with a nonzero code until the holder
  // commits.
  EXPECT_TRUE(writer->Execute("SELECT * FROM QV_VER", {}, nullptr, error)) << error.Message;
  EXPECT_FALSE(writer->Execute("INSERT INTO QV_VER (VERSION) VALUES ('x')", {}, nullptr, error));
  EXPECT_NE(error.Code, 0);
  ASSERT_TRUE(holder->ExecuteScript("COMMIT", error));
  EXPECT_TRUE(writer->Execute("INSERT INTO QV_VER (VERSION) VALUES ('x')", {}, nullptr, error))
      << error.Message;
}

INSTANTIATE_TEST_SUITE_P(Engines, DbLayerTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

// SQLite only: the file's life.
class SqliteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(db_.Create(TestEngine::kSqlite, why)) << why;
  }
  TestDatabase db_;
};

TEST_F(SqliteFileTest, UsesWalAndFullSync) {
  auto connection = db_.Connect();
  TDbRows rows;
  TDbError error;
  // journal_mode is reported as text, while synchronous comes back as a number.
  ASSERT_TRUE(connection->Execute("PRAGMA journal_mode", {}, &rows, error));
  EXPECT_EQ(rows.row(0)[0].AsText(), "wal");
  ASSERT_TRUE(connection->Execute("PRAGMA synchronous", {}, &rows, error));
  EXPECT_EQ(rows.row(0)[0].AsInteger(), 2);  // FULL
}

// A writer waiting for another connection's lock gives up as soon as its
// wait gate closes, far inside its busy timeout, and does not wait again.
TEST_F(SqliteFileTest, AClosedWaitGateEndsALockWaitAtOnce) {
  // The busy timeout is set high, so a failure within 5 seconds can only come from the gate, which
  // closes after 300 ms.
  db_.ListAlias("busy_timeout = 20000");
  auto holder = db_.Connect();
  TWaitGate gate;
  TDbError error;
  // Only the writer is opened with the gate; the holder connects without one.
  auto writer = db_.provider().Open({db_.alias(), "", "", &gate}, error);
  ASSERT_NE(writer, nullptr) << error.Message;
  ASSERT_TRUE(holder->ExecuteScript("BEGIN EXCLUSIVE", error)) << error.Message;
  // The gate is closed from another thread while the writer waits on the lock.
  std::thread closer([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gate.Close();
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer->Execute("INSERT INTO QV_VER (VERSION) VALUES ('x')", {}, nullptr, error));
  const auto waited = std::chrono::steady_clock::now() - began;
  closer.join();
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the wait outlived its closed gate";
  // Pause on a closed gate returns false.
  EXPECT_FALSE(gate.Pause(std::chrono::seconds(20)));
  const auto again = std::chrono::steady_clock::now();
  // A second blocked insert fails just as quickly, because the closed gate allows no new wait.
  EXPECT_FALSE(writer->Execute("INSERT INTO QV_VER (VERSION) VALUES ('y')", {}, nullptr, error));
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(5));
  ASSERT_TRUE(holder->ExecuteScript("COMMIT", error));
  EXPECT_TRUE(writer->Execute("INSERT INTO QV_VER (VERSION) VALUES ('z')", {}, nullptr, error))
      << "an unlocked database needs no wait: " << error.Message;
}

TEST_F(SqliteFileTest, AnExistingDatabaseIsNotReshaped) {
  {
    auto connection = db_.Connect();
    TDbError error;
    // QV_VER is emptied through a connection that closes at the end of the block.
    ASSERT_TRUE(connection->ExecuteScript("DELETE FROM QV_VER", error));
  }
  auto connection = db_.Connect();
  TDbRows rows;
  TDbError error;
  // A second connection finds the table still empty, so the row is not put back.
  ASSERT_TRUE(connection->Execute("SELECT * FROM QV_VER", {}, &rows, error));
  EXPECT_TRUE(rows.empty());
}

TEST_F(SqliteFileTest, DeletedFileFailsInsteadOfWritingIntoTheVoid) {
  auto connection = db_.Connect();
  TDbError error;
  ASSERT_TRUE(connection->Execute("SELECT * FROM QV_VER", {}, nullptr, error));
  // The file is removed under an open connection; the next write must fail with a message about
  // deletion.
  std::filesystem::remove(db_.sqlite_path());
  EXPECT_FALSE(
      connection->Execute("INSERT INTO QV_VER (VERSION) VALUES ('x')", {}, nullptr, error));
  EXPECT_NE(error.Message.find("deleted"), std::string::npos) << error.Message;
  // Opening again makes a new database with the schema.
  auto again = db_.Connect();
  TDbRows rows;
  ASSERT_TRUE(again->Execute("SELECT * FROM QV_VER", {}, &rows, error)) << error.Message;
  EXPECT_EQ(rows.size(), 1u);
}

// Inside a transaction the file is looked at once more, at its end: a
// transaction over a file deleted meanwhile does not report a commit, and
// its rollback still ends it.
TEST_F(SqliteFileTest, CommitOverADeletedFileFails) {
  TDbError error;
  // Both spellings of ending a transaction are checked.
  for (const char* end : {"COMMIT", "end transaction"}) {
    SCOPED_TRACE(end);
    // Each spelling gets a fresh connection, because the previous round deleted the file.
    auto again = db_.Connect();
    ASSERT_TRUE(again->Execute("BEGIN IMMEDIATE", {}, nullptr, error)) << error.Message;
    ASSERT_TRUE(again->Execute("INSERT INTO QV_VER (VERSION) VALUES ('x')", {}, nullptr, error));
    std::filesystem::remove(db_.sqlite_path());
    // The end fails and the transaction stays open; ROLLBACK still closes it.
    EXPECT_FALSE(again->Execute(end, {}, nullptr, error));
    EXPECT_NE(error.Message.find("deleted"), std::string::npos) << error.Message;
    EXPECT_TRUE(again->InTransaction());
    EXPECT_TRUE(again->Execute("ROLLBACK", {}, nullptr, error)) << error.Message;
    EXPECT_FALSE(again->InTransaction());
  }
}

TEST_F(SqliteFileTest, HasNoStoredProcedures) {
  auto connection = db_.Connect();
  std::vector<TDbProcParam> params;
  TDbError error;
  // SQLite refuses procedures, and the message names the procedure and the need for PostgreSQL.
  EXPECT_FALSE(connection->DescribeProcedure("QV_UPDATE_LAST_POLL", params, error));
  EXPECT_NE(error.Message.find("QV_UPDATE_LAST_POLL"), std::string::npos);
  EXPECT_NE(error.Message.find("stored procedures need a PostgreSQL database"), std::string::npos)
      << error.Message;
}

// PostgreSQL only: stored procedures by name, parameters from the catalogue.
class PgProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Create(TestEngine::kPostgresql, why)) GTEST_SKIP() << why;
    connection_ = db_.Connect();
    ASSERT_NE(connection_, nullptr);
    TDbError error;
    // Creates one procedure, one function with two OUT parameters, one scalar function, and a STN1
    // site row for the procedure to update.
    ASSERT_TRUE(connection_->ExecuteScript(
        "CREATE PROCEDURE QV_UPDATE_LAST_POLL(IN_LAST_POLL TIMESTAMP, IN_STATION_ID VARCHAR) "
        "LANGUAGE SQL AS $$ UPDATE QV_SITES SET LAST_POLL = IN_LAST_POLL "
        "WHERE STATION_ID = IN_STATION_ID $$;"
        "CREATE FUNCTION QV_SCALE(IN_VALUE DOUBLE PRECISION, IN_TIMES INTEGER, "
        "OUT OUT_VALUE DOUBLE PRECISION, OUT OUT_NOTE TEXT) "
        "LANGUAGE SQL AS $$ SELECT IN_VALUE * IN_TIMES, 'x' || IN_TIMES $$;"
        "CREATE FUNCTION QV_CODE(IN_TEXT TEXT, IN_ADD INTEGER) RETURNS INTEGER "
        "LANGUAGE SQL AS $$ SELECT length(IN_TEXT) * 100 + IN_ADD $$;"
        "INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1');",
        error))
        << error.Message;
  }
  TestDatabase db_;
  std::unique_ptr<IDbConnection> connection_;
};

TEST_F(PgProcedureTest, ParametersComeFromTheCatalogue) {
  TDbDatabase database;
  TDbSession session(&db_.provider());
  database.SetAliasName(db_.alias());
  TDbError error;
  ASSERT_TRUE(session.Open(error) && database.Open(session, error)) << error.Message;
  TDbStoredProc proc(&database);
  // The name is given in lower case. The parameter list is read from the catalogue, with names in
  // lower case and types mapped to TDbType.
  ASSERT_TRUE(proc.Prepare("qv_update_last_poll", error)) << error.Message;
  ASSERT_EQ(proc.ParamList().size(), 2u);
  EXPECT_EQ(proc.ParamList()[0].Name, "in_last_poll");
  EXPECT_EQ(proc.ParamList()[0].Type, TDbType::kDateTime);
  EXPECT_EQ(proc.ParamList()[1].Type, TDbType::kText);
  // Values are set under upper-case names, which match the lower-case names from the catalogue.
  proc.Params().SetDateTime("IN_LAST_POLL", TimeTagToDateTime("05/06/2007 08:09:10"));
  proc.Params().SetText("IN_STATION_ID", "STN1");
  ASSERT_TRUE(proc.ExecProc(error)) << error.Message;
  TDbRows rows;
  ASSERT_TRUE(connection_->Execute("SELECT LAST_POLL FROM QV_SITES", {}, &rows, error));
  // The procedure wrote the time into STN1's LAST_POLL.
  EXPECT_EQ(DateTimeToIsoText(rows.Value(0, "LAST_POLL").AsDateTime()), "2007-05-06 08:09:10");

  // A misspelt parameter is refused rather than passed as null.
  proc.Params().SetText("IN_STATION", "STN1");
  // IN_STATION is not among the catalogue's names, so the call is refused even though
  // IN_STATION_ID is set.
  EXPECT_FALSE(proc.ExecProc(error));
  EXPECT_NE(error.Message.find("IN_STATION"), std::string::npos);
}

TEST_F(PgProcedureTest, FunctionsReturnTheirOutputs) {
  std::vector<TDbProcParam> params;
  TDbError error;
  ASSERT_TRUE(connection_->DescribeProcedure("QV_SCALE", params, error)) << error.Message;
  // There are two IN and two OUT parameters, in declared order: IN_VALUE, IN_TIMES, OUT_VALUE and
  // OUT_NOTE.
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[1].Type, TDbType::kInteger);
  EXPECT_EQ(params[2].Direction, TDbParamDirection::kOut);
  TDbParams values;
  values.SetFloat("in_value", 2.5);
  values.SetInteger("IN_TIMES", 4);
  TDbRows rows;
  // Parameter names match in any case. 2.5 * 4 gives 10 and 'x' || 4 gives "x4", returned as
  // columns named after the OUT parameters.
  ASSERT_TRUE(connection_->CallProcedure("qv_scale", values, &rows, error)) << error.Message;
  EXPECT_EQ(rows.Value(0, "out_value"), TDbValue::Float(10));
  EXPECT_EQ(rows.Value(0, "OUT_NOTE").AsText(), "x4");
  // An unknown procedure name is refused.
  EXPECT_FALSE(connection_->DescribeProcedure("QV_NO_SUCH_PROC", params, error));
}

// "@" names the same parameter; "@RETURN_VALUE" is the function's result.
TEST_F(PgProcedureTest, AtNamesAndReturnValue) {
  TDbDatabase database;
  TDbSession session(&db_.provider());
  database.SetAliasName(db_.alias());
  TDbError error;
  ASSERT_TRUE(session.Open(error) && database.Open(session, error)) << error.Message;
  TDbStoredProc proc(&database);
  ASSERT_TRUE(proc.Prepare("QV_CODE", error)) << error.Message;
  // Before ExecProc, the return value reads as null.
  EXPECT_TRUE(proc.Output("@RETURN_VALUE").IsNull());
  // The "@" prefix is optional, and the name's case does not matter.
  proc.Params().SetInteger("@IN_ADD", 7);
  proc.Params().SetText("@in_text", "abc");
  ASSERT_TRUE(proc.ExecProc(error)) << error.Message;
  // length("abc") * 100 + 7 = 307, readable with or without the "@".
  EXPECT_EQ(proc.Output("@RETURN_VALUE").AsInteger(), 307);
  EXPECT_EQ(proc.Output("RETURN_VALUE").AsInteger(), 307);
  proc.Params().SetText("@IN_NOPE", "x");
  // An unknown "@" name is refused and appears with its "@" in the message.
  EXPECT_FALSE(proc.ExecProc(error));
  EXPECT_NE(error.Message.find("@IN_NOPE"), std::string::npos) << error.Message;
}

// IDbConnection::ExecuteAll: in pipeline mode on PostgreSQL, one Execute
// after another on SQLite, with the same contract.
class DbExecuteAllTest : public DbLayerTest {
 protected:
  // Run, Select and error_ come from DbLayerTest, which also skips an engine that is not
  // available.
  static std::string SensorName(size_t index) {
    std::string name = "S";
    name += std::to_string(index);
    return name;
  }

  int64_t Count(const std::string& table) {
    // Counts through Select, which marks a failed query in the test.
    return Select("SELECT count(*) AS N FROM " + table).Value(0, "N").AsInteger();
  }

  // `count` inserts of last values, sensor names S0, S1, ... each returning
  // its sensor name.
  static std::vector<TDbStatement> Inserts(size_t count) {
    std::vector<TDbStatement> statements(count);
    for (size_t i = 0; i < count; ++i) {
      // All statements share one SQL text and differ only in parameters. RETURNING gives each
      // statement a row with its sensor name.
      statements[i].Sql =
          "INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME, NUM_VALUE) VALUES "
          "('STN1', :Sensor, :Value) RETURNING SENSORNAME";
      statements[i].Params.SetText("Sensor", SensorName(i));
      statements[i].Params.SetFloat("Value", static_cast<double>(i));
    }
    return statements;
  }
};

TEST_P(DbExecuteAllTest, RunsEveryStatementInOrderWithItsRows) {
  // Run sizes go from one statement to 5000, each run inside BEGIN and COMMIT.
  for (size_t count : {1u, 2u, 100u, 101u, 1000u, 5000u}) {
    ASSERT_TRUE(Run("DELETE FROM QV_LASTVALUES", {})) << error_.Message;
    ASSERT_TRUE(Run("BEGIN", {})) << error_.Message;
    std::vector<TDbRows> rows;
    size_t failed = 0;
    ASSERT_TRUE(connection_->ExecuteAll(Inserts(count), &rows, failed, error_))
        << count << ": " << error_.Message;
    ASSERT_TRUE(Run("COMMIT", {})) << error_.Message;
    // There is one TDbRows per statement, in order.
    ASSERT_EQ(rows.size(), count);
    EXPECT_EQ(rows.front().Value(0, "SENSORNAME").AsText(), "S0") << count;
    EXPECT_EQ(rows.back().Value(0, "SENSORNAME").AsText(), SensorName(count - 1)) << count;
    EXPECT_EQ(Count("QV_LASTVALUES"), static_cast<int64_t>(count));
  }
}

// The run of a failing statement, and the later ones, take no effect; the
// connection stays usable.
TEST_P(DbExecuteAllTest, StopsAtTheFirstFailure) {
  for (size_t bad : {1u, 99u, 100u, 150u, 4999u}) {
    ASSERT_TRUE(Run("DELETE FROM QV_LASTVALUES", {})) << error_.Message;
    std::vector<TDbStatement> statements = Inserts(5000);
    // Statement bad repeats the name before it. For bad = 99, S98 appears again, so statements 0
    // to 98 succeed, and failed and rows.size() are both 99.
    statements[bad].Params.SetText("Sensor", SensorName(bad - 1));
    ASSERT_TRUE(Run("BEGIN", {})) << error_.Message;
    std::vector<TDbRows> rows;
    size_t failed = 0;
    EXPECT_FALSE(connection_->ExecuteAll(statements, &rows, failed, error_)) << bad;
    EXPECT_EQ(failed, bad);
    EXPECT_EQ(error_.Code, kDbKeyViolation) << bad << ": " << error_.Message;
    EXPECT_EQ(rows.size(), bad);
    // The rollback undoes the inserts made before the failure.
    ASSERT_TRUE(Run("ROLLBACK", {})) << error_.Message;
    EXPECT_EQ(Count("QV_LASTVALUES"), 0) << bad;
  }
  // The connection still takes a plain insert.
  ASSERT_TRUE(Run("INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME) VALUES ('STN1', 'WL')", {}))
      << error_.Message;
  EXPECT_EQ(Count("QV_LASTVALUES"), 1);
}

// More distinct texts than the connection keeps prepared, in one run.
TEST_P(DbExecuteAllTest, ManyDistinctStatementsInOneRun) {
  std::vector<TDbStatement> statements(150);
  for (size_t i = 0; i < statements.size(); ++i) {
    // 150 distinct texts with literal values; ExecuteAll takes a null rows pointer.
    statements[i].Sql =
        "INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME, NUM_VALUE) VALUES "
        "('STN1', 'S" +
        std::to_string(i) + "', " + std::to_string(i) + ")";
  }
  ASSERT_TRUE(Run("BEGIN", {})) << error_.Message;
  size_t failed = 0;
  ASSERT_TRUE(connection_->ExecuteAll(statements, nullptr, failed, error_)) << error_.Message;
  ASSERT_TRUE(Run("COMMIT", {})) << error_.Message;
  EXPECT_EQ(Count("QV_LASTVALUES"), 150);
}

// Calls of a stored function among statements; PostgreSQL only (SQLite has
// no procedures).
TEST_P(DbExecuteAllTest, CallsProceduresInTheRun) {
  if (GetParam() == TestEngine::kSqlite) GTEST_SKIP() << "no procedures on SQLite";
  ASSERT_TRUE(connection_->ExecuteScript(
      "CREATE FUNCTION QV_ADD_LAST(IN_SENSOR text) RETURNS integer AS "
      "'INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME) VALUES (''STN2'', IN_SENSOR) "
      "RETURNING 1' LANGUAGE sql",
      error_))
      << error_.Message;
  std::vector<TDbStatement> statements = Inserts(250);
  // Even statements become calls that insert for STN2, while odd ones stay STN1 inserts, so the
  // two never collide.
  for (size_t i = 0; i < statements.size(); i += 2) {
    statements[i].Procedure = true;
    statements[i].Sql = "QV_ADD_LAST";
    statements[i].Params.Clear();
    statements[i].Params.SetText("IN_SENSOR", SensorName(i));
  }
  for (size_t bad : {size_t{0}, size_t{120}}) {
    std::vector<TDbStatement> run = statements;
    // At 120, the call repeats S118, already inserted by the call at 118, so the run fails there.
    if (bad > 0) run[bad].Params.SetText("IN_SENSOR", SensorName(bad - 2));
    ASSERT_TRUE(Run("BEGIN", {})) << error_.Message;
    std::vector<TDbRows> rows;
    size_t failed = 0;
    const bool ok = connection_->ExecuteAll(run, &rows, failed, error_);
    if (bad > 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(failed, bad);
      EXPECT_EQ(error_.Code, kDbKeyViolation) << error_.Message;
      ASSERT_TRUE(Run("ROLLBACK", {})) << error_.Message;
      continue;
    }
    ASSERT_TRUE(ok) << error_.Message;
    ASSERT_TRUE(Run("COMMIT", {})) << error_.Message;
    ASSERT_EQ(rows.size(), statements.size());
    // The first statement is a call, and its row holds the function's return value, 1.
    EXPECT_EQ(rows[0].row(0).front().AsInteger(), 1);
    EXPECT_EQ(Count("QV_LASTVALUES"), 250);
    // Empties the table before the next pass.
    ASSERT_TRUE(Run("DELETE FROM QV_LASTVALUES", {})) << error_.Message;
  }
}

// A run that fails in the middle, on PostgreSQL. A refused statement
// leaves the connection usable. A session that ends (the server terminates
// it inside the run, or it was ended before a run long enough to go out in
// pieces) is a lost connection: the run and every later operation say so,
// with the same short message each time, and none of them meets a
// connection still in pipeline mode.
TEST_P(DbExecuteAllTest, ARunThatBreaksOffLeavesNoConnectionInPipelineMode) {
  if (GetParam() == TestEngine::kSqlite) GTEST_SKIP() << "no server to end the session";
  // A trigger ends the connection's own session when NUM_VALUE is -1 and raises an error when it
  // is -2, so a run can break at a chosen statement.
  ASSERT_TRUE(connection_->ExecuteScript(
      "CREATE FUNCTION qv_break_run() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.NUM_VALUE = -1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
      "IF NEW.NUM_VALUE = -2 THEN RAISE EXCEPTION 'refused by the test'; END IF; "
      "RETURN NEW; END $$;"
      "CREATE TRIGGER qv_break_run BEFORE INSERT ON QV_LASTVALUES "
      "FOR EACH ROW EXECUTE FUNCTION qv_break_run();",
      error_))
      << error_.Message;
  // kRefused rejects the statement; kEndedInside ends the session at that statement; kEndedBefore
  // ends the session between two runs.
  enum class Failure { kRefused, kEndedInside, kEndedBefore };
  struct Case {
    Failure How;
    size_t At;  // the statement that fails (at the latest)
    bool Lost;
  };
  // For an ended session, At is only an upper bound, because the loss may show before that
  // statement's result does.
  const Case cases[] = {{Failure::kRefused, 150, false},
                        {Failure::kEndedInside, 0, true},
                        {Failure::kEndedInside, 99, true},
                        {Failure::kEndedInside, 150, true},
                        {Failure::kEndedBefore, 299, true}};
  // Long enough that a run's statements cannot wait in libpq's buffer for
  // the sync: they go out while the run is being sent.
  std::vector<TDbStatement> long_texts(300);
  // Builds 300 selects, each binding a 2000-character parameter: 600 000 characters in all.
  for (TDbStatement& statement : long_texts) {
    statement.Sql = "SELECT length(CAST(:Text AS text)) AS N";
    statement.Params.SetText("Text", std::string(2000, 'x'));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(c.How) << " at " << c.At);
    // Each case gets a fresh connection, because the lost cases leave theirs unusable.
    auto connection = db_.Connect();
    TDbError error;
    size_t failed = 0;
    std::vector<TDbStatement> run = Inserts(300);
    if (c.How == Failure::kEndedBefore) {
      run = long_texts;
      // One run goes through first; then the session is ended from the fixture's connection, using
      // its backend pid.
      ASSERT_TRUE(connection->ExecuteAll(run, nullptr, failed, error)) << error.Message;
      TDbRows rows;
      ASSERT_TRUE(connection->Execute("SELECT pg_backend_pid() AS PID", {}, &rows, error));
      TDbParams pid;
      pid.SetInteger("Pid", rows.Value(0, "PID").AsInteger());
      ASSERT_TRUE(Run("SELECT pg_terminate_backend(CAST(:Pid AS integer))", pid));
      // Waits up to 500 × 10 ms for the session to leave pg_stat_activity before the next run
      // starts.
      for (int wait = 0; wait < 500; ++wait) {
        const char* alive = "SELECT count(*) AS N FROM pg_stat_activity WHERE pid = :Pid";
        if (Select(alive, pid).Value(0, "N").AsInteger() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else {
      // -2 makes the trigger refuse statement At, and -1 ends the session there. BEGIN lets the
      // refused case roll back.
      run[c.At].Params.SetFloat("Value", c.How == Failure::kRefused ? -2 : -1);
      ASSERT_TRUE(connection->Execute("BEGIN", {}, nullptr, error)) << error.Message;
    }
    EXPECT_FALSE(connection->ExecuteAll(run, nullptr, failed, error));
    EXPECT_EQ(IsConnectionLost(error), c.Lost) << error.State << " " << error.Message;
    // A lost session may show before statement At, but never after it.
    EXPECT_LE(failed, c.At);
    if (!c.Lost) {
      // A refused run stops exactly at At with the trigger's message, and ROLLBACK then works.
      EXPECT_EQ(failed, c.At);
      EXPECT_NE(error.Message.find("refused by the test"), std::string::npos) << error.Message;
      EXPECT_TRUE(connection->Execute("ROLLBACK", {}, nullptr, error)) << error.Message;
    }
    std::string first_message;
    // Three rounds of a plain statement, a run and a procedure call. Each succeeds only when the
    // connection was kept, and no message mentions pipeline mode.
    for (int again = 0; again < 3; ++again) {
      TDbRows rows;
      EXPECT_EQ(connection->Execute("SELECT 1 AS ONE", {}, &rows, error), !c.Lost);
      EXPECT_EQ(error.Message.find("pipeline mode"), std::string::npos) << error.Message;
      EXPECT_EQ(connection->ExecuteAll(Inserts(3), nullptr, failed, error), !c.Lost);
      EXPECT_EQ(error.Message.find("pipeline mode"), std::string::npos) << error.Message;
      EXPECT_EQ(connection->CallProcedure("pg_backend_pid", {}, &rows, error), !c.Lost);
      EXPECT_EQ(error.Message.find("pipeline mode"), std::string::npos) << error.Message;
      if (!c.Lost) {
        // Clears the round's three inserts so that the next round's inserts do not repeat their
        // keys.
        ASSERT_TRUE(connection->Execute("DELETE FROM QV_LASTVALUES", {}, nullptr, error));
        continue;
      }
      EXPECT_TRUE(IsConnectionLost(error)) << error.State << " " << error.Message;
      // The first round's message is kept, and later rounds must repeat it exactly, with no
      // transaction left open.
      if (again == 0) first_message = error.Message;
      EXPECT_EQ(error.Message, first_message) << "the message grows with each failure";
      EXPECT_FALSE(connection->InTransaction());
    }
  }
  // Nothing of the broken runs took effect.
  EXPECT_EQ(Count("QV_LASTVALUES"), 0);
}

// Each test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, DbExecuteAllTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
