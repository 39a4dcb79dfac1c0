#include "storage/db/db_server.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "storage/data_types.h"
#include "storage/db/db_date_time.h"
#include "storage/db/reading_params.h"
#include "storage/message_text.h"
#include "storage/quality_records.h"
#include "storage/store_types.h"
#include "storage/stored_password.h"
#include "text/formatter.h"
#include "text/number_text.h"
#include "text/scanner.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int kStoreAttempts = 3;
constexpr char kCrLf[] = "\r\n";

// The key of a value row: time, sensor, station and source letter.
TDbParams ValueKeys(const std::string& station, const std::string& sensor,
                    const std::string& data_type, const std::string& time_tag) {
  TDbParams keys;
  keys.SetDateTime("Timetag", TimeTagToDateTime(time_tag));
  keys.SetText("Sensor", UpperCase(sensor));
  keys.SetText("Station", UpperCase(station));
  keys.SetText("DType", DataTypeToSource(data_type));
  return keys;
}

// The flag column of an alarm code's second character; nullptr for others.
const char* AlarmColumn(char code) {
  switch (code) {
    case 'H':
      return "HIGH_HIGH_FLAG";
    case 'h':
      return "HIGH_FLAG";
    case 'L':
      return "LOW_LOW_FLAG";
    case 'l':
      return "LOW_FLAG";
    case 'R':
      return "ROC_FLAG";
    case 'A':
      return "ALARM_FLAG";
    case 'V':
      return "STD_DEV_FLAG";
    case 'G':
      return "AVG_DEV_FLAG";
    default:
      return nullptr;
  }
}

}  // namespace

TDbServer::TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider)
    : TReadingTextStore(setup, std::move(context)),
      CommandQuery(&Database),
      ReadQuery(&Database),
      Session(provider != nullptr ? provider : Context().Services.Databases),
      RetryPause([this] { Waits.Pause(std::chrono::seconds(1)); }) {}

TDbServer::~TDbServer() {
  {
    Guard guard(Lock);
    Database.Close();
    Session.Close();
  }
  BackupLog.Release();
}

bool TDbServer::RunQuery(TDbQuery& query, const std::string& sql, const TDbParams& params,
                         bool open, TDbError& error) {
  const bool batched = InBatch();
  if (batched) OpenBatchTransaction();
  if (batched && PipelineOpen()) {
    if (!open) return DeferWrite(sql, params);
    SendPendingOrAbandon();
  }
  const bool ok = query.Run(sql, params, open, error);
  if (!ok && batched) CheckBatchSurvived(error);
  return ok;
}

// ---- Connection ----

bool TDbServer::IsConnected() {
  Guard guard(Lock);
  return Database.Connected() && Session.Active();
}

void TDbServer::Prepare() {
  TGenServer::Prepare();
  AliasName = Setup.DatabaseName;
  LoginName = Setup.UserName;
  LoginPassword = DecipherStoredPassword(Cipher, Setup.Password);
}

bool TDbServer::Connect(const std::string& AppName, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Guard guard(Lock);
  if (Session.Name().empty()) Session.SetName(AppName + AliasName + "Session");
  Database.SetAliasName(AliasName);
  Database.SetLogin(LoginName, LoginPassword);
  Database.SetWaitGate(&Waits);
  bool result = Reconnect(ErrorText);
  BackupLog.Rebuild(Setup, ContextPtr(), AppName, ErrorText);
  if (result && Replay) Replay->ConnectionBack();
  return result;
}

int TDbServer::OpenDataFile(const std::string&, const std::string&, bool) { return 2; }

bool TDbServer::Reconnect(std::string& ErrorText) {
  Guard guard(Lock);
  CommitBatchInHand();
  CommandQuery.Close();
  ReadQuery.Close();
  TDbError error;
  if (Session.Open(error) && Database.Open(Session, error)) return true;
  ErrorText =
      FormatText("Error 504: Unable to connect to Quvanet data storage option - %p", error.message);
  return false;
}

bool TDbServer::Disconnect() {
  Guard guard(Lock);
  CommitBatchInHand();
  CommandQuery.Close();
  ReadQuery.Close();
  Database.Close();
  Session.Close();
  return true;
}

bool TDbServer::RemoveFile(const std::string&, bool) { return true; }

