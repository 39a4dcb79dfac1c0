/*
 * Writes readings, GOES quality records and station times through prepared database functions held
 * as TDbStoredProc members, on top of the TDbStore base. StoreDataValue, StoreGoesQuality and the
 * station-time updates run a private Write method inside Db.Batched. Each Write method takes the
 * recursive Lock, clears and refills the parameters of its function, and runs it with Db.RunProc.
 * Reconnect reopens the connection and prepares every function, so it must come before any write.
 * A reading whose function call fails goes to the backup log with message 619.
 */
#include "storage/db/hdb_server.h"

#include <charconv>
#include <cmath>
#include <mutex>

#include "storage/data_types.h"
#include "storage/db/db_date_time.h"
#include "storage/db/procedure_setup_tables.h"
#include "storage/db/procedure_statements.h"
#include "storage/db/reading_params.h"
#include "storage/quality_records.h"
#include "storage/store_types.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr char kCrLf[] = "\r\n";

}  // namespace

// The parameter set belongs to a proc shared by every call, so clearing it first keeps no
// parameter of the previous reading.
void THDBSvr::SetValueKeys(TDbParams& params, const std::string& station, const std::string& sensor,
                           const std::string& data_type, const std::string& time_tag) const {
  params.Clear();
  params.SetText(Param(procedure_sql::kStation), UpperCase(station));
  params.SetText(Param(procedure_sql::kSensor), UpperCase(sensor));
  params.SetDateTime(Param(procedure_sql::kTimeTag), TimeTagToDateTime(time_tag));
  params.SetText(Param(procedure_sql::kSource), DataTypeToSource(data_type));
}

THDBSvr::THDBSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                 IDbProvider* provider)
    : THDBSvr(setup, std::move(context), provider, MakeSetupTables<TProcedureSetupTables>) {}

// The procs are bound to the base store's database, which already exists here because the base
// class is initialised before the members.
THDBSvr::THDBSvr(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                 IDbProvider* provider, TSetupTablesMaker tables)
    : TDbStore(setup, std::move(context), provider, ProcedureDataStatements(), tables),
      DataProc(&Db.Database()),
      TextDataProc(&Db.Database()),
      LastUpdateProc(&Db.Database()),
      LastPollProc(&Db.Database()),
      GoesQualityProc(&Db.Database()) {}

bool THDBSvr::PrepareProcedures(TDbError& error) {
  using namespace procedure_sql;
  // The && chain stops at the first failure and leaves its message in error; the setup tables are
  // prepared last.
  return DataProc.Prepare(kStoreNumber, error) && LastUpdateProc.Prepare(kMoveLastUpdate, error) &&
         LastPollProc.Prepare(kMoveLastPoll, error) &&
         GoesQualityProc.Prepare(kStoreGoesQuality, error) &&
         TextDataProc.Prepare(kStoreText, error) && Tables.Prepare(error);
}

bool THDBSvr::Reconnect(std::string& ErrorText) {
  // Writes take the same lock, so none of them runs while the connection is replaced and the
  // functions are prepared again.
  Guard guard(Lock);
  if (!TDbStore::Reconnect(ErrorText)) return false;
  TDbError error;
  // A reconnect that succeeds but cannot prepare a function is still a failure, reported as 504
  // with the database's message.
  if (PrepareProcedures(error)) return true;
  ErrorText =
      FormatText("Error 504: Unable to connect to Quvanet data storage option - %p", error.Message);
  return false;
}

bool THDBSvr::StoreDataValue(const std::string& Station, const std::string& Sensor,
                             const std::string& DataType, const std::string& TimeTag,
                             const std::string& Value, bool IsText, std::string& InfoText,
                             std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteHdbValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  });
}

