// TProcedureSetupTables and TInSqlSetupTables: the setup records and lists
// where the procedure schema differs from the plain part.
#include "storage/db/procedure_setup_tables.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

#include "storage/db/procedure_setup.h"
#include "storage/db/procedure_statements.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A column read as text; 0 unless it is a finite decimal number.
float TextNumberOrZero(const TDbValue& value) {
  // Null, unparsable text, NaN and infinity all come back as 0; for example "12.5" gives 12.5f and
  // "abc" gives 0.
  double number = 0;
  if (value.IsNull() || !TextToDouble(value.AsText(), number) || !std::isfinite(number)) return 0;
  return static_cast<float>(number);
}

// Station fields these stores do not read keep their defaults.
void KeepUnreadStationFields(const std::string& station, TStationSetup& setup) {
  // The defaults come from ResetStationSetup for this station and update time. Only the fields
  // copied below are replaced, so every other field keeps the value the plain read produced.
  TStationSetup defaults;
  ResetStationSetup(station, setup.UPDATE_TIME, defaults);
  setup.IMEI_ID = defaults.IMEI_ID;
  setup.SMS_ID = defaults.SMS_ID;
  setup.LOG_FILE_NAME = defaults.LOG_FILE_NAME;
  setup.MBDEVICE_ID = defaults.MBDEVICE_ID;
  setup.MBCONSEC_REGISTER = defaults.MBCONSEC_REGISTER;
  setup.MBBASE_REGISTER = defaults.MBBASE_REGISTER;
  setup.MBREGISTER_TYPE = defaults.MBREGISTER_TYPE;
  setup.MBREGISTER_COUNT = defaults.MBREGISTER_COUNT;
  setup.MSGPARITY = defaults.MSGPARITY;
}

// Sensor fields these stores do not read keep their defaults.
void KeepUnreadSensorFields(TSensorSetup& setup) {
  // The plain read's values of these two fields are overwritten with 0.
  setup.AVG_INTERVAL = 0;
  setup.NO_ALARM_INTERVAL = 0;
}

}  // namespace

// HDB flavour: an empty parameter prefix, and the sensor function takes kHdbSensorParams (72)
// parameters.
TProcedureSetupTables::TProcedureSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                                             const TStorageContext& context)
    : TProcedureSetupTables(lock, session, context, "", kHdbSensorParams) {}

// SiteProc and SensorProc are only attached to the session's database here; they must be prepared
// through Prepare before any write runs them.
TProcedureSetupTables::TProcedureSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                                             const TStorageContext& context, std::string prefix,
                                             size_t sensor_params)
    : TSetupTables(lock, session, context),
      ParamPrefix(std::move(prefix)),
      SiteProc(&session.Database()),
      SensorProc(&session.Database()),
      SensorParams(sensor_params) {}

// The && stops at the first failure, so the sensor function is not prepared when the site function
// fails, and `error` describes that first failure.
bool TProcedureSetupTables::Prepare(TDbError& error) {
  return SiteProc.Prepare(procedure_sql::kWriteStation, error) &&
         SensorProc.Prepare(procedure_sql::kWriteSensor, error);
}

// InSQL flavour: "@" before every parameter name and kInSqlSensorParams (63) sensor parameters;
// PollGroupProc is prepared by the InSQL Prepare.
TInSqlSetupTables::TInSqlSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                                     const TStorageContext& context)
    : TProcedureSetupTables(lock, session, context, "@", kInSqlSensorParams),
      PollGroupProc(&session.Database()) {}

bool TInSqlSetupTables::Prepare(TDbError& error) {
  // The base functions are prepared first; the poll group function is prepared only when both of
  // them succeed.
  return TProcedureSetupTables::Prepare(error) &&
         PollGroupProc.Prepare(procedure_sql::kWritePollGroup, error);
}

// ---- Lists ----

bool TProcedureSetupTables::GetStationList(bool EnabledOnly, TStringList& List) {
  // The lock is held across run, read and Close because Db.Reads() is one reader shared by every
  // operation of the store.
  Guard guard(Lock);
  // Emptied before the query, so a failed run returns false with an empty list.
  List.clear();
  TDbError error;
  const bool ok = Db.Run(
      Db.Reads(), EnabledOnly ? procedure_sql::kEnabledStationList : procedure_sql::kStationList,
      {}, true, error);
  if (ok) {
    const TDbRows& rows = Db.Reads().Rows();
    for (size_t r = 0; r < rows.size(); ++r) List.push_back(rows.Value(r, "STATION_ID").AsText());
  }
  // Closed whether or not the run succeeded.
  Db.Reads().Close();
  return ok;
}