bool TDbServer::ObjectExists(const std::string& Name) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("Name", UpperCase(Name));
  TDbError error;
  const bool found = RunQuery(ReadQuery, "SELECT * from QV_SITESENSORS where DATA_TABLE = :Name",
                              params, true, error) &&
                     !ReadQuery.IsEmpty();
  ReadQuery.Close();
  return found;
}

bool TDbServer::CheckConnection(std::string&) {
  Guard guard(Lock);
  TDbError error;
  if (!RunQuery(ReadQuery, "SELECT * from QV_VER", {}, true, error)) {
    throw std::runtime_error(error.message);
  }
  const bool has_row = !ReadQuery.IsEmpty();
  ReadQuery.Close();
  return has_row;
}

bool TDbServer::SensorExists(const std::string& Station, const std::string& Sensor,
                             std::string& ErrorText) {
  return FindSensorRow(Station, Sensor, ErrorText) == TSensorRow::kPresent;
}

bool TDbServer::SensorRowPresent(const std::string& Station, const std::string& Sensor,
                                 std::string& ErrorText) {
  const TSensorRow row = FindSensorRow(Station, Sensor, ErrorText);
  if (row == TSensorRow::kAbsent) DeclineUnheldSensor();
  return row == TSensorRow::kPresent;
}

TDbServer::TSensorRow TDbServer::FindSensorRow(const std::string& Station,
                                               const std::string& Sensor, std::string& ErrorText) {
  ErrorText.clear();
  Guard guard(Lock);
  bool known = false;
  if (CachedSensor(Station, Sensor, known)) {
    if (!known)
      ErrorText = Station + "." + Sensor + " does not exist or not enabled in QV_SITESNSORS";
    return known ? TSensorRow::kPresent : TSensorRow::kAbsent;
  }
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(Station));
  params.SetText("SENSORNAME", UpperCase(Sensor));
  TDbError error;
  if (!RunQuery(ReadQuery,
                "SELECT * FROM QV_SITESENSORS WHERE (STE_STATION_ID = :STATION_ID) AND "
                "(SENSORNAME = :SENSORNAME) AND  (QV_SITESENSORS.ENABLED = 'Y')",
                params, true, error)) {
    ErrorText = FormatText("Error 656: Unable to access/read database for: \"%p.%p\" is \r\n%p",
                           Station, Sensor, error.message);
    return TSensorRow::kUnknown;
  }
  const bool found = !ReadQuery.IsEmpty();
  ReadQuery.Close();
  CacheSensor(Station, Sensor, found);
  if (!found)
    ErrorText = Station + "." + Sensor + " does not exist or not enabled in QV_SITESNSORS";
  return found ? TSensorRow::kPresent : TSensorRow::kAbsent;
}

// ---- Reading storage ----

bool TDbServer::TryStoreValue(const std::string& TableName, const TDbParams& keys,
                              const TDbValue& value, bool IsText, bool& existed, TDbError& error) {
  CommandQuery.Close();
  if (PipelineOpen() && BatchDecidesRow(TableName, keys, value, IsText, existed)) return true;
  if (!ValueRowExists(TableName, keys, IsText, existed, error)) return false;
  return RunQuery(CommandQuery, ValueWriteSql(TableName, IsText, existed),
                  ValueWriteParams(keys, value, IsText, existed), false, error);
}

bool TDbServer::ValueRowExists(const std::string& TableName, const TDbParams& keys, bool IsText,
                               bool& existed, TDbError& error) {
  const std::string column = IsText ? "TEXT_VALUE" : "ORIG_VALUE";
  existed = false;
  if (!RunQuery(CommandQuery,
                "SELECT " + column + " FROM " + TableName +
                    " WHERE TIME_TAG = :Timetag AND SENSORNAME = :Sensor AND "
                    "STATION_ID = :Station AND SOURCE = :DType",
                keys, true, error)) {
    return false;
  }
  existed = !CommandQuery.IsEmpty();
  CommandQuery.Close();
  NoteValueRow(TableName, keys, existed);
  return true;
}

