// TDbServer's writes: a reading's value row (three attempts, then the
// backup log), the stations' last-update and last-poll times, which only
// move forward, and a GOES message's quality record (QV_GOESQC).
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

// WriteDataValue tries a value row at most this many times, pausing between tries, before the
// reading goes to the backup log.
constexpr int kStoreAttempts = 3;
constexpr char kCrLf[] = "\r\n";

// The lines a value's info text carries when it was not stored: its table
// and, for a number, the value. A stored value's text replaces them, so
// they are written on the failure paths alone.
void AppendTargetLines(std::string& InfoText, const std::string& table, bool IsText,
                       const std::string& value) {
  InfoText += kCrLf;
  InfoText += "Data stored to: " + table + ".";
  // A text value is not echoed. For a number with table "T" and value "2.5", the text gains a CR
  // LF, "Data stored to: T.", another CR LF and "Value to store: 2.5.".
  if (IsText) return;
  InfoText += kCrLf;
  InfoText += "Value to store: " + value + ".";
}

}  // namespace

bool TDbServer::TryStoreValue(const std::string& TableName, const TDbParams& keys,
                              const TDbValue& value, bool IsText, bool& existed, TDbError& error) {
  // Leftover rows from an earlier statement are dropped before this row's statements run.
  Db.Commands().Close();
  // With a pipeline open, the batch may settle the row itself and set existed, which saves the
  // lookup; when it does not, the lookup below runs as usual.
  if (Db.PipelineOpen() &&
      Db.BatchDecidesRow(Statements().Values(IsText), keys, value, IsText, existed))
    return true;
  // A failed lookup returns false with its error, leaving existed false.
  if (!ValueRowExists(TableName, keys, IsText, existed, error)) return false;
  // No rows are kept; the statement is Update when the row was found and Insert otherwise.
  return Db.Run(Db.Commands(), ValueWriteSql(IsText, existed),
                ValueWriteParams(keys, value, IsText, existed), false, error);
}

bool TDbServer::ValueRowExists(const std::string& TableName, const TDbParams& keys, bool IsText,
                               bool& existed, TDbError& error) {
  // Cleared first, so a failed Find leaves it false.
  existed = false;
  if (!Db.Run(Db.Commands(), Statements().Values(IsText).Find, keys, true, error)) return false;
  // Any returned row counts as an existing row, and the rows are dropped once counted.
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
  // The copy, not TimeTag, is what GateReading works on and what is stored, backed up and reported
  // below.
  std::string tag = TimeTag;
  // When the gate yields an answer, kRule has settled the reading and that answer is returned; an
  // empty optional lets the store go on.
  if (const std::optional<bool> answer =
          GateReading(kRule, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText)) {
    return *answer;
  }
  // The lock is recursive, so methods below that take Lock again on this thread do not deadlock;
  // it is held to the end of the call.
  Guard guard(Lock);
  if (!SensorExists(Station, Sensor, ErrorText)) {
    // Only a lookup that left an error text sends the reading to the backup log, with an empty
    // table name; either way the answer is false.
    if (!ErrorText.empty()) {
      WriteBackup("", Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText);
    }
    return false;
  }
  Db.Commands().Close();
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  // An empty table name still gets the target lines, error 620 and a backup keyed by that empty
  // name.
  if (table.empty()) {
    AppendTargetLines(InfoText, table, IsText, Value);
    ErrorText = FormatText("Error 620: Unable to locate \"%p.%p\" in database", Station, Sensor);
    WriteBackup(table, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText);
    return false;
  }
  std::string value = Value;
  TDbValue bound;
  if (IsText) {
    // The stored form of a text value replaces the caller's for the row, the last value, the
    // messages and the backup.
    value = StoredTextValue(value);
    bound = TDbValue::Text(value);
  } else {
    double number = 0;
    // A number that does not parse, such as "abc", fails at once. The target lines and a
    // conversion error are appended, nothing goes to the backup log and no try is made.
    if (!ValueToFloat(value, number)) {
      AppendTargetLines(InfoText, table, IsText, value);
      ErrorText += kCrLf;
      ErrorText += "Error converting string to float";
      return false;
    }
    bound = TDbValue::Float(number);
  }
  // The keys are built once and reused by every try.
  const TDbParams keys = ValueKeys(Station, Sensor, DataType, tag);
  for (int attempt = 1; attempt <= kStoreAttempts; ++attempt) {
    bool existed = false;
    TDbError error;
    // existed tells whether the row was already there; it picks both the success message and the
    // retry count below.
    if (TryStoreValue(table, keys, bound, IsText, existed, error)) {
      Db.Commands().Close();
      if (existed) {
        // Both branches record the last value before the info text replaces anything gathered so
        // far.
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
    // ErrorText is rebuilt on each failure, so only the last try's message survives. A try that
    // found the row counts one less: a failed update on the first try reports retry 0, and a
    // failed insert reports 1.
    ErrorText = Message619(table, Station, Sensor, tag, value, error.Message) + "." + kCrLf +
                "Peforming retry: " + std::to_string(existed ? attempt - 1 : attempt);
    // A lost connection will not come back by waiting here: the reading
    // goes to the backup log at once and the worker's reconnect follows.
    // Nor will it once the waits are given up (a shutdown whose time is up).
    if (IsConnectionLost(error) || Db.WaitsAbandoned()) break;
    // No pause follows the last try, so the backup write is not delayed.
    if (attempt < kStoreAttempts) Db.PauseBeforeRetry();
  }
  // Reached after three failed tries or an early break; the backup gets the converted value.
  AppendTargetLines(InfoText, table, IsText, value);
  WriteBackup(table, Station, Sensor, DataType, tag, value, IsText, InfoText, ErrorText);
  return false;
}

bool TDbServer::WriteStationTime(const char* column, const std::string& Station, TimeValue Time,
                                 std::string& InfoText, std::string& ErrorText,
                                 const TStationTimeTexts& texts) {
  // A paused server or an empty station reports success without touching the database.
  if (Paused || Station.empty()) return true;
  Guard guard(Lock);
  const std::string time_text = FormatText("%j", Time);
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(time_text));
  params.SetText("Station", UpperCase(Station));
  const std::string name = column;
  TDbError error;
  // The key joins the column name and the upper-cased station with a separator byte. Column "C"
  // and station "stn1" give "C", the separator and "STN1", so each station's column has its own
  // key.
  const bool written = Db.RunLatestWrite(name + '\x1f' + UpperCase(Station),
                                         data_sql::MoveStationTime(name), params, error);
  // The answer and texts are built from the texts passed in for this column.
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

bool TDbServer::WriteGoesQuality(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  // Unlike the station-time writes, a paused server or an empty station answers false here.
  if (Paused || Station.empty()) return false;
  TNesData record;
  std::string tag, data_type;
  // The quality text is parsed before the lock is taken; a parse failure returns with
  // ScanGoesQuality's ErrorText and nothing written.
  if (!ScanGoesQuality(QualityText, TimeTag, DataType, record, tag, data_type, ErrorText)) {
    return false;
  }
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
  // An insert with the full record is tried first.
  if (Db.RunKeyedInsert(Db.Commands(), data_sql::kInsertGoesQuality, params, error)) {
    InfoText =
        FormatText("Inserted Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  // Only a key violation leads to an update with the same parameters; any other insert failure, or
  // a failed update, ends in error 613.
  if (error.Code == kDbKeyViolation &&
      Db.Run(Db.Commands(), data_sql::kUpdateGoesQuality, params, false, error)) {
    InfoText =
        FormatText("Updated Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  ErrorText =
      FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"", record.Address, tag);
  return false;
}

}  // namespace qv