bool TProcedureSetupTables::GetSensorList(const std::string& Station, bool, TStringList& List) {
  // `EnabledOnly` is ignored and true is always passed, so only enabled sensors are listed.
  return TSetupTables::GetSensorList(Station, true, List);
}

bool TInSqlSetupTables::GetSensorList(const std::string& Station, bool EnabledOnly,
                                      TStringList& List) {
  return TSetupTables::GetSensorList(Station, EnabledOnly, List);
}

// ---- Stations ----

bool TProcedureSetupTables::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                             std::string& ErrorText) {
  Guard guard(Lock);
  // When the plain read fails, the function returns before the numeric query and the
  // default-restoring step run.
  if (!TSetupTables::ReadStationSetup(Station, Setup, ErrorText)) return false;
  KeepUnreadStationFields(Station, Setup);
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(Station));
  TDbError error;
  // A failed run or an empty result is not an error: LATITUDE, LONGITUDE and ELEVATION then keep
  // the plain read's values, and the function still returns true.
  if (Db.Run(Db.Reads(), procedure_sql::kStationNumbers, params, true, error) &&
      !Db.Reads().IsEmpty()) {
    // These columns are read as text and converted by TextNumberOrZero, so a value that is not a
    // number becomes 0 instead of failing the read.
    Setup.LATITUDE = TextNumberOrZero(Db.Reads().Field("LATITUDE"));
    Setup.LONGITUDE = TextNumberOrZero(Db.Reads().Field("LONGITUDE"));
    Setup.ELEVATION = TextNumberOrZero(Db.Reads().Field("ELEVATION"));
  }
  Db.Reads().Close();
  return true;
}

bool TInSqlSetupTables::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                         std::string& ErrorText) {
  // Only the values the plain read produced are checked; no extra query runs.
  if (!TSetupTables::ReadStationSetup(Station, Setup, ErrorText)) return false;
  KeepUnreadStationFields(Station, Setup);
  for (const auto& [name, value] :
       {std::pair{"LATITUDE", Setup.LATITUDE}, std::pair{"LONGITUDE", Setup.LONGITUDE},
        std::pair{"ELEVATION", Setup.ELEVATION}}) {
    // The pairs are checked in the order LATITUDE, LONGITUDE, ELEVATION, and only the first
    // non-finite one is named in message 643.
    if (std::isfinite(value)) continue;
    ErrorText = FormatText("Error 643: Unable to retrieve Station Setup parameters - %p\r\n%p",
                           Station, std::string(name) + " is not a number");
    return false;
  }
  return true;
}

bool TProcedureSetupTables::WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                              std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // A binding failure writes the unconvertible field into error.Message, so message 631 carries
  // either that field or the function's own error.
  if (BindSiteParams(Setup, ParamPrefix, params, error.Message)) {
    // Each call replaces the whole parameter set of SiteProc, so no value from an earlier write
    // remains.
    SiteProc.Params() = params;
    if (SiteProc.ExecProc(error)) {
      InfoText = FormatText("Updated Station Setup for %p", Setup.STATION_ID);
      return true;
    }
  }
  // Reached after either a binding failure or a failed function call.
  ErrorText = FormatText("Error 631: Unable to save Station parameters to Database - %p\r\n%p",
                         Setup.STATION_ID, error.Message);
  return false;
}

bool TProcedureSetupTables::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                               std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  // All three delete statements share this single upper-cased STATIONID parameter.
  params.SetText("STATIONID", UpperCase(Station));
  TDbError error;
  // Decoding steps go first, then sensors, then the station, so child rows are removed before the
  // rows they belong to. RunAllOrNothing runs the three statements as one unit.
  if (Db.RunAllOrNothing({procedure_sql::kDeleteStationSteps, procedure_sql::kDeleteExtSensors,
                          procedure_sql::kDeleteExtStation},
                         params, error)) {
    InfoText = FormatText("Deleted station Setup for %p", Station);
    return true;
  }
  ErrorText =
      FormatText("Error 641: Unable to delete Station Setup for %p\r\n%p", Station, error.Message);
  return false;
}

bool TInSqlSetupTables::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                           std::string& ErrorText) {
  // InSQL deletes through the plain part's statements instead of the ext tables.
  return TSetupTables::DeleteStationSetup(Station, InfoText, ErrorText);
}

// ---- Sensors ----