std::string TDbServer::ValueWriteSql(const std::string& TableName, bool IsText, bool existed) {
  if (existed) {
    const std::string target = IsText ? "TEXT_VALUE" : "ED_VALUE";
    return "UPDATE " + TableName + " SET " + target +
           " = :Value  WHERE TIME_TAG = :Timetag AND "
           "SENSORNAME = :Sensor AND STATION_ID = :Station and SOURCE = :DType";
  }
  if (IsText) {
    return "INSERT INTO " + TableName +
           "(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,TEXT_VALUE) VALUES (:Sensor, "
           ":Station, :Timetag, :DType, :Value)";
  }
  return "INSERT INTO " + TableName +
         "(SENSORNAME,STATION_ID,TIME_TAG,SOURCE,ORIG_VALUE,ED_VALUE) VALUES "
         "(:Sensor, :Station, :Timetag, :DType, :OValue, :Value)";
}

TDbParams TDbServer::ValueWriteParams(const TDbParams& keys, const TDbValue& value, bool IsText,
                                      bool existed) {
  TDbParams params = keys;
  params.Set("Value", value);
  if (!existed && !IsText) params.Set("OValue", value);
  return params;
}

bool TDbServer::WriteDataValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  // A reading the filter did not decide is kept in the backup log.
  static constexpr TGateRule kRule{.PausedAnswer = false,
                                   .Cleared = TTextsCleared::kError,
                                   .EmptyFields = TEmptyFieldRule::kNote,
                                   .EmptyFieldAnswer = false,
                                   .DeclinedAnswer = false,
                                   .DeclinedNote = "Do not store data type ",
                                   .Undecided = TUndecidedRule::kKeep};
  std::string tag = TimeTag;
  if (const std::optional<bool> answer =
          GateReading(kRule, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText)) {
    return *answer;
  }
  Guard guard(Lock);
  if (!SensorExists(Station, Sensor, ErrorText)) {
    if (!ErrorText.empty()) {
      WriteBackup("", Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText);
    }
    return false;
  }
  CommandQuery.Close();
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  InfoText += kCrLf + ("Data stored to: " + table + ".");
  if (table.empty()) {
    ErrorText = FormatText("Error 620: Unable to locate \"%p.%p\" in database", Station, Sensor);
    WriteBackup(table, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText);
    return false;
  }
  std::string value = Value;
  TDbValue bound;
  if (IsText) {
    value = StoredTextValue(value);
    bound = TDbValue::Text(value);
  } else {
    InfoText += kCrLf + ("Value to store: " + value + ".");
    double number = 0;
    if (!ValueToFloat(value, number)) {
      ErrorText += kCrLf;
      ErrorText += "Error converting string to float";
      return false;
    }
    bound = TDbValue::Float(number);
  }
  const TDbParams keys = ValueKeys(Station, Sensor, DataType, tag);
  for (int attempt = 1; attempt <= kStoreAttempts; ++attempt) {
    bool existed = false;
    TDbError error;
    if (TryStoreValue(table, keys, bound, IsText, existed, error)) {
      CommandQuery.Close();
      if (existed) {
        StoreLastValue(Station, Sensor, tag, value, IsText);
        InfoText = FormatText("Updated %p value: \"%p.%p\" for \"%p\" is %p", DataType, Station,
                              Sensor, tag, value);
      } else {
        // An insert reports the last value's line only (the text of the
        // insert itself is never shown), so it is not formatted.
        StoreLastValue(Station, Sensor, tag, value, IsText);
        InfoText = FormatText("Inserted or updated last value: \"%p.%p\" for \"%p\" is %p", Station,
                              Sensor, tag, value);
      }
      return true;
    }
    CommandQuery.Close();
    ErrorText = Message619(table, Station, Sensor, tag, value, error.message) + "." + kCrLf +
                "Peforming retry: " + std::to_string(existed ? attempt - 1 : attempt);
    // A lost connection will not come back by waiting here: the reading
    // goes to the backup log at once and the worker's reconnect follows.
    // Nor will it once the waits are given up (a shutdown whose time is up).
    if (IsConnectionLost(error) || Waits.Closed()) break;
    if (attempt < kStoreAttempts && RetryPause) RetryPause();
  }
  WriteBackup(table, Station, Sensor, DataType, tag, value, IsText, InfoText, ErrorText);
  return false;
}

