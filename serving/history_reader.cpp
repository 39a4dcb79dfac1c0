/*
 * Reads one page of a station sensor's history from the number table and the text table, merged in
 * (time, source) order. Paging is by key: only rows strictly after (AfterTime, AfterSource) are
 * read, and More tells whether rows remain past the page.
 */
#include "serving/history_reader.h"

#include <algorithm>
#include <tuple>

#include "text/text_helpers.h"

namespace qv {
namespace {

// One statement per table: the value column differs.
constexpr char kNumberRows[] =
    "SELECT TIME_TAG, SOURCE, ED_VALUE FROM QV_DATA1 WHERE STATION_ID = :STATION_ID AND "
    "SENSORNAME = :SENSORNAME AND TIME_TAG >= :START_TIME AND TIME_TAG <= :END_TIME AND "
    "(TIME_TAG > :AFTER_TIME OR (TIME_TAG = :AFTER_TIME_SAME AND SOURCE > :AFTER_SOURCE)) "
    "ORDER BY TIME_TAG, SOURCE LIMIT :ROW_LIMIT";
constexpr char kTextRows[] =
    "SELECT TIME_TAG, SOURCE, TEXT_VALUE FROM QV_TXTDATA1 WHERE STATION_ID = :STATION_ID AND "
    "SENSORNAME = :SENSORNAME AND TIME_TAG >= :START_TIME AND TIME_TAG <= :END_TIME AND "
    "(TIME_TAG > :AFTER_TIME OR (TIME_TAG = :AFTER_TIME_SAME AND SOURCE > :AFTER_SOURCE)) "
    "ORDER BY TIME_TAG, SOURCE LIMIT :ROW_LIMIT";

// The station and sensor names are upper-cased before matching. The page start goes in twice under
// two names, once for each place the statement uses it.
TDbParams QueryParams(const THistoryQuery& query) {
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(query.Station));
  params.SetText("SENSORNAME", UpperCase(query.Sensor));
  params.SetDateTime("START_TIME", query.Start);
  params.SetDateTime("END_TIME", query.End);
  params.SetDateTime("AFTER_TIME", query.AfterTime);
  params.SetDateTime("AFTER_TIME_SAME", query.AfterTime);
  params.SetText("AFTER_SOURCE", query.AfterSource);
  // One row beyond the page tells whether more remain.
  params.SetInteger("ROW_LIMIT", static_cast<int64_t>(query.MaxRows) + 1);
  return params;
}

// The columns come back as time, source and value. The row takes them in the order time, value,
// source. Rows are appended, so the results of both statements collect in one vector.
bool AddRows(IDbConnection& connection, const char* sql, const TDbParams& params,
             std::vector<THistoryRow>& rows, std::string& error) {
  TDbRows found;
  TDbError db_error;
  if (!connection.Execute(sql, params, &found, db_error)) {
    error = db_error.Message;
    return false;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    const std::vector<TDbValue>& row = found.row(i);
    rows.push_back(THistoryRow{row[0].AsDateTime(), row[2].AsText(), row[1].AsText()});
  }
  return true;
}

}  // namespace

// The page is reset first, so on failure it stays empty and `error` holds the message of the
// statement that failed. Rows already read from the first table are then dropped.
bool ReadHistory(IDbConnection& connection, const THistoryQuery& query, THistoryPage& page,
                 std::string& error) {
  page = THistoryPage();
  const TDbParams params = QueryParams(query);
  std::vector<THistoryRow> rows;
  if (!AddRows(connection, kNumberRows, params, rows, error) ||
      !AddRows(connection, kTextRows, params, rows, error)) {
    return false;
  }
  // Each table gives at most MaxRows+1 rows in (time, source) order, which is enough to find the
  // first MaxRows+1 of the merge. With MaxRows 2 and three rows from each table, the six are
  // sorted, More is true, and the first two are kept.
  std::sort(rows.begin(), rows.end(), [](const THistoryRow& a, const THistoryRow& b) {
    return std::tie(a.Time, a.Source) < std::tie(b.Time, b.Source);
  });
  page.More = rows.size() > query.MaxRows;
  if (page.More) rows.resize(query.MaxRows);
  page.Rows = std::move(rows);
  return true;
}

}  // namespace qv
