// The SQL of the data operations of the database stores: the value tables
// and their statements, each sensor's last value, the stations' times, the
// quality records, the purge and the checks. Every statement is a named
// constant here, or made once from the tables and columns named here; names
// and values received are always parameters, never SQL text.
#ifndef QV_STORAGE_DB_DATA_STATEMENTS_H_
#define QV_STORAGE_DB_DATA_STATEMENTS_H_

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "storage/db/db_params.h"

namespace qv {

// One value table of a schema, QV_DATA1 (numbers) or QV_TXTDATA1 (texts),
// and the statements over its rows. A row's key is :Timetag, :Sensor,
// :Station and :DType (the source letter); the value is :Value, and a new
// number row takes :OValue as its original value.
struct TValueTable {
  std::string Name;
  // The column a read returns.
  std::string ReadColumn;
  // The value of :Timetag, :Sensor and :Station (any source).
  std::string Read;
  // The row of the key, read before a write decides insert or update.
  std::string Find;
  std::string Insert;
  std::string Update;
  // Insert, returning a row only when the key was new (PostgreSQL's
  // ON CONFLICT): the pipelined batch's bet on a new row.
  std::string InsertIfNew;
  // Whether a row of :Timetag, :Sensor and :Station holds :Value (a number
  // within :Slack) under any source: a count in FOUND.
  std::string Holds;
  // The update of one alarm flag column to :Flag, by the code's second
  // character (see AlarmUpdate).
  std::array<std::string, 8> AlarmUpdates;