bool THDBSvr::WriteHdbValue(const std::string& Station, const std::string& Sensor,
                            const std::string& DataType, const std::string& TimeTag,
                            const std::string& Value, bool IsText, std::string& InfoText,
                            std::string& ErrorText) {
  // A reading the filter did not decide is kept in the backup log.
  static constexpr TGateRule kRule{.Cleared = TTextsCleared::kError,
                                   .EmptyFields = TEmptyFieldRule::kNote,
                                   .DeclinedNote = "Do not data type ",
                                   .Undecided = TUndecidedRule::kKeep};
  // GateReading takes the tag by reference and may rewrite it, so a copy is passed and the rest of
  // the method uses the tag it leaves.
  std::string tag = TimeTag;
  // A set answer means the gate settled the reading under kRule, true or false; an empty one lets
  // the write go on.
  if (const std::optional<bool> answer =
          GateReading(kRule, Station, Sensor, DataType, tag, Value, IsText, InfoText, ErrorText)) {
    return *answer;
  }
  // Taken only after the gate, so readings the gate settles never wait for the lock.
  Guard guard(Lock);
  std::string table;
  GetDataTableName(Station, Sensor, IsText, table);
  InfoText += kCrLf + ("Data stored to: " + table + ".");
  std::string value = Value;
  if (IsText) {
    // Text is stored in the form StoredTextValue gives, and that form is also what the messages
    // and the backup entry show.
    value = StoredTextValue(value);
  } else {
    InfoText += kCrLf + ("Value to store: " + value + ".");
    if (!LooksLikeNumber(value)) {
      // Not stored: a primary option must not count it as stored.
      ErrorText += kCrLf;
      ErrorText += "Error converting string to float";
      return false;
    }
  }
  // Numbers and texts use different functions; SetValueKeys clears the chosen one's parameters
  // before the keys are set.
  TDbStoredProc& proc = IsText ? TextDataProc : DataProc;
  SetValueKeys(proc.Params(), Station, Sensor, DataType, tag);
  TDbError error;
  double number = 0;
  bool stored = false;
  if (IsText) {
    proc.Params().SetText(Param(procedure_sql::kTextValue), value);
    stored = Db.RunProc(proc, error, true);
  } else if (ValueToFloat(value, number)) {
    proc.Params().SetFloat(Param(procedure_sql::kOrigValue), number);
    proc.Params().SetFloat(Param(procedure_sql::kEdValue), number);
    stored = Db.RunProc(proc, error, true);
  } else {
    // Written as a number but too large for one: reported and kept.
    error.Clear();
    error.Message = "Error converting string to float";
  }
  if (stored) {
    // InfoText is replaced here, dropping the table and value lines added above; on failure those
    // lines stay for the backup entry.
    InfoText = FormatText("Inserted or updated %p value: \"%p.%p\" for \"%p\" is %p", DataType,
                          Station, Sensor, tag, value);
    return true;
  }
  // error.Message is the database's text, or the conversion text set above when the value did not
  // fit a double.
  ErrorText = Message619(table, Station, Sensor, tag, value, error.Message);
  WriteBackup(table, Station, Sensor, DataType, tag, value, IsText, InfoText, ErrorText);
  return false;
}

bool THDBSvr::StoreAlarmValue(const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, bool, std::string&,
                              std::string&) {
  // Still enters the batch, even though the lambda writes nothing.
  return Db.Batched([] { return true; });
}

bool THDBSvr::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                               const std::string& TimeTag, const std::string& QualityText,
                               std::string& InfoText, std::string& ErrorText) {
  return Db.Batched([&] {
    return WriteHdbGoesQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
  });
}

