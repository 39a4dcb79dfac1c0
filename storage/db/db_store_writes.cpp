// TDbStore's shared writes: an RTU poll's quality (QV_RTUQC) and a GOES
// message's battery voltage (QV_GOESQC), inserted, or updated when their
// key is there; a reading's alarm flags and the sensor's last value.
#include <mutex>

#include "storage/data_types.h"
#include "storage/db/data_statements.h"
#include "storage/db/db_date_time.h"
#include "storage/db/db_store.h"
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

}  // namespace

// Scans the quality text into a TRtuQC record and a time, then writes one QV_RTUQC row keyed by
// station and that scanned time. It tries an insert first and switches to an update only when the
// key already exists.
bool TDbStore::WriteRtuQuality(const std::string& Station, const std::string& DataType,
                               const std::string& TimeTag, const std::string& QualityText,
                               std::string& InfoText, std::string& ErrorText) {
  (void)DataType;
  (void)InfoText;
  // A paused store or an empty station refuses the record with false and leaves ErrorText
  // untouched.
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
  // The lock is taken only after scanning, so the text parsing never holds up the main thread's
  // Connect or Disconnect.
  Guard guard(Lock);
  TDbQuery query(&Db.Database());
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(Station));
  params.SetDateTime("TIME_TAG", TimeValueToDateTime(time));
  // Only the first character of RxTx is stored, upper-cased. An empty RxTx gives an empty text,
  // not NULL.
  params.SetText("RX_TX", UpperCase(record.RxTx.substr(0, 1)));
  // The port is upper-cased and stripped of control characters. A port made only of control
  // characters therefore ends up NULL, like an empty one.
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
  // The update below reuses the same params. Any error other than a key violation, or a failed
  // update, ends in Error 629.
  if (Db.RunKeyedInsert(query, data_sql::kInsertRtuQuality, params, error)) {
    return true;
  }
  if (error.Code == kDbKeyViolation &&
      Db.Run(query, data_sql::kUpdateRtuQuality, params, false, error)) {
    return true;
  }
  ErrorText =
      FormatText("Error 629: Unable to insert Quality data for %p at \"%p\"", Station, TimeTag);
  return false;
}

bool TDbStore::WriteGoesBattery(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& BatteryText,
                                std::string& InfoText, std::string& ErrorText) {
  // Returns false here without an error text, unlike a non-numeric battery text, which reaches
  // Error 658 below.
  if (Paused || Station.empty()) return false;
  Guard guard(Lock);
  double battery = 0;
  TDbError error;
  // A BatteryText that does not convert skips the update entirely and falls through to Error 658.
  if (ValueToFloat(BatteryText, battery)) {
    TDbParams params;
    params.SetFloat("Battery", battery);
    params.SetDateTime("Timetag", TimeTagToDateTime(TimeTag));
    // The source derived from DataType picks which of the station's rows at that time get the
    // voltage.
    params.SetText("DecodeStr", DataTypeToSource(DataType));
    params.SetText("Station", UpperCase(Station));
    if (Db.Run(Db.Commands(), data_sql::kGoesBattery, params, false, error)) {
      InfoText = FormatText("Updated Battery Quality data: \"%p\" at \"%p\"", Station, TimeTag);
      return true;
    }
  }
  ErrorText =
      FormatText("Error 658: Unable to update battery quality data for \"%p\" at ", Station);
  return false;
}

bool TDbStore::StoreRtuBattery(const std::string&, const std::string&, const std::string&,
                               const std::string&, std::string&, std::string&) {
  // Runs an empty job as a batch member, so the answer is whatever Db.Batched gives for a job that
  // succeeds.
  return Db.Batched([] { return true; });
}

// ---- The shared data operations as members of a batch ----