  // The update of the flag an alarm code names ("+H", "-l", ...: its second
  // character); null for other codes.
  const std::string* AlarmUpdate(char code) const;
};

// The parameters of a value row's write: the keys and :Value, and :OValue
// for the insert of a number.
TDbParams ValueWriteParams(const TDbParams& keys, const TDbValue& value, bool IsText, bool existed);

// The value tables of one schema.
struct TDataStatements {
  TValueTable Numbers;
  TValueTable Texts;
  const TValueTable& Values(bool IsText) const { return IsText ? Texts : Numbers; }
};

// The SQL store reads a number's ED_VALUE; the stores that write through
// the database's functions read its ORIG_VALUE.
const TDataStatements& SqlDataStatements();
const TDataStatements& ProcedureDataStatements();

// A table and the columns the statements here name of it; for the checks
// that every schema holds them.
struct TTableColumns {
  std::string_view Table;
  std::span<const std::string_view> Columns;
};
std::span<const TTableColumns> DataTableColumns();

namespace data_sql {

// ---- Checks and look-ups ----
// The version row that a live connection answers.
inline constexpr char kVersion[] = "SELECT * from QV_VER";
// Sensors whose data table is :Name.
inline constexpr char kSensorsOfTable[] = "SELECT * from QV_SITESENSORS where DATA_TABLE = :Name";
// The enabled sensor :SENSORNAME of station :STATION_ID.
inline constexpr char kEnabledSensor[] =
    "SELECT * FROM QV_SITESENSORS WHERE (STE_STATION_ID = :STATION_ID) AND "
    "(SENSORNAME = :SENSORNAME) AND  (QV_SITESENSORS.ENABLED = 'Y')";

// ---- Each sensor's last value (QV_LASTVALUES) ----
// Keys :Station and :Sensor; :Timetag, :IsText ("Y"/"N") and :Value.
inline constexpr char kLastValueTime[] =
    "SELECT TIME_TAG FROM QV_LASTVALUES WHERE SENSORNAME = :Sensor AND STATION_ID = :Station ";
const std::string& InsertLastValue(bool IsText);
const std::string& UpdateLastValue(bool IsText);

// ---- The stations' times: moved to :Timetag only when later ----
inline constexpr char kLastUpdate[] = "LAST_UPDATE";
inline constexpr char kLastPoll[] = "LAST_POLL";
// The update of `column` (kLastUpdate or kLastPoll) of station :Station.
const std::string& MoveStationTime(std::string_view column);

// ---- Quality records ----
// A GOES message's quality, keyed by :Address, :Timetag, :DecodeStr and
// :Failure_Code.
inline constexpr char kInsertGoesQuality[] =
    "INSERT INTO QV_GOESQC (NESDIS_ID,TIME_TAG,SOURCE,STATION_ID,FAILURE_CODE,"
    "SIG_STRENGTH,FREQ_OFFSET,MOD_INDEX, MOD_QUAL,CHANNEL,SAT_LOC,UC_STATUS,"
    "MESSAGE_LEN,ACTUAL_LEN,PARITY, BUFFER_EMPTY) VALUES (:Address, :Timetag, "
    ":DecodeStr, :Station, :Failure_Code, :Signal_Strength, :Frequency_Offset, "
    ":Modulation_Index, :Data_Quality, :Channel_Received, :GOES_Spacecraft, "
    ":Uplink_Carrier_Status, :Message_Data_Length, :Actual_Length, :Parity, "
    ":Buffer_Empty )";
inline constexpr char kUpdateGoesQuality[] =
    "UPDATE QV_GOESQC SET STATION_ID = :Station, SIG_STRENGTH = :Signal_Strength, "
    "FREQ_OFFSET = :Frequency_Offset ,  MOD_INDEX = :Modulation_Index, MOD_QUAL = "
    ":Data_Quality, CHANNEL = :Channel_Received, SAT_LOC = :GOES_Spacecraft,  "
    "UC_STATUS = :Uplink_Carrier_Status, MESSAGE_LEN = :Message_Data_Length, "
    "ACTUAL_LEN = :Actual_Length, PARITY = :Parity,  BUFFER_EMPTY = :Buffer_Empty  "
    "WHERE TIME_TAG = :Timetag AND NESDIS_ID = :Address AND SOURCE = :DecodeStr AND "
    "FAILURE_CODE = :Failure_Code";
// The battery voltage :Battery of the station's GOES rows of that time and
// source.
inline constexpr char kGoesBattery[] =
    "UPDATE QV_GOESQC SET BATTERY_VOLTAGE = :Battery  WHERE TIME_TAG = :Timetag AND "
    "SOURCE = :DecodeStr AND STATION_ID  = :Station";
// An RTU poll's quality, keyed by :STATION_ID, :TIME_TAG and :RX_TX.
inline constexpr char kInsertRtuQuality[] =
    "INSERT INTO QV_RTUQC (STATION_ID,TIME_TAG,RX_TX,PORT,SEQUENCENUM,OPCODE,STATUS,"
    "RETRIES,GOOD,BAD,CRC,BATTERY_VOLTAGE) VALUES (:STATION_ID,:TIME_TAG,:RX_TX,:PORT,"
    ":SEQUENCENUM,:OPCODE,:STATUS,:RETRIES,:GOOD,:BAD,:CRC,:BATTERY_VOLTAGE)";
inline constexpr char kUpdateRtuQuality[] =
    "UPDATE QV_RTUQC SET PORT = :PORT, SEQUENCENUM = :SEQUENCENUM, OPCODE = :OPCODE, "
    "STATUS = :STATUS, RETRIES = :RETRIES, GOOD = :GOOD, BAD = :BAD, CRC = :CRC, "
    "BATTERY_VOLTAGE = :BATTERY_VOLTAGE WHERE STATION_ID = :STATION_ID AND "
    "TIME_TAG = :TIME_TAG AND RX_TX = :RX_TX";

// ---- The purge: rows older than :TimeTag ----
inline constexpr char kPurgeValues[] = "DELETE FROM QV_DATA1 WHERE TIME_TAG < :TimeTag";
inline constexpr char kPurgeGoesQuality[] = "DELETE FROM QV_GOESQC WHERE TIME_TAG < :TimeTag";
inline constexpr char kPurgeRtuQuality[] = "DELETE FROM QV_RTUQC WHERE TIME_TAG < :TimeTag";
inline constexpr char kPurgeLog[] = "DELETE FROM QV_LOG WHERE TIME_TAG < :TimeTag";

}  // namespace data_sql
}  // namespace qv

#endif  // QV_STORAGE_DB_DATA_STATEMENTS_H_