bool THDBSvr::WriteHdbGoesQuality(const std::string& Station, const std::string& DataType,
                                  const std::string& TimeTag, const std::string& QualityText,
                                  std::string& InfoText, std::string& ErrorText) {
  // Paused, or a record with no station, counts as done without scanning or writing.
  if (Paused || Station.empty()) return true;
  TNesData record;
  std::string tag, data_type;
  // ScanGoesQuality fills record, tag and data_type from QualityText; when it fails, the method
  // stops with the ErrorText it set.
  if (!ScanGoesQuality(QualityText, TimeTag, DataType, record, tag, data_type, ErrorText)) {
    return false;
  }
  Guard guard(Lock);
  TDbParams& params = GoesQualityProc.Params();
  // Every parameter is set again after Clear, so none keeps a value from the previous record.
  params.Clear();
  params.SetText(Param("IN_NESDIS_ID"), record.Address);
  params.SetDateTime(Param("IN_TIME_TAG"), TimeTagToDateTime(tag));
  params.SetText(Param("IN_SOURCE"), DataTypeToSource(UpperCase(data_type)));
  params.SetText(Param("IN_STATION_ID"), UpperCase(Station));
  params.Set(Param("IN_FAILURE_CODE"), CharParam(record.FailureCode, true));
  params.Set(Param("IN_SIG_STRENGTH"), IntegerOrNull(record.SignalStrength));
  params.Set(Param("IN_FREQ_OFFSET"), IntegerOrNull(record.FrequencyOffset));
  params.SetText(Param("IN_MOD_INDEX"), record.ModulationIndex);
  params.Set(Param("IN_MOD_QUAL"), CharParam(record.DataQuality, false));
  params.Set(Param("IN_CHANNEL"), IntegerOrNull(record.Channel));
  params.Set(Param("IN_SAT_LOC"), CharParam(record.Spacecraft, false));
  params.SetText(Param("IN_UC_STATUS"), record.CarrierStatus);
  params.Set(Param("IN_MESSAGE_LEN"), IntegerOrNull(record.MessageLength));
  params.Set(Param("IN_ACTUAL_LEN"), IntegerOrNull(record.ActualLength));
  params.Set(Param("IN_PARITY"), IntegerOrNull(record.Parity));
  params.Set(Param("IN_BUFFER_EMPTY"), IntegerOrNull(record.BufferEmpty));
  // The record gives no battery voltage; the parameter is sent as a null typed as a float so the
  // function still receives its type.
  params.SetNull(Param("IN_BATTERY_VOLTAGE"), TDbType::kFloat);
  TDbError error;
  if (Db.RunProc(GoesQualityProc, error, true)) {
    InfoText =
        FormatText("Inserted Quality data: \"%p - %p\" at \"%p\"", record.Address, Station, tag);
    return true;
  }
  // Quality failures are not written to the backup log.
  ErrorText =
      FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"", record.Address, tag);
  return false;
}

bool THDBSvr::StoreRtuQuality(const std::string& Station, const std::string& DataType,
                              const std::string& TimeTag, const std::string& QualityText,
                              std::string& InfoText, std::string& ErrorText) {
  // When paused or without a station it still enters the batch but writes nothing; otherwise the
  // base store does the insert or update.
  if (Paused || Station.empty()) return Db.Batched([] { return true; });
  return TDbStore::StoreRtuQuality(Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
}

bool THDBSvr::UpdateStationTime(TDbStoredProc& proc, const char* param, const std::string& Station,
                                TimeValue Time, std::string& InfoText, std::string& ErrorText,
                                const TStationTimeTexts& texts) {
  return Db.Batched(
      [&] { return WriteHdbStationTime(proc, param, Station, Time, InfoText, ErrorText, texts); });
}

bool THDBSvr::WriteHdbStationTime(TDbStoredProc& proc, const char* param,
                                  const std::string& Station, TimeValue Time, std::string& InfoText,
                                  std::string& ErrorText, const TStationTimeTexts& texts) {
  // A paused update reports success without touching the database.
  if (Paused) return true;
  Guard guard(Lock);
  // The time goes through its time-tag text, so it converts to a date-time the same way reading
  // tags do, and the same text appears in the messages.
  const std::string time_text = FormatText("%j", Time);
  proc.Params().Clear();
  proc.Params().SetDateTime(Param(param), TimeTagToDateTime(time_text));
  proc.Params().SetText(Param(procedure_sql::kStation), UpperCase(Station));
  TDbError error;
  const bool written = Db.RunProc(proc, error, true);
  // ReportStationTime turns the outcome into the InfoText or ErrorText given by texts and returns
  // the result.
  return ReportStationTime(written, texts, Station, time_text, InfoText, ErrorText);
}

bool THDBSvr::UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                               std::string& ErrorText) {
  // Both station-time updates share one path and differ only in the function, its time parameter
  // and the message texts.
  return UpdateStationTime(LastUpdateProc, procedure_sql::kLastUpdate, Station, Time, InfoText,
                           ErrorText, kLastUpdateTexts);
}

bool THDBSvr::UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                             std::string& ErrorText) {
  return UpdateStationTime(LastPollProc, procedure_sql::kLastPoll, Station, Time, InfoText,
                           ErrorText, kLastPollTexts);
}

bool THDBSvr::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool THDBSvr::SensorExists(const std::string&, const std::string&, std::string&) { return true; }

void RegisterHdbServer() { RegisterStoreClassOf<THDBSvr>(kStoreHdb); }

}  // namespace qv