bool TDbStore::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  // Db.Batched runs the write as a member of the current batch. The same applies to the two
  // wrappers below.
  return Db.Batched([&] {
    return WriteAlarmValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

bool TDbStore::StoreRtuQuality(const std::string& Station, const std::string& DataType,
                               const std::string& TimeTag, const std::string& QualityText,
                               std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteRtuQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

bool TDbStore::StoreGoesBattery(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& BatteryText,
                                std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteGoesBattery(Station, DataType, TimeTag, BatteryText, InfoText, ErrorText);
  });
}

bool TDbStore::WriteAlarmValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText) {
  // Nothing to write counts as success (true) here, whereas the quality and battery writes answer
  // false.
  if (Paused || Value.empty() || Station.empty() || Sensor.empty()) return true;
  Guard guard(Lock);
  std::string tag = TimeTag;
  // ShouldStore may rewrite `tag`. From here on, the keys and the info text use the rewritten tag,
  // not TimeTag.
  if (!ShouldStore(DataType, Station, Sensor, tag)) return true;
  // A missing sensor is a success only when SensorExists left ErrorText empty. When it wrote a
  // message, the write fails.
  if (!SensorExists(Station, Sensor, ErrorText)) return ErrorText.empty();
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  // The second character of the code picks the statement, and a one-character code asks with '\0'.
  // For example, "-X" picks by 'X' and writes -1. When no statement matches, the call returns true
  // without writing.
  const std::string* update =
      Statements().Values(IsText).AlarmUpdate(Value.size() > 1 ? Value[1] : '\0');
  if (!update) return true;
  // Commands is closed before Run reuses it for the update below.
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
    // Message619 carries the table, the key, the value and the engine's message.
    ErrorText = Message619(table, Station, Sensor, tag, Value, error.Message);
  }
  return ok;
}

bool TDbStore::StoreLastValue(const std::string& Station, const std::string& Sensor,
                              const std::string& TimeTag, const std::string& Value, bool IsText) {
  // Paused is the only case that returns false. Every later early exit returns true.
  if (Paused) return false;
  Guard guard(Lock);
  const double when = TimeTagToDateTime(TimeTag);
  TDbParams params;
  params.SetText("Sensor", UpperCase(Sensor));
  params.SetText("Station", UpperCase(Station));
  TDbError error;
  double last = 0;
  // A time that cannot be read skips the write silently.
  if (!ReadLastValueTime(params, last, error)) return true;
  params.SetDateTime("Timetag", when);
  params.SetText("IsText", IsText ? "Y" : "N");
  double number = 0;
  if (IsText) {
    params.SetText("Value", Value);
  } else if (ValueToFloat(Value, number)) {
    params.SetFloat("Value", number);
  } else {
    // A numeric reading whose text is not a number is dropped silently.
    return true;
  }
  // The row name joins the upper-cased station and sensor with a unit separator. It names the
  // QV_LASTVALUES row to RunLatestWrite.
  const std::string row = "QV_LASTVALUES\x1f" + UpperCase(Station) + '\x1f' + UpperCase(Sensor);
  // Another server may write the row between the read above and this
  // write (two sites storing the same sensor): the update changes only an
  // older row, and an insert that finds the row made meanwhile updates it
  // on the same terms, so the latest reading wins whoever writes last.
  if (last == 0) {
    if (!Db.RunLatestWrite(row, data_sql::InsertLastValue(IsText), params, error) &&
        error.Code == kDbKeyViolation) {
      Db.RunLatestWrite(row, data_sql::UpdateLastValue(IsText), params, error);
    }
  } else if (last < when) {
    // An equal or older time writes nothing. For example, last 45000.5 against when 45000.25
    // leaves the row as it is.
    Db.RunLatestWrite(row, data_sql::UpdateLastValue(IsText), params, error);
  }
  // Notes the new time whenever a write was attempted, so later readings of the same station and
  // sensor compare against it.
  if (last == 0 || last < when) Db.NoteLastValueTime(params, when);
  Db.Commands().Close();
  return true;
}

bool TDbStore::ReadLastValueTime(const TDbParams& keys, double& last, TDbError& error) {
  // While a pipeline is open, a time already noted for these keys answers without a query.
  if (Db.PipelineOpen() && Db.BatchLastValueTime(keys, last)) return true;
  if (!Db.Run(Db.Commands(), data_sql::kLastValueTime, keys, true, error)) {
    return false;
  }
  last = Db.Commands().Field("TIME_TAG").AsDateTime();
  Db.Commands().Close();
  // Noting the time read lets the next reading of this sensor skip the query while the pipeline
  // holds it.
  Db.NoteLastValueTime(keys, last);
  return true;
}

}  // namespace qv
