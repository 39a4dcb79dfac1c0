/*
 * Builds the SQL text of the value tables, each sensor's last value and the stations' times from
 * fixed table and column names, and hands each statement out by reference. MakeValueTable
 * assembles all statements of one table from the shared key clauses, and MakeDataStatements pairs
 * the number and text tables, which differ between schemas only in the column a number read
 * returns. Function-local statics build each set on its first call and keep it for the program's
 * life, so callers may hold the returned references. kDataTables pairs each table with the columns
 * these statements name, for the schema checks.
 */
#include "storage/db/data_statements.h"

namespace qv {
namespace {

constexpr char kNumbers[] = "QV_DATA1";
constexpr char kTexts[] = "QV_TXTDATA1";

// kReadKey leaves out SOURCE, so Read and Holds match a row of any source; kRowKey adds :DType and
// so picks exactly one row for Update and the alarm updates.
constexpr char kReadKey[] =
    " WHERE TIME_TAG = :Timetag AND SENSORNAME = :Sensor AND "
    "STATION_ID = :Station";
constexpr char kRowKey[] =
    " WHERE TIME_TAG = :Timetag AND SENSORNAME = :Sensor AND "
    "STATION_ID = :Station and SOURCE = :DType";
// DO NOTHING on an existing key returns no row, so an empty result means the key was already there
// and the value was not written.
constexpr char kNewRowSuffix[] =
    " ON CONFLICT (TIME_TAG, SENSORNAME, STATION_ID, SOURCE) DO NOTHING RETURNING TIME_TAG";

// The alarm flag columns by the second character of an alarm code.
constexpr char kAlarmCodes[] = "HhLlRAVG";
constexpr std::string_view kAlarmColumns[] = {"HIGH_HIGH_FLAG", "HIGH_FLAG",   "LOW_LOW_FLAG",
                                              "LOW_FLAG",       "ROC_FLAG",    "ALARM_FLAG",
                                              "STD_DEV_FLAG",   "AVG_DEV_FLAG"};
// kAlarmCodes holds eight letters plus its terminating NUL, so eight columns give 8 + 1 == 9; a
// code added without a column, or the reverse, stops the build.
static_assert(std::size(kAlarmColumns) + 1 == std::size(kAlarmCodes));

// A text table keeps one value in TEXT_VALUE for both stored and edited; a number table keeps the
// original in ORIG_VALUE and the edit in ED_VALUE, so Find reads the original, Update rewrites
// only the edit, and a number Insert sets both.
TValueTable MakeValueTable(const std::string& name, const std::string& read_column, bool texts) {
  const std::string stored = texts ? "TEXT_VALUE" : "ORIG_VALUE";
  const std::string edited = texts ? "TEXT_VALUE" : "ED_VALUE";
  TValueTable table;
  table.Name = name;
  table.ReadColumn = read_column;
  table.Read = "Select " + read_column + " FROM " + name + kReadKey;
  table.Find = "SELECT " + stored + " FROM " + name +
               " WHERE TIME_TAG = :Timetag AND SENSORNAME = :Sensor AND STATION_ID = :Station AND "
               "SOURCE = :DType";
  table.Update = "UPDATE " + name + " SET " + edited + " = :Value " + kRowKey;
  table.Insert = texts ? "INSERT INTO " + name +
                             "(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,TEXT_VALUE) VALUES (:Sensor, "
                             ":Station, :Timetag, :DType, :Value)"
                       : "INSERT INTO " + name +
                             "(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,ORIG_VALUE,ED_VALUE) VALUES "
                             "(:Sensor, :Station, :Timetag, :DType, :OValue, :Value)";
  // Same columns and parameters as Insert, so one parameter set serves both.
  table.InsertIfNew = table.Insert + kNewRowSuffix;
  // Numbers match within a tolerance: ED_VALUE 3.14 against :Value 3.1 with :Slack 0.05 gives 0.04
  // <= 0.05, so it counts; texts must be equal.
  table.Holds = "SELECT COUNT(*) AS FOUND FROM " + name + kReadKey + " AND " +
                (texts ? "TEXT_VALUE = :Value" : "ABS(ED_VALUE - :Value) <= :Slack");
  // Index i pairs kAlarmColumns[i] with the letter kAlarmCodes[i] that AlarmUpdate searches.
  for (size_t i = 0; i < table.AlarmUpdates.size(); ++i) {
    table.AlarmUpdates[i] =
        "UPDATE " + name + " SET " + std::string(kAlarmColumns[i]) + " = :Flag " + kRowKey;
  }
  return table;
}

// Only the number table's read column varies; the text table always reads TEXT_VALUE.
TDataStatements MakeDataStatements(const char* number_read_column) {
  return {MakeValueTable(kNumbers, number_read_column, false),
          MakeValueTable(kTexts, "TEXT_VALUE", true)};
}

constexpr std::string_view kLastValueColumns[] = {"STATION_ID", "SENSORNAME", "TIME_TAG",
                                                  "IS_TEXT",    "NUM_VALUE",  "TEXT_VALUE"};
constexpr std::string_view kSiteColumns[] = {"STATION_ID", "LAST_UPDATE", "LAST_POLL"};
constexpr std::string_view kSiteSensorColumns[] = {"STE_STATION_ID", "SENSORNAME", "ENABLED",
                                                   "DATA_TABLE"};
constexpr std::string_view kGoesColumns[] = {
    "NESDIS_ID",   "TIME_TAG",   "SOURCE",   "STATION_ID",   "FAILURE_CODE",   "SIG_STRENGTH",
    "FREQ_OFFSET", "MOD_INDEX",  "MOD_QUAL", "CHANNEL",      "SAT_LOC",        "UC_STATUS",
    "MESSAGE_LEN", "ACTUAL_LEN", "PARITY",   "BUFFER_EMPTY", "BATTERY_VOLTAGE"};
constexpr std::string_view kRtuColumns[] = {"STATION_ID",  "TIME_TAG", "RX_TX",  "PORT",
                                            "SEQUENCENUM", "OPCODE",   "STATUS", "RETRIES",
                                            "GOOD",        "BAD",      "CRC",    "BATTERY_VOLTAGE"};
constexpr std::string_view kLogColumns[] = {"TIME_TAG", "SOURCE", "DESCRIPTION"};

// QV_DATA1 has no TEXT_VALUE, QV_TXTDATA1 no ORIG_VALUE or ED_VALUE.
constexpr std::string_view kNumberColumns[] = {
    "SENSORNAME", "STATION_ID",     "TIME_TAG",     "SOURCE",       "ORIG_VALUE",
    "ED_VALUE",   "HIGH_HIGH_FLAG", "HIGH_FLAG",    "LOW_LOW_FLAG", "LOW_FLAG",
    "ROC_FLAG",   "ALARM_FLAG",     "STD_DEV_FLAG", "AVG_DEV_FLAG"};
constexpr std::string_view kTextColumns[] = {
    "SENSORNAME",     "STATION_ID",   "TIME_TAG",     "SOURCE",   "TEXT_VALUE",
    "HIGH_HIGH_FLAG", "HIGH_FLAG",    "LOW_LOW_FLAG", "LOW_FLAG", "ROC_FLAG",
    "ALARM_FLAG",     "STD_DEV_FLAG", "AVG_DEV_FLAG"};

const TTableColumns kDataTables[] = {{kNumbers, kNumberColumns},
                                     {kTexts, kTextColumns},
                                     {"QV_LASTVALUES", kLastValueColumns},
                                     {"QV_SITES", kSiteColumns},
                                     {"QV_SITESENSORS", kSiteSensorColumns},
                                     {"QV_GOESQC", kGoesColumns},
                                     {"QV_RTUQC", kRtuColumns},
                                     {"QV_LOG", kLogColumns}};

}  // namespace

// Case matters: 'H' gives the HIGH_HIGH_FLAG update and 'h' the HIGH_FLAG one. The loop stops
// before the terminating NUL, so a '\0' code also gives null.
const std::string* TValueTable::AlarmUpdate(char code) const {
  for (size_t i = 0; i < AlarmUpdates.size(); ++i) {
    if (code == kAlarmCodes[i]) return &AlarmUpdates[i];
  }
  return nullptr;
}

// :OValue is set only for a number row that did not exist, the one case whose Insert names it; an
// update and a text insert take just :Value.
TDbParams ValueWriteParams(const TDbParams& keys, const TDbValue& value, bool IsText,
                           bool existed) {
  TDbParams params = keys;
  params.Set("Value", value);
  if (!existed && !IsText) params.Set("OValue", value);
  return params;
}

const TDataStatements& SqlDataStatements() {
  static const TDataStatements statements = MakeDataStatements("ED_VALUE");
  return statements;
}

// The stores that write through the database's functions read ORIG_VALUE instead of ED_VALUE.
const TDataStatements& ProcedureDataStatements() {
  static const TDataStatements statements = MakeDataStatements("ORIG_VALUE");
  return statements;
}

std::span<const TTableColumns> DataTableColumns() { return kDataTables; }

namespace data_sql {

namespace {

// The statements of a sensor's last value in `column` (NUM_VALUE or
// TEXT_VALUE).
struct TLastValueStatements {
  // The update's guard moves the last value only to a later :Timetag or over a null one; an older
  // reading, or a missing row, changes no row.
  explicit TLastValueStatements(const std::string& column)
      : Insert("INSERT INTO QV_LASTVALUES (STATION_ID,SENSORNAME,TIME_TAG,IS_TEXT," + column +
               ") VALUES (:Station, :Sensor, :Timetag, :IsText, :Value)"),
        Update("UPDATE QV_LASTVALUES SET " + column +
               " = :Value, TIME_TAG = :Timetag, IS_TEXT = :IsText WHERE SENSORNAME = :Sensor AND "
               "STATION_ID = :Station AND (TIME_TAG < :Timetag OR TIME_TAG IS NULL)") {}
  std::string Insert;
  std::string Update;
};

// Both sets are built on the first call, whichever kind is asked for.
const TLastValueStatements& LastValueStatements(bool IsText) {
  static const TLastValueStatements number("NUM_VALUE");
  static const TLastValueStatements text("TEXT_VALUE");
  return IsText ? text : number;
}

}  // namespace

const std::string& InsertLastValue(bool IsText) { return LastValueStatements(IsText).Insert; }

const std::string& UpdateLastValue(bool IsText) { return LastValueStatements(IsText).Update; }

// Any column other than kLastPoll gets the LAST_UPDATE statement; both carry the same later-only
// guard as the last value.
const std::string& MoveStationTime(std::string_view column) {
  static const auto make = [](std::string name) {
    return "UPDATE QV_SITES SET " + name + " = :Timetag  WHERE STATION_ID = :Station AND (" + name +
           " < :Timetag OR " + name + " IS NULL)";
  };
  static const std::string last_update = make(kLastUpdate);
  static const std::string last_poll = make(kLastPoll);
  return column == kLastPoll ? last_poll : last_update;
}

}  // namespace data_sql
}  // namespace qv
