#include "storage/db/db_server.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "storage/data_types.h"
#include "storage/db/data_statements.h"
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

}  // namespace

TDbServer::TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider)
    : TDbServer(setup, std::move(context), provider, SqlDataStatements()) {}

TDbServer::TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                     IDbProvider* provider, const TDataStatements& statements)
    : TReadingTextStore(setup, std::move(context)),
      CommandQuery(&Database),
      ReadQuery(&Database),
      Session(provider),
      DataSql(statements),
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
  const bool found =
      RunQuery(ReadQuery, data_sql::kSensorsOfTable, params, true, error) && !ReadQuery.IsEmpty();
  ReadQuery.Close();
  return found;
}

bool TDbServer::CheckConnection(std::string&) {
  Guard guard(Lock);
  TDbError error;
  if (!RunQuery(ReadQuery, data_sql::kVersion, {}, true, error)) {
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
  if (!RunQuery(ReadQuery, data_sql::kEnabledSensor, params, true, error)) {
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
  return RunQuery(CommandQuery, ValueWriteSql(IsText, existed),
                  ValueWriteParams(keys, value, IsText, existed), false, error);
}

bool TDbServer::ValueRowExists(const std::string& TableName, const TDbParams& keys, bool IsText,
                               bool& existed, TDbError& error) {
  existed = false;
  if (!RunQuery(CommandQuery, Statements().Values(IsText).Find, keys, true, error)) return false;
  existed = !CommandQuery.IsEmpty();
  CommandQuery.Close();
  NoteValueRow(TableName, keys, existed);
  return true;
}

const std::string& TDbServer::ValueWriteSql(bool IsText, bool existed) const {
  const TValueTable& table = Statements().Values(IsText);
  return existed ? table.Update : table.Insert;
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
  const std::string* update =
      Statements().Values(IsText).AlarmUpdate(Value.size() > 1 ? Value[1] : '\0');
  if (!update) return true;
  CommandQuery.Close();
  if (table.empty()) {
    ErrorText = FormatText("Error 620: Unable to locate \"%p.%p\" in database", Station, Sensor);
    return false;
  }
  TDbParams params = ValueKeys(Station, Sensor, DataType, tag);
  params.SetInteger("Flag", Value[0] == '-' ? -1 : 1);
  TDbError error;
  const bool ok = RunQuery(CommandQuery, *update, params, false, error);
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
  const std::string row = "QV_LASTVALUES\x1f" + UpperCase(Station) + '\x1f' + UpperCase(Sensor);
  if (last == 0) {
    RunLatestWrite(row, data_sql::InsertLastValue(IsText), params, error);
  } else if (last < when) {
    RunLatestWrite(row, data_sql::UpdateLastValue(IsText), params, error);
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
  if (!RunQuery(CommandQuery, data_sql::kLastValueTime, keys, true, error)) {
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
  if (!RunLatestWrite(name + '\x1f' + UpperCase(Station), data_sql::MoveStationTime(name), params,
                      error)) {
    ErrorText = FormatText(failure, Station);
    return false;
  }
  InfoText = FormatText(info, Station, time_text);
  return true;
}

bool TDbServer::UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                                 std::string& ErrorText) {
  return UpdateStationTime(data_sql::kLastUpdate, Station, Time, InfoText, ErrorText,
                           "Updated Last Update data: \"%p\" at \"%p\"",
                           "Error 615: Unable to update Last Update data: \"%p\"");
}

bool TDbServer::UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                               std::string& ErrorText) {
  return UpdateStationTime(data_sql::kLastPoll, Station, Time, InfoText, ErrorText,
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
  if (RunKeyedInsert(CommandQuery, data_sql::kInsertGoesQuality, params, error)) {
    InfoText =
        FormatText("Inserted Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  if (error.code == kDbKeyViolation &&
      RunQuery(CommandQuery, data_sql::kUpdateGoesQuality, params, false, error)) {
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
  if (RunKeyedInsert(query, data_sql::kInsertRtuQuality, params, error)) {
    return true;
  }
  if (error.code == kDbKeyViolation &&
      RunQuery(query, data_sql::kUpdateRtuQuality, params, false, error)) {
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
    if (RunQuery(CommandQuery, data_sql::kGoesBattery, params, false, error)) {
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
  const TValueTable& values = Statements().Values(IsText);
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(TimeTag));
  params.SetText("Sensor", UpperCase(Sensor));
  params.SetText("Station", UpperCase(Station));
  TDbError error;
  const bool found = RunQuery(ReadQuery, values.Read, params, true, error) && !ReadQuery.IsEmpty();
  if (found) {
    const TDbValue& stored = ReadQuery.Field(values.ReadColumn);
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
  TableName = Statements().Values(IsText).Name;
}

bool TDbServer::PurgeTable(const char* sql, double cutoff, const char* failure,
                           std::string& ErrorText) {
  TDbParams params;
  params.SetDateTime("TimeTag", cutoff);
  TDbError error;
  const bool ok = RunQuery(ReadQuery, sql, params, false, error);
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
    result &= PurgeTable(data_sql::kPurgeValues, cutoff,
                         "Error 626: Unable to purge old data from database", ErrorText);
  }
  result &= PurgeTable(data_sql::kPurgeGoesQuality, cutoff,
                       "Error 628: Unable to purge old GOES Quality data from database", ErrorText);
  result &= PurgeTable(data_sql::kPurgeRtuQuality, cutoff,
                       "Error 627: Unable to purge old Rtu Quality data from database", ErrorText);
  result &= PurgeTable(data_sql::kPurgeLog, cutoff,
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