bool TProcedureSetupTables::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                                            TSensorSetup& Setup, std::string& ErrorText) {
  Guard guard(Lock);
  if (!TSetupTables::ReadSensorSetup(Station, Sensor, Setup, ErrorText)) return false;
  KeepUnreadSensorFields(Setup);
  TDbParams params;
  params.SetText("STATIONID", UpperCase(Station));
  params.SetText("SENSOR", UpperCase(Sensor));
  TDbError error;
  // SPARE_TEXT2 is overwritten only when a row exists and its site_datatype_id is not null;
  // otherwise it keeps the plain read's value.
  if (Db.Run(Db.Reads(), procedure_sql::kSiteDatatype, params, true, error) &&
      !Db.Reads().IsEmpty() && !Db.Reads().Field("site_datatype_id").IsNull()) {
    Setup.SPARE_TEXT2 = Db.Reads().Field("site_datatype_id").AsText();
  }
  Db.Reads().Close();
  return true;
}

bool TInSqlSetupTables::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                                        TSensorSetup& Setup, std::string& ErrorText) {
  // Unlike the HDB read, no site_datatype_id query runs here.
  if (!TSetupTables::ReadSensorSetup(Station, Sensor, Setup, ErrorText)) return false;
  KeepUnreadSensorFields(Setup);
  return true;
}

bool TProcedureSetupTables::WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                                             std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // SensorParams (72 or 63) decides how many sensor parameters are bound for the function.
  if (BindSensorParams(Setup, SensorParams, ParamPrefix, params, error.Message)) {
    SensorProc.Params() = params;
    if (SensorProc.ExecProc(error)) {
      InfoText =
          FormatText("Inserted Sensor Setup for \"%p.%p\"", Setup.STE_STATION_ID, Setup.SENSORNAME);
      return true;
    }
  }
  // The database alias is appended so the message shows which database refused the write.
  ErrorText = FormatText("Error 930: Unable to update Sensor Setup parameters - %p.%p",
                         Setup.STE_STATION_ID, Setup.SENSORNAME) +
              "\r\n" + error.Message + "\r\n Database - " + Db.AliasName();
  return false;
}

// ---- Decoding steps and log records ----

bool TProcedureSetupTables::ReadSensorDecodeSetup(
    const std::string& Topic, const std::string& Station, const std::string& Sensor,
    const std::string& SeqNum, TSensorDecodeSetup& Setup, std::string& ErrorText) {
  Guard guard(Lock);
  int64_t number = 0;
  // SeqNum must parse and fit in int32 before any query runs; for example "3000000000" is above
  // INT32_MAX, so Setup is reset to defaults and message 647 is returned.
  if (!TextToInt64(SeqNum, number) || number < INT32_MIN || number > INT32_MAX) {
    ResetSensorDecodeSetup(Topic, Station, Sensor, Setup);
    ErrorText =
        TSetupTables::Message647(Topic, Station, Sensor, "\"" + SeqNum + "\" is not an integer");
    return false;
  }
  if (!TSetupTables::ReadSensorDecodeSetup(Topic, Station, Sensor, SeqNum, Setup, ErrorText)) {
    return false;
  }
  // A step with SENSOR "WL" and SEQNUM 2 is renamed "WL-2"; a step numbered 0 takes the `Sensor`
  // argument as given.
  Setup.SENSOR = Setup.SEQNUM != 0 ? Setup.SENSOR + "-" + std::to_string(Setup.SEQNUM) : Sensor;
  return true;
}

bool TProcedureSetupTables::ReadLogInfo(const std::string& Station, const std::string& RecordId,
                                        std::string& Sensors) {
  // Cleared here so the string is empty even when the plain read finds no record.
  Sensors.clear();
  return TSetupTables::ReadLogInfo(Station, RecordId, Sensors);
}

// ---- Poll groups ----

bool TInSqlSetupTables::WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                            std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // Binds the 18 poll group parameters after ParamPrefix; a binding error lands in error.Message,
  // as with stations.
  if (BindPollGroupParams(Setup, ParamPrefix, params, error.Message)) {
    PollGroupProc.Params() = params;
    if (PollGroupProc.ExecProc(error)) {
      InfoText = FormatText("Inserted Poll Group setup for %p", Setup.GROUP_NUM);
      return true;
    }
  }
  // A single message covers both a binding failure and a failed function call.
  ErrorText =
      FormatText("Error 935: Unable to update Poll Group Setup parameters for pollgroup - %p",
                 Setup.GROUP_NUM) +
      "\r\n" + error.Message;
  return false;
}

}  // namespace qv
