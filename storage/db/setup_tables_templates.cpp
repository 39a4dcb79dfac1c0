// TSetupTables: template stations. A station follows a template station; the
// template's sensors and decoding steps are copied to it, and changes of
// the template reach its followers.
#include <mutex>

#include "storage/db/db_transaction.h"
#include "storage/db/setup_columns.h"
#include "storage/db/setup_statements.h"
#include "storage/db/setup_tables.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Manages template stations: a station is assigned a template, and the template's sensors and
// decoding steps are copied into it. ApplyTemplate records the assignment and then copies one
// named sensor, or for "*" each sensor the template lists, every copy in its own transaction
// through CopyTemplateSensor. ReapplyTemplate walks the template's followers and reapplies or
// removes one sensor at each, while RemoveTemplate, DetachTemplate and the two Update methods
// clear template links or push a template's values to its followers. CopyTemplateSensor and
// RemoveTemplateSensor take no lock themselves; when called from ApplyTemplate or ReapplyTemplate
// they run under the recursive Lock those hold.
TDbParams TemplateKeys(const std::string& station, const std::string& sensor,
                       const std::string& template_name) {
  TDbParams params;
  params.SetText("Station", UpperCase(station));
  params.SetText("Sensor", UpperCase(sensor));
  params.SetText("Template", UpperCase(template_name));
  return params;
}

}  // namespace

bool TSetupTables::GetFlaggedStations(int Flag, TStringList& List) {
  Guard guard(Lock);
  TDbParams params;
  params.SetInteger("Temp_Flag", Flag);
  TStringList found;
  TDbError error;
  // List is replaced only on success; on failure it keeps whatever it held before.
  if (!Db.RunList(setup_sql::kFlaggedStations, params, "station_id", found, error)) return false;
  List = std::move(found);
  return true;
}

bool TSetupTables::SetTemplateFlag(const std::string& Station, int Flag) {
  Guard guard(Lock);
  TDbParams params;
  params.SetInteger("Temp_Flag", Flag);
  params.SetText("Name", UpperCase(Station));
  TDbError error;
  return Db.RunAll({setup_sql::kSetTemplateFlag}, params, error);
}

bool TSetupTables::RemoveTemplate(const std::string& Station, const std::string& Template) {
  Guard guard(Lock);
  TDbParams params = TemplateKeys(Station, "", Template);
  params.SetText("Temp_Name", "");
  TDbError error;
  // Clearing the station's template link and deleting its copied sensors and copied steps happen
  // together or not at all.
  return Db.RunAllOrNothing({setup_sql::kClearStationTemplate, setup_sql::kDeleteCopiedSensors,
                             setup_sql::kDeleteCopiedSteps},
                            params, error);
}

// Both text outputs are ignored. The two statements run without a transaction, so the first can
// stay in effect when the second fails.
bool TSetupTables::DetachTemplate(const std::string& Template, std::string&, std::string&) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("Name", UpperCase(Template));
  params.SetText("Temp_Name", "");
  TDbError error;
  return Db.RunAll({setup_sql::kDetachStations, setup_sql::kDetachSensors}, params, error);
}

bool TSetupTables::UpdateTemplateStation(const TStationSetup& Setup) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // One update statement carries the template station's bound columns to its followers; a bind
  // failure returns false before the database is used.
  return BindRecord(Setup, StationColumns(), params, error.Message) &&
         Db.Run(Db.Commands(), setup_sql::UpdateFollowersSql(), params, false, error);
}

bool TSetupTables::UpdateTemplateSensor(const TSensorSetup& Setup) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  if (!BindRecord(Setup, SensorColumns(), params, error.Message)) return false;
  // The followers' sensors are found by the template sensor's full name, e.g. station tpl and
  // sensor ws give TPL.WS.
  params.SetText("TEMPNAME", UpperCase(Setup.STE_STATION_ID + "." + Setup.SENSORNAME));
  return Db.Run(Db.Commands(), setup_sql::UpdateFollowerSensorsSql(), params, false, error);
}

