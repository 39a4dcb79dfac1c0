// TDbServer's quality records: a GOES message's quality and battery
// voltage (QV_GOESQC) and an RTU poll's quality (QV_RTUQC), inserted, or
// updated when their key is there.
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

}  // namespace

bool TDbServer::WriteGoesQuality(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  // A paused server or an empty Station returns false with ErrorText left as it was. The caller
  // gets no message for this case.
  if (Paused || Station.empty()) return false;
  TNesData record;
  std::string tag, data_type;
  // Scanning runs before Lock is taken. The tag and data_type it yields replace TimeTag and
  // DataType in every parameter and message below.
  if (!ScanGoesQuality(QualityText, TimeTag, DataType, record, tag, data_type, ErrorText)) {
    return false;
  }
  // Lock is a recursive mutex, so a thread that already holds it can enter here again without
  // blocking.
  Guard guard(Lock);
  TDbParams params;
  params.SetText("Address", record.Address);
  params.SetDateTime("Timetag", TimeTagToDateTime(tag));
  // data_type is upper-cased before DataTypeToSource. WriteGoesBattery passes its DataType without
  // doing so.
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
  // The insert is tried first. The same params are then reused for the update, so a message whose
  // key is already stored overwrites that row.
  if (Db.RunKeyedInsert(Db.Commands(), data_sql::kInsertGoesQuality, params, error)) {
    InfoText =
        FormatText("Inserted Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  // The update is attempted only after a key violation. Any other insert error goes straight to
  // error 613, as does a failed update.
  if (error.code == kDbKeyViolation &&
      Db.Run(Db.Commands(), data_sql::kUpdateGoesQuality, params, false, error)) {
    InfoText =
        FormatText("Updated Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  // This message names record.Address and the scanned tag rather than Station.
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
  // Whether ScanRtuQC succeeds is not checked, so a partly scanned text still produces a record.
  ScanRtuQC(QualityText, record);
  TimeValue time = 0;
  // The stored time comes from scanning QualityText with %J. The TimeTag argument is used only in
  // the error text.
  if (!ScanText(QualityText, "%J", time)) {
    ErrorText =
        FormatText("Error 629: Unable to insert Quality data for %p at \"%p\"", Station, TimeTag);
    return false;
  }
  Guard guard(Lock);
  // This method runs its statements on its own TDbQuery over Db.Database(), not on Db.Commands().
  TDbQuery query(&Db.Database());
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(Station));
  params.SetDateTime("TIME_TAG", TimeValueToDateTime(time));
  // Only the first character of RxTx is kept, upper-cased. An empty RxTx gives an empty text
  // rather than a null.
  params.SetText("RX_TX", UpperCase(record.RxTx.substr(0, 1)));
  // Port is upper-cased and stripped of control characters. A port made only of those is stored as
  // a typed text null.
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
  // Battery voltage is always bound as a float null here. WriteGoesBattery writes battery values
  // through its own statement.
  params.SetNull("BATTERY_VOLTAGE", TDbType::kFloat);
  TDbError error;
  // On success, with or without the update fallback, InfoText is never set.
  if (Db.RunKeyedInsert(query, data_sql::kInsertRtuQuality, params, error)) {
    return true;
  }
  if (error.code == kDbKeyViolation &&
      Db.Run(query, data_sql::kUpdateRtuQuality, params, false, error)) {
    return true;
  }
  // Error 629 covers both a time that did not scan and a failed insert or update.
  ErrorText =
      FormatText("Error 629: Unable to insert Quality data for %p at \"%p\"", Station, TimeTag);
  return false;
}

bool TDbServer::WriteGoesBattery(const std::string& Station, const std::string& DataType,
                                 const std::string& TimeTag, const std::string& BatteryText,
                                 std::string& InfoText, std::string& ErrorText) {
  if (Paused || Station.empty()) return false;
  // Lock is taken before parsing, so a bad number still waits for the lock before failing.
  Guard guard(Lock);
  double battery = 0;
  TDbError error;
  // If BatteryText does not parse as a float, no statement runs and the method ends in error 658.
  if (ValueToFloat(BatteryText, battery)) {
    TDbParams params;
    params.SetFloat("Battery", battery);
    params.SetDateTime("Timetag", TimeTagToDateTime(TimeTag));
    params.SetText("DecodeStr", DataTypeToSource(DataType));
    params.SetText("Station", UpperCase(Station));
    // A single statement runs, with none of the insert-then-update fallback used for the other
    // quality records.
    if (Db.Run(Db.Commands(), data_sql::kGoesBattery, params, false, error)) {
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
  // Every argument is ignored. The batch body only returns true, and InfoText and ErrorText are
  // left untouched.
  return Db.Batched([] { return true; });
}

}  // namespace qv