bool TDbServer::WriteAlarmValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  if (Paused || Value.empty() || Station.empty() || Sensor.empty()) return true;
  Guard guard(Lock);
  std::string tag = TimeTag;
  if (!ShouldStore(DataType, Station, Sensor, tag)) return true;
  if (!SensorExists(Station, Sensor, ErrorText)) return ErrorText.empty();
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  const char* column = AlarmColumn(Value.size() > 1 ? Value[1] : '\0');
  if (!column) return true;
  CommandQuery.Close();
  if (table.empty()) {
    ErrorText = FormatText("Error 620: Unable to locate \"%p.%p\" in database", Station, Sensor);
    return false;
  }
  TDbParams params = ValueKeys(Station, Sensor, DataType, tag);
  params.SetInteger("Flag", Value[0] == '-' ? -1 : 1);
  TDbError error;
  const bool ok = RunQuery(CommandQuery,
                           "UPDATE " + table + " SET " + column +
                               " = :Flag  WHERE TIME_TAG = :Timetag AND "
                               "SENSORNAME = :Sensor AND STATION_ID = :Station and SOURCE = :DType",
                           params, false, error);
  if (ok) {
    InfoText = FormatText("Updated ALARM data value: \"%p.%p\" for \"%p\" is %p", Station, Sensor,
                          tag, Value);
  } else {
    ErrorText = Message619(table, Station, Sensor, tag, Value, error.message);
  }
  return ok;
}

bool TDbServer::StoreLastValue(const std::string& Station, const std::string& Sensor,
                               const std::string& TimeTag, const std::string& Value, bool IsText) {
  if (Paused) return false;
  Guard guard(Lock);
  const double when = TimeTagToDateTime(TimeTag);
  TDbParams params;
  params.SetText("Sensor", UpperCase(Sensor));
  params.SetText("Station", UpperCase(Station));
  TDbError error;
  double last = 0;
  if (!ReadLastValueTime(params, last, error)) return true;
  params.SetDateTime("Timetag", when);
  params.SetText("IsText", IsText ? "Y" : "N");
  double number = 0;
  if (IsText) {
    params.SetText("Value", Value);
  } else if (ValueToFloat(Value, number)) {
    params.SetFloat("Value", number);
  } else {
    return true;
  }
  const std::string column = IsText ? "TEXT_VALUE" : "NUM_VALUE";
  const std::string row = "QV_LASTVALUES\x1f" + UpperCase(Station) + '\x1f' + UpperCase(Sensor);
  if (last == 0) {
    RunLatestWrite(row,
                   "INSERT INTO QV_LASTVALUES (STATION_ID,SENSORNAME,TIME_TAG,IS_TEXT," + column +
                       ") VALUES (:Station, :Sensor, :Timetag, :IsText, :Value)",
                   params, error);
  } else if (last < when) {
    RunLatestWrite(row,
                   "UPDATE QV_LASTVALUES SET " + column +
                       " = :Value, TIME_TAG = :Timetag, IS_TEXT = :IsText WHERE SENSORNAME = "
                       ":Sensor AND STATION_ID = :Station",
                   params, error);
  }
  if (last == 0 || last < when) NoteLastValueTime(params, when);
  CommandQuery.Close();
  return true;
}

bool TDbServer::RunLatestWrite(const std::string& row, const std::string& sql,
                               const TDbParams& params, TDbError& error) {
  if (InBatch()) OpenBatchTransaction();
  if (PipelineOpen()) return DeferLatest(row, sql, params);
  return RunQuery(CommandQuery, sql, params, false, error);
}

bool TDbServer::ReadLastValueTime(const TDbParams& keys, double& last, TDbError& error) {
  if (PipelineOpen() && BatchLastValueTime(keys, last)) return true;
  if (!RunQuery(CommandQuery,
                "SELECT TIME_TAG FROM QV_LASTVALUES WHERE SENSORNAME = :Sensor AND "
                "STATION_ID = :Station ",
                keys, true, error)) {
    return false;
  }
  last = CommandQuery.Field("TIME_TAG").AsDateTime();
  CommandQuery.Close();
  NoteLastValueTime(keys, last);
  return true;
}

bool TDbServer::WriteStationTime(const char* column, const std::string& Station, TimeValue Time,
                                 std::string& InfoText, std::string& ErrorText, const char* info,
                                 const char* failure) {
  if (Paused || Station.empty()) return true;
  Guard guard(Lock);
  const std::string time_text = FormatText("%j", Time);
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(time_text));
  params.SetText("Station", UpperCase(Station));
  const std::string name = column;
  TDbError error;
  if (!RunLatestWrite(name + '\x1f' + UpperCase(Station),
                      "UPDATE QV_SITES SET " + name +
                          " = :Timetag  WHERE STATION_ID = :Station AND (" + name +
                          " < :Timetag OR " + name + " IS NULL)",
                      params, error)) {
    ErrorText = FormatText(failure, Station);
    return false;
  }
  InfoText = FormatText(info, Station, time_text);
  return true;
}

