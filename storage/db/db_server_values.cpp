// TDbServer's value writes: a reading's value row (three attempts, then the
// backup log), its alarm flags, the sensor's last value and the stations'
// last-update and last-poll times, which only move forward.
#include <mutex>

#include "storage/data_types.h"
#include "storage/db/data_statements.h"
#include "storage/db/db_date_time.h"
#include "storage/db/db_server.h"
#include "storage/db/reading_params.h"
#include "storage/message_text.h"
#include "storage/quality_records.h"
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

bool TDbServer::TryStoreValue(const std::string& TableName, const TDbParams& keys,
                              const TDbValue& value, bool IsText, bool& existed, TDbError& error) {
  Db.Commands().Close();
  if (Db.PipelineOpen() &&
      Db.BatchDecidesRow(Statements().Values(IsText), keys, value, IsText, existed))
    return true;
  if (!ValueRowExists(TableName, keys, IsText, existed, error)) return false;
  return Db.Run(Db.Commands(), ValueWriteSql(IsText, existed),
                ValueWriteParams(keys, value, IsText, existed), false, error);
}

bool TDbServer::ValueRowExists(const std::string& TableName, const TDbParams& keys, bool IsText,
                               bool& existed, TDbError& error) {
  existed = false;
  if (!Db.Run(Db.Commands(), Statements().Values(IsText).Find, keys, true, error)) return false;
  existed = !Db.Commands().IsEmpty();
  Db.Commands().Close();
  Db.NoteValueRow(TableName, keys, existed);
  return true;
}

const std::string& TDbServer::ValueWriteSql(bool IsText, bool existed) const {
  const TValueTable& table = Statements().Values(IsText);
  return existed ? table.Update : table.Insert;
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
  Db.Commands().Close();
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
      Db.Commands().Close();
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
    Db.Commands().Close();
    ErrorText = Message619(table, Station, Sensor, tag, value, error.message) + "." + kCrLf +
                "Peforming retry: " + std::to_string(existed ? attempt - 1 : attempt);
    // A lost connection will not come back by waiting here: the reading
    // goes to the backup log at once and the worker's reconnect follows.
    // Nor will it once the waits are given up (a shutdown whose time is up).
    if (IsConnectionLost(error) || Db.WaitsAbandoned()) break;
    if (attempt < kStoreAttempts) Db.PauseBeforeRetry();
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
  Db.Commands().Close();
  if (table.empty()) {
    ErrorText = FormatText("Error 620: Unable to locate \"%p.%p\" in database", Station, Sensor);
    return false;
  }
  TDbParams params = ValueKeys(Station, Sensor, DataType, tag);
  params.SetInteger("Flag", Value[0] == '-' ? -1 : 1);
  TDbError error;
  const bool ok = Db.Run(Db.Commands(), *update, params, false, error);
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
  // Another server may write the row between the read above and this
  // write (two sites storing the same sensor): the update changes only an
  // older row, and an insert that finds the row made meanwhile updates it
  // on the same terms, so the latest reading wins whoever writes last.
  if (last == 0) {
    if (!Db.RunLatestWrite(row, data_sql::InsertLastValue(IsText), params, error) &&
        error.code == kDbKeyViolation) {
      Db.RunLatestWrite(row, data_sql::UpdateLastValue(IsText), params, error);
    }
  } else if (last < when) {
    Db.RunLatestWrite(row, data_sql::UpdateLastValue(IsText), params, error);
  }
  if (last == 0 || last < when) Db.NoteLastValueTime(params, when);
  Db.Commands().Close();
  return true;
}

bool TDbServer::ReadLastValueTime(const TDbParams& keys, double& last, TDbError& error) {
  if (Db.PipelineOpen() && Db.BatchLastValueTime(keys, last)) return true;
  if (!Db.Run(Db.Commands(), data_sql::kLastValueTime, keys, true, error)) {
    return false;
  }
  last = Db.Commands().Field("TIME_TAG").AsDateTime();
  Db.Commands().Close();
  Db.NoteLastValueTime(keys, last);
  return true;
}

bool TDbServer::WriteStationTime(const char* column, const std::string& Station, TimeValue Time,
                                 std::string& InfoText, std::string& ErrorText,
                                 const TStationTimeTexts& texts) {
  if (Paused || Station.empty()) return true;
  Guard guard(Lock);
  const std::string time_text = FormatText("%j", Time);
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(time_text));
  params.SetText("Station", UpperCase(Station));
  const std::string name = column;
  TDbError error;
  const bool written = Db.RunLatestWrite(name + '\x1f' + UpperCase(Station),
                                         data_sql::MoveStationTime(name), params, error);
  return ReportStationTime(written, texts, Station, time_text, InfoText, ErrorText);
}

bool TDbServer::UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                                 std::string& ErrorText) {
  return UpdateStationTime(data_sql::kLastUpdate, Station, Time, InfoText, ErrorText,
                           kLastUpdateTexts);
}

bool TDbServer::UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                               std::string& ErrorText) {
  return UpdateStationTime(data_sql::kLastPoll, Station, Time, InfoText, ErrorText, kLastPollTexts);
}

}  // namespace qv
