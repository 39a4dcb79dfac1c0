// THDBSvr and TInSQLSvr: the setup tables where these stores differ from
// the SQL store. Stations and sensors (and InSQL poll groups) are written
// through the database's functions; HDB keeps its stations and sensors in
// the ext tables behind the QV_SITES and QV_SITESENSORS views.
#include <cmath>
#include <cstdint>
#include <mutex>

#include "storage/db/insql_server.h"
#include "storage/db/procedure_setup.h"
#include "storage/db/procedure_statements.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A column read as text; 0 unless it is a finite decimal number.
float TextNumberOrZero(const TDbValue& value) {
  double number = 0;
  // Null, unparsable, NaN and infinite texts all give 0, so a bad coordinate never fails the read:
  // "12.5" gives 12.5f and "abc" gives 0.
  if (value.IsNull() || !TextToDouble(value.AsText(), number) || !std::isfinite(number)) return 0;
  return static_cast<float>(number);
}

// Station fields these stores do not read keep their defaults.
void KeepUnreadStationFields(const std::string& station, TStationSetup& setup) {
  TStationSetup defaults;
  // ResetStationSetup fills a separate record with this station's defaults. Only the listed fields
  // are copied back, so everything else Tables read stays in setup.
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
  // Only these two intervals are zeroed; every other sensor field keeps what Tables read.
  setup.AVG_INTERVAL = 0;
  setup.NO_ALARM_INTERVAL = 0;
}

}  // namespace

// ---- Lists ----

bool THDBSvr::GetStationList(bool EnabledOnly, TStringList& List, std::string&) {
  // Lock is a recursive mutex, so the same thread may take it again inside a call that already
  // holds it.
  Guard guard(Lock);
  // Cleared first, so a failed query returns false with an empty list.
  List.clear();
  TDbError error;
  // ErrorText is unnamed here and never set; a failed query shows only as the false result.
  const bool ok = Db.Run(
      Db.Reads(), EnabledOnly ? procedure_sql::kEnabledStationList : procedure_sql::kStationList,
      {}, true, error);
  if (ok) {
    const TDbRows& rows = Db.Reads().Rows();
    for (size_t r = 0; r < rows.size(); ++r) List.push_back(rows.Value(r, "STATION_ID").AsText());
  }
  // Closed on both paths so the shared Reads() query is free for the next statement.
  Db.Reads().Close();
  return ok;
}

bool THDBSvr::GetSensorList(const std::string& Station, bool, TStringList& List,
                            std::string& ErrorText) {
  // EnabledOnly is ignored; this store always asks Tables for enabled sensors only, takes no lock
  // here, and leaves ErrorText untouched.
  return Tables.GetSensorList(Station, true, List);
}

bool TInSQLSvr::GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                              std::string& ErrorText) {
  // EnabledOnly is passed through unchanged; ErrorText is never set here.
  return Tables.GetSensorList(Station, EnabledOnly, List);
}

// ---- Stations ----

bool THDBSvr::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                               std::string& ErrorText) {
  Guard guard(Lock);
  // Only the Tables read can fail this method; the coordinate lookup below is best-effort.
  if (!Tables.ReadStationSetup(Station, Setup, ErrorText)) return false;
  KeepUnreadStationFields(Station, Setup);
  TDbParams params;
  // Bound upper-cased, like every station key in this file.
  params.SetText("STATION_ID", UpperCase(Station));
  TDbError error;
  // When the query fails or finds no row, LATITUDE, LONGITUDE and ELEVATION keep the values Tables
  // read, and the method still returns true.
  if (Db.Run(Db.Reads(), procedure_sql::kStationNumbers, params, true, error) &&
      !Db.Reads().IsEmpty()) {
    // The columns come back as VARCHAR casts, so each one is parsed from text.
    Setup.LATITUDE = TextNumberOrZero(Db.Reads().Field("LATITUDE"));
    Setup.LONGITUDE = TextNumberOrZero(Db.Reads().Field("LONGITUDE"));
    Setup.ELEVATION = TextNumberOrZero(Db.Reads().Field("ELEVATION"));
  }
  Db.Reads().Close();
  return true;
}

bool TInSQLSvr::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                 std::string& ErrorText) {
  // No lock and no extra query here: the coordinates come from Tables alone.
  if (!Tables.ReadStationSetup(Station, Setup, ErrorText)) return false;
  KeepUnreadStationFields(Station, Setup);
  for (const auto& [name, value] :
       {std::pair{"LATITUDE", Setup.LATITUDE}, std::pair{"LONGITUDE", Setup.LONGITUDE},
        std::pair{"ELEVATION", Setup.ELEVATION}}) {
    // The three values are checked in order, and the first non-finite one fails the read. A NaN
    // LONGITUDE gives message 643 ending "LONGITUDE is not a number", and Setup stays filled.
    if (std::isfinite(value)) continue;
    ErrorText = FormatText("Error 643: Unable to retrieve Station Setup parameters - %p\r\n%p",
                           Station, std::string(name) + " is not a number");
    return false;
  }
  return true;
}

bool THDBSvr::WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // Bind failures write into error.message, so a failed bind and a failed execution both end in
  // message 631 below. The procedure's parameters are replaced as a whole.
  if (BindSiteParams(Setup, ParamPrefix, params, error.message)) {
    SiteProc.Params() = params;
    if (SiteProc.ExecProc(error)) {
      InfoText = FormatText("Updated Station Setup for %p", Setup.STATION_ID);
      return true;
    }
  }
  ErrorText = FormatText("Error 631: Unable to save Station parameters to Database - %p\r\n%p",
                         Setup.STATION_ID, error.message);
  return false;
}