bool TDbServer::UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                                 std::string& ErrorText) {
  return UpdateStationTime("LAST_UPDATE", Station, Time, InfoText, ErrorText,
                           "Updated Last Update data: \"%p\" at \"%p\"",
                           "Error 615: Unable to update Last Update data: \"%p\"");
}

bool TDbServer::UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                               std::string& ErrorText) {
  return UpdateStationTime("LAST_POLL", Station, Time, InfoText, ErrorText,
                           "Updated Last Poll data: \"%p\" at \"%p\"",
                           "Error 660: Unable to update Last Poll data: \"%p\"");
}

bool TDbServer::WriteGoesQuality(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  if (Paused || Station.empty()) return false;
  TNesData record;
  std::string scanned_tag = TimeTag;
  std::string data_type = DataType;
  ScanNesData(QualityText, record, scanned_tag, data_type);
  // The time is read as a time, not by character positions, so an
  // unpadded time is not stored as 1899-12-30.
  TimeValue time = 0;
  if (!ScanText(scanned_tag, "%J", time)) {
    ErrorText = FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"",
                           record.Address, scanned_tag);
    return false;
  }
  const std::string tag = FormatText("%j", time);
  Guard guard(Lock);
  TDbParams params;
  params.SetText("Address", record.Address);
  params.SetDateTime("Timetag", TimeTagToDateTime(tag));
  params.SetText("DecodeStr", DataTypeToSource(UpperCase(data_type)));
  params.SetText("Station", UpperCase(Station));
  params.Set("Failure_Code", CharParam(record.FailureCode, true));
  params.Set("Signal_Strength", IntegerOrNull(record.SignalStrength));
  params.Set("Frequency_Offset", IntegerOrNull(record.FrequencyOffset));
  params.SetText("Modulation_Index", record.ModulationIndex);
  params.Set("Data_Quality", CharParam(record.DataQuality, false));
  params.Set("Channel_Received", IntegerOrNull(record.Channel));
  params.Set("GOES_Spacecraft", CharParam(record.Spacecraft, false));
  params.SetText("Uplink_Carrier_Status", record.CarrierStatus);
  params.Set("Message_Data_Length", IntegerOrNull(record.MessageLength));
  params.Set("Actual_Length", IntegerOrNull(record.ActualLength));
  params.Set("Parity", IntegerOrNull(record.Parity));
  params.Set("Buffer_Empty", IntegerOrNull(record.BufferEmpty));
  TDbError error;
  if (RunKeyedInsert(CommandQuery,
                     "INSERT INTO QV_GOESQC (NESDIS_ID,TIME_TAG,SOURCE,STATION_ID,FAILURE_CODE,"
                     "SIG_STRENGTH,FREQ_OFFSET,MOD_INDEX, MOD_QUAL,CHANNEL,SAT_LOC,UC_STATUS,"
                     "MESSAGE_LEN,ACTUAL_LEN,PARITY, BUFFER_EMPTY) VALUES (:Address, :Timetag, "
                     ":DecodeStr, :Station, :Failure_Code, :Signal_Strength, :Frequency_Offset, "
                     ":Modulation_Index, :Data_Quality, :Channel_Received, :GOES_Spacecraft, "
                     ":Uplink_Carrier_Status, :Message_Data_Length, :Actual_Length, :Parity, "
                     ":Buffer_Empty )",
                     params, error)) {
    InfoText =
        FormatText("Inserted Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  if (error.code == kDbKeyViolation &&
      RunQuery(CommandQuery,
               "UPDATE QV_GOESQC SET STATION_ID = :Station, SIG_STRENGTH = :Signal_Strength, "
               "FREQ_OFFSET = :Frequency_Offset ,  MOD_INDEX = :Modulation_Index, MOD_QUAL = "
               ":Data_Quality, CHANNEL = :Channel_Received, SAT_LOC = :GOES_Spacecraft,  "
               "UC_STATUS = :Uplink_Carrier_Status, MESSAGE_LEN = :Message_Data_Length, "
               "ACTUAL_LEN = :Actual_Length, PARITY = :Parity,  BUFFER_EMPTY = :Buffer_Empty  "
               "WHERE TIME_TAG = :Timetag AND NESDIS_ID = :Address AND SOURCE = :DecodeStr AND "
               "FAILURE_CODE = :Failure_Code",
               params, false, error)) {
    InfoText =
        FormatText("Updated Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  ErrorText =
      FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"", record.Address, tag);
  return false;
}

bool TDbServer::WriteRtuQuality(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& QualityText,
                                std::string& InfoText, std::string& ErrorText) {
  (void)DataType;
  (void)InfoText;
  if (Paused || Station.empty()) return false;
  // Fields the text does not reach keep their zeros; only a time that does
  // not scan refuses the record.
  TRtuQC record;
  ScanRtuQC(QualityText, record);
  TimeValue time = 0;
  if (!ScanText(QualityText, "%J", time)) {
    ErrorText =
        FormatText("Error 629: Unable to insert Quality data for %p at \"%p\"", Station, TimeTag);
    return false;
  }
  Guard guard(Lock);
  TDbQuery query(&Database);
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(Station));
  params.SetDateTime("TIME_TAG", TimeValueToDateTime(time));
  params.SetText("RX_TX", UpperCase(record.RxTx.substr(0, 1)));
  const std::string port(TrimControls(UpperCase(record.Port)));
  if (port.empty()) {
    params.SetNull("PORT", TDbType::kText);
  } else {
    params.SetText("PORT", port);
  }
  params.SetInteger("SEQUENCENUM", record.SeqNum);
  params.SetInteger("OPCODE", record.Opcode);
  params.SetInteger("STATUS", record.Status);
  params.SetInteger("RETRIES", record.Retries);
  params.SetInteger("GOOD", record.Good);
  params.SetInteger("BAD", record.Bad);
  params.SetInteger("CRC", record.Crc);
  params.SetNull("BATTERY_VOLTAGE", TDbType::kFloat);
  TDbError error;
  if (RunKeyedInsert(
          query,
          "INSERT INTO QV_RTUQC (STATION_ID,TIME_TAG,RX_TX,PORT,SEQUENCENUM,OPCODE,STATUS,"
          "RETRIES,GOOD,BAD,CRC,BATTERY_VOLTAGE) VALUES (:STATION_ID,:TIME_TAG,:RX_TX,:PORT,"
          ":SEQUENCENUM,:OPCODE,:STATUS,:RETRIES,:GOOD,:BAD,:CRC,:BATTERY_VOLTAGE)",
          params, error)) {
    return true;
  }
  if (error.code == kDbKeyViolation &&
      RunQuery(query,
               "UPDATE QV_RTUQC SET PORT = :PORT, SEQUENCENUM = :SEQUENCENUM, OPCODE = :OPCODE, "
               "STATUS = :STATUS, RETRIES = :RETRIES, GOOD = :GOOD, BAD = :BAD, CRC = :CRC, "
               "BATTERY_VOLTAGE = :BATTERY_VOLTAGE WHERE STATION_ID = :STATION_ID AND "
               "TIME_TAG = :TIME_TAG AND RX_TX = :RX_TX",
               params, false, error)) {
    return true;
  }
  ErrorText =
      FormatText("Error 629: Unable to insert Quality data for %p at \"%p\"", Station, TimeTag);
  return false;
}