// Opens its own transaction and commits only when the sensor row and its steps are both copied.
// With replace, an earlier copy of the sensor is first deleted through DeleteSensorSetup, whose
// all-or-nothing delete runs inside this open transaction.
bool TSetupTables::CopyTemplateSensor(const std::string& Station, const std::string& Sensor,
                                      const std::string& Template, bool replace, TDbError& error) {
  const TDbParams params = TemplateKeys(Station, Sensor, Template);
  TDbTransaction work(Db.Database());
  if (!work.Begin(error)) return false;
  if (replace) {
    if (!Db.Run(Db.Reads(), setup_sql::kCountCopiedSensor, params, true, error)) return false;
    const bool copied_before = Db.Reads().Field("COPIES").AsInteger() > 0;
    Db.Reads().Close();
    std::string info, failure;
    if (copied_before && !DeleteSensorSetup(Station, Sensor, info, failure)) {
      // DeleteSensorSetup reports through a text, so it is moved into error.Message for
      // ApplyTemplate to pass on.
      error.Message = failure;
      return false;
    }
  }
  return Db.RunAll({setup_sql::kCopyTemplateSensor, setup_sql::kCopyTemplateSteps}, params,
                   error) &&
         work.Commit(error);
}

bool TSetupTables::ApplyTemplate(const std::string& Station, const std::string& Sensor,
                                 const std::string& Template, std::string& ErrorText) {
  Guard guard(Lock);
  // Rejected before the database is used.
  if (Station.empty() || Template.empty()) {
    ErrorText = "No site name or template name for the template assignment";
    return false;
  }
  TDbParams assign;
  assign.SetText("Temp_Name", UpperCase(Template));
  assign.SetText("StnName", UpperCase(Station));
  TDbError error;
  // The assignment is written before any copy and outside the copies' transactions.
  if (!Db.RunAll({setup_sql::kAssignTemplate}, assign, error)) {
    ErrorText = error.Message;
    return false;
  }
  // An empty Sensor only records the assignment.
  if (Sensor.empty()) return true;
  if (Sensor != "*") {
    // A single named sensor is copied with replace, so an earlier copy of it is deleted first.
    if (CopyTemplateSensor(Station, Sensor, Template, true, error)) return true;
    ErrorText = error.Message;
    return false;
  }
  TStringList sensors;
  // For "*" each of the template's sensors is copied without replace. A failed copy does not stop
  // the loop; ErrorText keeps the message of the last failure.
  if (!Db.RunList(setup_sql::kTemplateSensors, TemplateKeys("", "", Template), "sensorname",
                  sensors, error)) {
    ErrorText = error.Message;
    return false;
  }
  bool result = true;
  for (const std::string& sensor : sensors) {
    if (CopyTemplateSensor(Station, sensor, Template, false, error)) continue;
    result = false;
    ErrorText = error.Message;
  }
  return result;
}

bool TSetupTables::RemoveTemplateSensor(const std::string& Station, const std::string& Sensor,
                                        const std::string& Template) {
  TDbParams params;
  params.SetText("STATION", UpperCase(Station));
  params.SetText("SENSOR", UpperCase(Sensor));
  params.SetText("TEMP_NAME", UpperCase(Template));
  TDbError error;
  return Db.RunAll({setup_sql::kRemoveSensorSteps, setup_sql::kRemoveSensor}, params, error);
}

bool TSetupTables::ReapplyTemplate(const std::string& Sensor, const std::string& Template,
                                   TStringList& List, int Mode, std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("TEMP_NAME", UpperCase(Template));
  TDbError error;
  if (!Db.RunList(setup_sql::kFollowers, params, "station_id", List, error)) {
    ErrorText =
        FormatText("Error 648: Unable to retrieve Sensor Decode Topics\r\n%p", error.Message);
    return false;
  }
  bool result = true;
  // Mode 0 reapplies the sensor at each follower, Mode 1 removes it, and any other value changes
  // nothing and returns true. The call comes before && result, so every follower is processed even
  // after a failure.
  for (const std::string& station : List) {
    if (Mode == 0) {
      result = ApplyTemplate(station, Sensor, Template, ErrorText) && result;
    } else if (Mode == 1) {
      result = RemoveTemplateSensor(station, Sensor, Template) && result;
    }
  }
  return result;
}

bool TSetupTables::SetDecodeTemplateName(const std::string&, const std::string&, const std::string&,
                                         std::string& ErrorText) {
  ErrorText.clear();
  return true;
}

bool TSetupTables::RemoveDecodeTopic(const std::string&, const std::string&, const std::string&,
                                     int32_t, TStringList& List, std::string& ErrorText) {
  List.clear();
  ErrorText.clear();
  return true;
}

}  // namespace qv
