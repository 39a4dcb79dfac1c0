// The stored rows of one sensor, as history for live-value clients: the
// SQL store's value tables (QV_DATA1 for numbers, QV_TXTDATA1 for texts)
// read a page at a time in (TIME_TAG, SOURCE) order, so that a reader can
// go on after the last row it got.
//
// Example:
//   THistoryQuery query{"STN1", "WL", start, end, start - 1e-9, "", 1000};
//   if (ReadHistory(connection, query, page, error) && page.More) ...
#ifndef QV_SERVING_HISTORY_READER_H_
#define QV_SERVING_HISTORY_READER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "storage/db/db_connection.h"

namespace qv {

struct THistoryQuery {
  std::string Station;
  std::string Sensor;
  double Start = 0;  // local date-times, both inclusive
  double End = 0;
  // Rows come after (AfterTime, AfterSource): a later time tag, or the same
  // one with a greater source letter.
  double AfterTime = 0;
  std::string AfterSource;
  size_t MaxRows = 1000;
};

struct THistoryRow {
  double Time = 0;     // local date-time of the time tag
  std::string Value;   // the number in its shortest exact text, or the text
  std::string Source;  // the source letter of the row
};

struct THistoryPage {
  std::vector<THistoryRow> Rows;
  bool More = false;  // rows of the range remain after these
};

// Reads the next page of the query from both value tables, station and
// sensor upper-cased as the store writes them. False with `error` (the
// engine's message) when a statement fails.
bool ReadHistory(IDbConnection& connection, const THistoryQuery& query, THistoryPage& page,
                 std::string& error);

}  // namespace qv

#endif  // QV_SERVING_HISTORY_READER_H_