bool THDBSvr::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                 std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  // The STATIONID parameter is shared by all three deletes.
  params.SetText("STATIONID", UpperCase(Station));
  TDbError error;
  // The decoding steps go first, then the sensors, and the station row last, so rows that name the
  // station are removed before it.
  if (Db.RunAllOrNothing({procedure_sql::kDeleteStationSteps, procedure_sql::kDeleteExtSensors,
                          procedure_sql::kDeleteExtStation},
                         params, error)) {
    InfoText = FormatText("Deleted station Setup for %p", Station);
    return true;
  }
  ErrorText =
      FormatText("Error 641: Unable to delete Station Setup for %p\r\n%p", Station, error.message);
  return false;
}

bool TInSQLSvr::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                   std::string& ErrorText) {
  // This store deletes through Tables instead of the ext-table statements.
  return Tables.DeleteStationSetup(Station, InfoText, ErrorText);
}

// ---- Sensors ----

bool THDBSvr::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                              TSensorSetup& Setup, std::string& ErrorText) {
  Guard guard(Lock);
  // As with stations, only the Tables read can fail this method.
  if (!Tables.ReadSensorSetup(Station, Sensor, Setup, ErrorText)) return false;
  KeepUnreadSensorFields(Setup);
  TDbParams params;
  params.SetText("STATIONID", UpperCase(Station));
  params.SetText("SENSOR", UpperCase(Sensor));
  TDbError error;
  // SPARE_TEXT2 is overwritten only when the lookup finds a non-null site_datatype_id; otherwise
  // it keeps what Tables read.
  if (Db.Run(Db.Reads(), procedure_sql::kSiteDatatype, params, true, error) &&
      !Db.Reads().IsEmpty() && !Db.Reads().Field("site_datatype_id").IsNull()) {
    Setup.SPARE_TEXT2 = Db.Reads().Field("site_datatype_id").AsText();
  }
  Db.Reads().Close();
  return true;
}

bool TInSQLSvr::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                                TSensorSetup& Setup, std::string& ErrorText) {
  if (!Tables.ReadSensorSetup(Station, Sensor, Setup, ErrorText)) return false;
  KeepUnreadSensorFields(Setup);
  return true;
}

bool THDBSvr::WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                               std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // This follows the same bind-then-execute flow as WriteStationSetup. The failure message also
  // names Db.AliasName().
  if (BindSensorParams(Setup, SensorParamCount(), ParamPrefix, params, error.message)) {
    SensorProc.Params() = params;
    if (SensorProc.ExecProc(error)) {
      InfoText =
          FormatText("Inserted Sensor Setup for \"%p.%p\"", Setup.STE_STATION_ID, Setup.SENSORNAME);
      return true;
    }
  }
  ErrorText = FormatText("Error 930: Unable to update Sensor Setup parameters - %p.%p",
                         Setup.STE_STATION_ID, Setup.SENSORNAME) +
              "\r\n" + error.message + "\r\n Database - " + Db.AliasName();
  return false;
}

// ---- Decoding steps and log records ----

bool THDBSvr::ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                    const std::string& Sensor, const std::string& SeqNum,
                                    TSensorDecodeSetup& Setup, std::string& ErrorText) {
  Guard guard(Lock);
  int64_t number = 0;
  // SeqNum must parse as an integer within int32 range before Tables sees it. "x" or "3000000000"
  // resets Setup for this topic, station and sensor and fails with message 647.
  if (!TextToInt64(SeqNum, number) || number < INT32_MIN || number > INT32_MAX) {
    ResetSensorDecodeSetup(Topic, Station, Sensor, Setup);
    ErrorText =
        TSetupTables::Message647(Topic, Station, Sensor, "\"" + SeqNum + "\" is not an integer");
    return false;
  }
  if (!Tables.ReadSensorDecodeSetup(Topic, Station, Sensor, SeqNum, Setup, ErrorText)) {
    return false;
  }
  // A non-zero step number is appended to the sensor Tables read: "WL" with SEQNUM 2 becomes
  // "WL-2". Step 0 reports the requested Sensor instead.
  Setup.SENSOR = Setup.SEQNUM != 0 ? Setup.SENSOR + "-" + std::to_string(Setup.SEQNUM) : Sensor;
  return true;
}

bool THDBSvr::ReadLogInfo(const std::string& Station, const std::string& RecordId,
                          std::string& Sensors, std::string& ErrorText) {
  // Sensors is cleared before Tables fills it, and ErrorText is never set here.
  Sensors.clear();
  return Tables.ReadLogInfo(Station, RecordId, Sensors);
}

// ---- Poll groups ----

bool TInSQLSvr::WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                    std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // The same bind-then-execute flow as WriteStationSetup, through PollGroupProc. Both kinds of
  // failure end in message 935.
  if (BindPollGroupParams(Setup, ParamPrefix, params, error.message)) {
    PollGroupProc.Params() = params;
    if (PollGroupProc.ExecProc(error)) {
      InfoText = FormatText("Inserted Poll Group setup for %p", Setup.GROUP_NUM);
      return true;
    }
  }
  ErrorText =
      FormatText("Error 935: Unable to update Poll Group Setup parameters for pollgroup - %p",
                 Setup.GROUP_NUM) +
      "\r\n" + error.message;
  return false;
}

}  // namespace qv
