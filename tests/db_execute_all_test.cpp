// IDbConnection::ExecuteAll on both engines: in pipeline mode on
// PostgreSQL, one Execute after another on SQLite, with the same contract.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db_test_support.h"

namespace qv {
namespace {

// Gives S0 for 0 and S149 for 149; the same names are used both to build rows and to check them.
std::string SensorName(size_t index) {
  std::string name = "S";
  name += std::to_string(index);
  return name;
}

class DbExecuteAllTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    // When the engine is not available, the test is skipped with the reason rather than failed.
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    connection_ = db_.Connect();
    ASSERT_NE(connection_, nullptr);
  }

  bool Run(const std::string& sql) { return connection_->Execute(sql, {}, nullptr, error_); }

  int64_t Count(const std::string& table) {
    TDbRows rows;
    EXPECT_TRUE(connection_->Execute("SELECT count(*) AS N FROM " + table, {}, &rows, error_))
        << error_.message;
    // Uses EXPECT rather than ASSERT because the helper returns a value.
    return rows.Value(0, "N").AsInteger();
  }

  // `count` inserts of last values, sensor names S0, S1, ... each returning
  // its sensor name.
  static std::vector<TDbStatement> Inserts(size_t count) {
    // All statements share one SQL text and differ only in their parameters. RETURNING gives each
    // statement a row holding its sensor name.
    std::vector<TDbStatement> statements(count);
    for (size_t i = 0; i < count; ++i) {
      statements[i].sql =
          "INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME, NUM_VALUE) VALUES "
          "('STN1', :Sensor, :Value) RETURNING SENSORNAME";
      statements[i].params.SetText("Sensor", SensorName(i));
      statements[i].params.SetFloat("Value", static_cast<double>(i));
    }
    return statements;
  }

  TestDatabase db_;
  std::unique_ptr<IDbConnection> connection_;
  TDbError error_;
};

TEST_P(DbExecuteAllTest, RunsEveryStatementInOrderWithItsRows) {
  // Run sizes go from one statement up to 5000.
  for (size_t count : {1u, 2u, 100u, 101u, 1000u, 5000u}) {
    ASSERT_TRUE(Run("DELETE FROM QV_LASTVALUES")) << error_.message;
    // BEGIN makes the run one transaction, which is committed after ExecuteAll returns.
    ASSERT_TRUE(Run("BEGIN")) << error_.message;
    std::vector<TDbRows> rows;
    size_t failed = 0;
    ASSERT_TRUE(connection_->ExecuteAll(Inserts(count), &rows, failed, error_))
        << count << ": " << error_.message;
    ASSERT_TRUE(Run("COMMIT")) << error_.message;
    // There is one TDbRows per statement, in statement order: the first holds S0 and the last
    // S(count-1).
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
    ASSERT_TRUE(Run("DELETE FROM QV_LASTVALUES")) << error_.message;
    std::vector<TDbStatement> statements = Inserts(5000);
    // Statement bad reuses the name of the one before it, which is a duplicate key. For bad = 150,
    // S149 is repeated, so statements 0 to 149 succeed, failed is 150 and rows holds 150 results.
    statements[bad].params.SetText("Sensor", SensorName(bad - 1));
    ASSERT_TRUE(Run("BEGIN")) << error_.message;
    std::vector<TDbRows> rows;
    size_t failed = 0;
    EXPECT_FALSE(connection_->ExecuteAll(statements, &rows, failed, error_)) << bad;
    EXPECT_EQ(failed, bad);
    EXPECT_EQ(error_.code, kDbKeyViolation) << bad << ": " << error_.message;
    EXPECT_EQ(rows.size(), bad);
    // The rollback undoes the inserts made before the failure, leaving no row.
    ASSERT_TRUE(Run("ROLLBACK")) << error_.message;
    EXPECT_EQ(Count("QV_LASTVALUES"), 0) << bad;
  }
  // The connection still takes statements after the failed run.
  ASSERT_TRUE(Run("INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME) VALUES ('STN1', 'WL')"))
      << error_.message;
  EXPECT_EQ(Count("QV_LASTVALUES"), 1);
}

// More distinct texts than the connection keeps prepared, in one run.
TEST_P(DbExecuteAllTest, ManyDistinctStatementsInOneRun) {
  // 150 distinct texts with literal values and no parameters; a null rows pointer is accepted.
  std::vector<TDbStatement> statements(150);
  for (size_t i = 0; i < statements.size(); ++i) {
    statements[i].sql =
        "INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME, NUM_VALUE) VALUES "
        "('STN1', 'S" +
        std::to_string(i) + "', " + std::to_string(i) + ")";
  }
  ASSERT_TRUE(Run("BEGIN")) << error_.message;
  size_t failed = 0;
  ASSERT_TRUE(connection_->ExecuteAll(statements, nullptr, failed, error_)) << error_.message;
  ASSERT_TRUE(Run("COMMIT")) << error_.message;
  EXPECT_EQ(Count("QV_LASTVALUES"), 150);
}

// Calls of a stored function among statements; PostgreSQL only (SQLite has
// no procedures).
TEST_P(DbExecuteAllTest, CallsProceduresInTheRun) {
  if (GetParam() == TestEngine::kSqlite) GTEST_SKIP() << "no procedures on SQLite";
  // The function inserts for station STN2, so its rows never collide with the STN1 inserts it is
  // mixed with.
  ASSERT_TRUE(connection_->ExecuteScript(
      "CREATE FUNCTION QV_ADD_LAST(IN_SENSOR text) RETURNS integer AS "
      "'INSERT INTO QV_LASTVALUES (STATION_ID, SENSORNAME) VALUES (''STN2'', IN_SENSOR) "
      "RETURNING 1' LANGUAGE sql",
      error_))
      << error_.message;
  std::vector<TDbStatement> statements = Inserts(250);
  // Even-numbered statements become calls passing only IN_SENSOR; odd ones stay inserts.
  for (size_t i = 0; i < statements.size(); i += 2) {
    statements[i].procedure = true;
    statements[i].sql = "QV_ADD_LAST";
    statements[i].params.Clear();
    statements[i].params.SetText("IN_SENSOR", SensorName(i));
  }
  // bad = 0 runs clean. With bad = 120, that call repeats S118, which the call at 118 already
  // inserted for STN2, so the run fails at 120.
  for (size_t bad : {size_t{0}, size_t{120}}) {
    std::vector<TDbStatement> run = statements;
    if (bad > 0) run[bad].params.SetText("IN_SENSOR", SensorName(bad - 2));
    ASSERT_TRUE(Run("BEGIN")) << error_.message;
    std::vector<TDbRows> rows;
    size_t failed = 0;
    const bool ok = connection_->ExecuteAll(run, &rows, failed, error_);
    if (bad > 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(failed, bad);
      EXPECT_EQ(error_.code, kDbKeyViolation) << error_.message;
      ASSERT_TRUE(Run("ROLLBACK")) << error_.message;
      continue;
    }
    ASSERT_TRUE(ok) << error_.message;
    ASSERT_TRUE(Run("COMMIT")) << error_.message;
    ASSERT_EQ(rows.size(), statements.size());
    // The first result is the function's return value, 1.
    EXPECT_EQ(rows[0].row(0).front().AsInteger(), 1);
    EXPECT_EQ(Count("QV_LASTVALUES"), 250);
    // Empties the table after the clean pass, so the failing pass starts from no rows.
    ASSERT_TRUE(Run("DELETE FROM QV_LASTVALUES")) << error_.message;
  }
}

// Each test runs once per engine, named by TestEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, DbExecuteAllTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
