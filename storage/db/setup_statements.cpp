/*
 * Builds the INSERT and UPDATE texts of the four setup records, and of template followers, from
 * the column lists of setup_columns.h. Each text is made on its function's first call into a
 * function-local static, which is initialized once even under concurrent calls, and is returned by
 * a reference that stays valid until program exit. UPDATE texts go through UpdateWithout, which
 * drops the named columns from the SET list and appends a WHERE clause naming the row's key
 * parameters.
 */
#include "storage/db/setup_statements.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "storage/db/setup_columns.h"

namespace qv::setup_sql {
namespace {

constexpr char kSites[] = "QV_SITES";
constexpr char kSiteSensors[] = "QV_SITESENSORS";
constexpr char kPollGroups[] = "QV_POLLGROUPS";
constexpr char kSensorDecodes[] = "QV_SITESENSORSDECODE";

constexpr char kStationRow[] = " WHERE STATION_ID = :STATION_ID";
// Callers must bind the parameter names used here, such as :STATIONID, and these need not match
// the column names they test.
constexpr char kSensorRow[] = " WHERE STE_STATION_ID = :STATIONID AND SENSORNAME = :SENSORNAME";
constexpr char kPollGroupRow[] = " WHERE GROUP_NUM = :GROUP_NUM ";
constexpr char kDecodeRow[] =
    " WHERE TOPIC = :TOPIC AND STATION = :STATION AND SENSOR = :SENSOR AND SEQNUM = :SEQNUM ";
constexpr char kFollowerRows[] = " WHERE TEMPLATE_NAME = :STATION_ID";
constexpr char kFollowerSensorRows[] = " WHERE TEMPLATE_NAME = :TEMPNAME";

using TColumnNames = std::span<const std::string_view>;

// Names in these lists are compared exactly, case included, with each column's Column text, so a
// spelling that differs from setup_columns.h leaves that column in the SET list.
constexpr std::string_view kStationKeys[] = {"STATION_ID"};
constexpr std::string_view kSensorKeys[] = {"STE_STATION_ID", "SENSORNAME"};
constexpr std::string_view kPollGroupKeys[] = {"GROUP_NUM"};
constexpr std::string_view kDecodeKeys[] = {"TOPIC", "STATION", "SENSOR", "SEQNUM"};
// What a follower keeps of its own: its name, its template and the Modbus
// layout of its registers.
constexpr std::string_view kFollowerOwnColumns[] = {
    "STATION_ID",      "TEMPLATE_NAME",    "MBCONSEC_REGISTER", "MBBASE_REGISTER",
    "MBREGISTER_TYPE", "MBREGISTER_COUNT", "MSGPARITY"};
constexpr std::string_view kFollowerSensorOwnColumns[] = {"STE_STATION_ID", "SENSORNAME",
                                                          "TEMPLATE_NAME"};

// UPDATE of the written columns of `columns` other than `left_out`.
template <class R>
std::string UpdateWithout(std::string_view table, std::span<const TSetupColumn<R>> columns,
                          TColumnNames left_out, std::string_view where) {
  // UpdateStatement receives a predicate that holds for a column only when its name is absent from
  // left_out. With kStationKeys, for example, STATION_ID is kept out of SET and appears only in
  // the WHERE clause.
  return UpdateStatement(
      table, columns,
      [left_out](const TSetupColumn<R>& c) {
        return std::find(left_out.begin(), left_out.end(), std::string_view(c.Column)) ==
               left_out.end();
      },
      where);
}

}  // namespace

const std::string& InsertStationSql() {
  static const std::string sql = InsertStatement(kSites, StationColumns());
  return sql;
}

const std::string& UpdateStationSql() {
  static const std::string sql = UpdateWithout(kSites, StationColumns(), kStationKeys, kStationRow);
  return sql;
}

const std::string& InsertSensorSql() {
  static const std::string sql = InsertStatement(kSiteSensors, SensorColumns());
  return sql;
}

const std::string& UpdateSensorSql() {
  static const std::string sql =
      UpdateWithout(kSiteSensors, SensorColumns(), kSensorKeys, kSensorRow);
  return sql;
}

const std::string& InsertPollGroupSql() {
  static const std::string sql = InsertStatement(kPollGroups, PollGroupColumns());
  return sql;
}

const std::string& UpdatePollGroupSql() {
  static const std::string sql =
      UpdateWithout(kPollGroups, PollGroupColumns(), kPollGroupKeys, kPollGroupRow);
  return sql;
}

const std::string& InsertDecodeSql() {
  static const std::string sql = InsertStatement(kSensorDecodes, SensorDecodeColumns());
  return sql;
}

const std::string& UpdateDecodeSql() {
  static const std::string sql =
      UpdateWithout(kSensorDecodes, SensorDecodeColumns(), kDecodeKeys, kDecodeRow);
  return sql;
}

const std::string& UpdateFollowersSql() {
  static const std::string sql =
      UpdateWithout(kSites, StationColumns(), kFollowerOwnColumns, kFollowerRows);
  return sql;
}

const std::string& UpdateFollowerSensorsSql() {
  static const std::string sql =
      UpdateWithout(kSiteSensors, SensorColumns(), kFollowerSensorOwnColumns, kFollowerSensorRows);
  return sql;
}

std::string StationTimesSql(const std::string& table) {
  // SQL parameters cannot stand for a table name, so the name is spliced into the text and only
  // the station is bound.
  return "SELECT MIN(TIME_TAG) AS FIRST_TAG, MAX(TIME_TAG) AS LAST_TAG FROM " + table +
         " WHERE STATION_ID = :STATION";
}

}  // namespace qv::setup_sql