bool TDbServer::WriteGoesBattery(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& BatteryText,
                                 std::string& InfoText, std::string& ErrorText) {
  if (Paused || Station.empty()) return false;
  Guard guard(Lock);
  double battery = 0;
  TDbError error;
  if (ValueToFloat(BatteryText, battery)) {
    TDbParams params;
    params.SetFloat("Battery", battery);
    params.SetDateTime("Timetag", TimeTagToDateTime(TimeTag));
    params.SetText("DecodeStr", DataTypeToSource(DataType));
    params.SetText("Station", UpperCase(Station));
    if (RunQuery(CommandQuery,
                 "UPDATE QV_GOESQC SET BATTERY_VOLTAGE = :Battery  WHERE TIME_TAG = :Timetag AND "
                 "SOURCE = :DecodeStr AND STATION_ID  = :Station",
                 params, false, error)) {
      InfoText = FormatText("Updated Battery Quality data: \"%p\" at \"%p\"", Station, TimeTag);
      return true;
    }
  }
  ErrorText =
      FormatText("Error 658: Unable to update battery quality data for \"%p\" at ", Station);
  return false;
}

bool TDbServer::StoreRtuBattery(const std::string&, const std::string&, const std::string&,
                                const std::string&, std::string&, std::string&) {
  return Batched([] { return true; });
}

