// History pages of one sensor from the SQL store's value tables, on both
// engines: (time, source) order over both tables, the range, the page size
// and going on after the last row.
#include "serving/history_reader.h"

#include <gtest/gtest.h>

#include "storage/db/db_date_time.h"
#include "tests/db_test_support.h"

namespace qv {
namespace {

// Tests ReadHistory, which pages through one sensor's rows of the numeric table QV_DATA1 and the
// text table QV_TXTDATA1, on both the SQLite and the PostgreSQL engine. Each test sets up a fresh
// database, inserts rows through Insert, and reads pages either one at a time or through ReadAll.
// ReadAll moves the (AfterTime, AfterSource) key to the last row of each page, so each page starts
// just after the one before it. Rows come back in (time, source) order across both tables and stay
// inside the query's range.
double At(int minute, int second = 0) {
  double date_time = 0;
  EncodeDateTime(TDateTimeParts{2003, 1, 2, 4, minute, second, 0}, date_time);
  return date_time;
}

class HistoryReaderTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    std::string why;
    // An engine that cannot be created here skips the test instead of failing it.
    if (!db_.Create(GetParam(), why)) GTEST_SKIP() << why;
    connection_ = db_.Connect();
    ASSERT_NE(connection_, nullptr);
  }

  void Insert(const char* table, const char* station, const char* sensor, double time,
              const char* source, TDbValue value) {
    // Numeric rows go to QV_DATA1's ED_VALUE column; any other table takes its value in
    // TEXT_VALUE.
    const std::string column = std::string(table) == "QV_DATA1" ? "ED_VALUE" : "TEXT_VALUE";
    TDbParams params;
    params.SetText("S", station);
    params.SetText("N", sensor);
    params.SetDateTime("T", time);
    params.SetText("SRC", source);
    params.Set("V", value);
    TDbError error;
    ASSERT_TRUE(connection_->Execute(std::string("INSERT INTO ") + table +
                                         " (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, " + column +
                                         ") VALUES (:S, :N, :T, :SRC, :V)",
                                     params, nullptr, error))
        << error.Message;
  }

  // Every page of the query, joined as "minute:second source value".
  std::vector<std::string> ReadAll(THistoryQuery query, std::vector<size_t>* sizes = nullptr) {
    std::vector<std::string> rows;
    // The guard ends the loop after 100 pages even if More never turns false.
    for (int guard = 0; guard < 100; ++guard) {
      THistoryPage page;
      std::string error;
      EXPECT_TRUE(ReadHistory(*connection_, query, page, error)) << error;
      if (sizes) sizes->push_back(page.Rows.size());
      for (const THistoryRow& row : page.Rows) {
        const TDateTimeParts parts = DecodeDateTime(row.Time);
        rows.push_back(std::to_string(parts.Minute) + ":" + std::to_string(parts.Second) + " " +
                       row.Source + " " + row.Value);
      }
      if (!page.More) break;
      // When More is set, the page must hold at least one row, because back() gives the key that
      // the next page starts after.
      query.AfterTime = page.Rows.back().Time;
      query.AfterSource = page.Rows.back().Source;
    }
    return rows;
  }

  TestDatabase db_;
  std::unique_ptr<IDbConnection> connection_;
};

TEST_P(HistoryReaderTest, PagesGoOnAfterTheLastRowInTimeAndSourceOrder) {
  for (int i = 0; i < 12; ++i) {
    Insert("QV_DATA1", "STN1", "WL", At(10 + i), "G", TDbValue::Float(i + 0.5));
  }
  // Two sources at one time tag, a text row between, rows outside the range
  // and of other sensors.
  Insert("QV_DATA1", "STN1", "WL", At(15), "A", TDbValue::Float(3));
  // The text row at 15:30 must fall between the numeric rows at 15:00 and 16:00 in the merged
  // order.
  Insert("QV_TXTDATA1", "STN1", "WL", At(15, 30), "G", TDbValue::Text("gate open"));
  Insert("QV_DATA1", "STN1", "WL", At(9), "G", TDbValue::Float(-1));
  Insert("QV_DATA1", "STN1", "WL", At(30), "G", TDbValue::Float(-1));
  Insert("QV_DATA1", "STN1", "TA", At(12), "G", TDbValue::Float(-1));
  Insert("QV_DATA1", "STN2", "WL", At(12), "G", TDbValue::Float(-1));

  // The station and sensor are lower case but the rows are upper case, and they still match. The
  // start key lies 1e-6 before 10:00, so the 10:00 row is included. The 21:00 row shows that the
  // end of the range is inclusive.
  THistoryQuery query{"stn1", "wl", At(10), At(21), At(10) - 1e-6, "", 5};
  std::vector<size_t> sizes;
  const std::vector<std::string> rows = ReadAll(query, &sizes);
  const std::vector<std::string> expected = {
      "10:0 G 0.5", "11:0 G 1.5", "12:0 G 2.5",        "13:0 G 3.5", "14:0 G 4.5",
      "15:0 A 3",   "15:0 G 5.5", "15:30 G gate open", "16:0 G 6.5", "17:0 G 7.5",
      "18:0 G 8.5", "19:0 G 9.5", "20:0 G 10.5",       "21:0 G 11.5"};
  EXPECT_EQ(rows, expected);
  // The range holds 14 rows: 12 from G, plus A at 15:00 and the text row. With pages of 5, that
  // gives 5, 5 and 4, and only the short last page clears More.
  EXPECT_EQ(sizes, (std::vector<size_t>{5, 5, 4}));

  // Going on inside a time tag: after source A of 15:00 comes G.
  query.AfterTime = At(15);
  query.AfterSource = "A";
  query.MaxRows = 1;
  THistoryPage page;
  std::string error;
  ASSERT_TRUE(ReadHistory(*connection_, query, page, error)) << error;
  ASSERT_EQ(page.Rows.size(), 1u);
  EXPECT_EQ(page.Rows[0].Source, "G");
  EXPECT_EQ(page.Rows[0].Value, "5.5");
  // More stays true because 16:00 and later rows are still in range.
  EXPECT_TRUE(page.More);
}

TEST_P(HistoryReaderTest, AnEmptyRangeHasNoRowsAndNoMore) {
  Insert("QV_DATA1", "STN1", "WL", At(10), "G", TDbValue::Float(1));
  THistoryPage page;
  std::string error;
  ASSERT_TRUE(
      ReadHistory(*connection_, {"STN1", "WL", At(11), At(20), At(11) - 1e-6, "", 10}, page, error))
      << error;
  EXPECT_TRUE(page.Rows.empty());
  EXPECT_FALSE(page.More);
}

// Each engine's name becomes the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Engines, HistoryReaderTest,
                         ::testing::Values(TestEngine::kSqlite, TestEngine::kPostgresql),
                         [](const auto& info) { return TestEngineName(info.param); });

}  // namespace
}  // namespace qv