bool TDbServer::ReadDataValue(const std::string& Station, const std::string& Sensor,
                              const std::string& DataType, const std::string& TimeTag, bool IsText,
                              std::string& Value, std::string& InfoText, std::string& ErrorText) {
  (void)DataType;
  Guard guard(Lock);
  LastDigits = GetRightDigits(Station, Sensor);
  Value = "-1";
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  if (table.empty()) {
    ErrorText = FormatText("Error 622: No data table found to store \"%p.%p\"", Station, Sensor);
    return false;
  }
  const std::string column = IsText ? "TEXT_VALUE" : "ED_VALUE";
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(TimeTag));
  params.SetText("Sensor", UpperCase(Sensor));
  params.SetText("Station", UpperCase(Station));
  TDbError error;
  const bool found = RunQuery(ReadQuery,
                              "Select " + column + " FROM " + table +
                                  " WHERE TIME_TAG = :Timetag AND SENSORNAME = :Sensor AND "
                                  "STATION_ID = :Station",
                              params, true, error) &&
                     !ReadQuery.IsEmpty();
  if (found) {
    const TDbValue& stored = ReadQuery.Field(column);
    Value = IsText ? stored.AsText() : FormatText("%1.*r", LastDigits, stored.AsFloat());
    InfoText =
        FormatText("Read data value: \"%p.%p\" for \"%p\" is %p", Station, Sensor, TimeTag, Value);
  } else {
    ErrorText = FormatText("Error 625: Unable to read data from \"%p\" for \"%p.%p\" for %p", table,
                           Station, Sensor, TimeTag);
  }
  ReadQuery.Close();
  return found;
}

// ---- Day data file operations ----

bool TDbServer::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                              std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// ---- Auxiliary ----

void TDbServer::GetDataTableName(const std::string&, const std::string&, bool IsText,
                                 std::string& TableName) {
  TableName = IsText ? "QV_TXTDATA1" : "QV_DATA1";
}

bool TDbServer::PurgeTable(const char* table, double cutoff, const char* failure,
                           std::string& ErrorText) {
  TDbParams params;
  params.SetDateTime("TimeTag", cutoff);
  TDbError error;
  const bool ok =
      RunQuery(ReadQuery, std::string("DELETE FROM ") + table + " WHERE TIME_TAG < :TimeTag",
               params, false, error);
  if (!ok) AddLine(ErrorText, failure);
  return ok;
}

bool TDbServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  if (Setup.KeepDays < 1) return true;
  Guard guard(Lock);
  const double cutoff =
      TimeValueToDateTime(static_cast<TimeValue>(CurrentDayNumber()) * kSecondsPerDay) -
      Setup.KeepDays;
  bool result = true;
  if (Setup.StoreType == kStoreAccess) {
    result &= PurgeTable("QV_DATA1", cutoff, "Error 626: Unable to purge old data from database",
                         ErrorText);
  }
  result &= PurgeTable("QV_GOESQC", cutoff,
                       "Error 628: Unable to purge old GOES Quality data from database", ErrorText);
  result &= PurgeTable("QV_RTUQC", cutoff,
                       "Error 627: Unable to purge old Rtu Quality data from database", ErrorText);
  result &= PurgeTable("QV_LOG", cutoff,
                       "Error 655: Unable to purge old system Log data from database", ErrorText);
  return result;
}

void TDbServer::KeepUndecided(const std::string& Station, const std::string& Sensor,
                              const std::string& DataType, const std::string& TimeTag,
                              const std::string& Value, bool IsText, std::string& InfoText,
                              std::string& ErrorText) {
  Guard guard(Lock);
  WriteBackup("", Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
}

void RegisterDbServer() {
  for (uint8_t type : {kStoreOracle, kStoreAccess, kStoreSqlServer}) {
    RegisterStoreClassOf<TDbServer>(type);
  }
}

}  // namespace qv
