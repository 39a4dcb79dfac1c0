// TProcedureSetupTables: template stations where the procedure schema
// differs from the plain part. Names are bound upper-cased, never written into SQL.
#include <mutex>

#include "storage/db/db_transaction.h"
#include "storage/db/procedure_setup.h"
#include "storage/db/procedure_setup_tables.h"
#include "storage/db/procedure_statements.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr char kMessage648[] = "Error 648: Unable to retrieve Sensor Decode Topics\r\n%p";

}  // namespace

// No query runs and the template argument is ignored; both texts are emptied and the call always
// succeeds.
bool TProcedureSetupTables::DetachTemplate(const std::string&, std::string& InfoText,
                                           std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TProcedureSetupTables::UpdateTemplateStation(const TStationSetup& Setup) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  // If the setup cannot be bound, the function returns false without running any SQL, and the
  // binding message is discarded.
  if (!BindRecord(Setup, TemplateStationColumns(), params, error.Message)) return false;
  // This upper-cased STATION_ID is matched against the followers' TEMPLATE_NAME in the update
  // statement's WHERE clause.
  params.SetText("STATION_ID", UpperCase(Setup.STATION_ID));
  const bool ok = Db.Run(Db.Commands(), ProcedureFollowersSql(), params, false, error);
  Db.Commands().Close();
  return ok;
}

bool TProcedureSetupTables::UpdateTemplateSensor(const TSensorSetup& Setup) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  if (!BindRecord(Setup, TemplateSensorColumns(), params, error.Message)) return false;
  // The template name is the station and sensor joined by a dot and upper-cased; for example "ab"
  // and "wl" give "AB.WL".
  params.SetText("TEMPNAME", UpperCase(Setup.STE_STATION_ID + "." + Setup.SENSORNAME));
  const bool ok = Db.Run(Db.Commands(), ProcedureFollowerSensorsSql(), params, false, error);
  Db.Commands().Close();
  return ok;
}

bool TProcedureSetupTables::SetDecodeTemplateName(const std::string& Station,
                                                  const std::string& Sensor, const std::string&,
                                                  std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  // TEMP_NAME is bound to empty text, and that value is written into the steps' template name.
  params.SetText("TEMP_NAME", "");
  params.SetText("STATIONID", UpperCase(Station));
  params.SetText("SENSOR", UpperCase(Sensor));
  TDbError error;
  const bool ok = Db.Run(Db.Commands(), procedure_sql::kClearStepTemplate, params, false, error);
  Db.Commands().Close();
  if (!ok) ErrorText = FormatText(kMessage648, error.Message);
  return ok;
}

// Runs under the lock of RemoveDecodeTopic, its only caller. Every early return skips Commit.
bool TProcedureSetupTables::RemoveFollowerStep(const std::string& Topic, const std::string& Station,
                                               const std::string& Sensor,
                                               const std::string& Template, int32_t SeqNum,
                                               TDbError& error) {
  TDbParams params;
  params.SetText("SOURCE", UpperCase(Topic));
  params.SetText("STATION", UpperCase(Station));
  params.SetText("SENSOR", UpperCase(Sensor));
  params.SetText("TEMP_NAME", UpperCase(Template));
  params.SetInteger("SEQNUM", SeqNum);
  TDbTransaction work(Db.Database());
  if (!work.Begin(error) ||
      !Db.Run(Db.Reads(), procedure_sql::kCountTemplateStep, params, true, error)) {
    return false;
  }
  // The counting query must return a row here; a STEPS count above zero means the template's step
  // exists at this follower.
  const bool present = Db.Reads().Field("STEPS").AsInteger() > 0;
  Db.Reads().Close();
  // Without a deleted step the numbers stay as they are.
  if (!present) return work.Commit(error);
  if (!Db.Run(Db.Commands(), procedure_sql::kDeleteTemplateStep, params, false, error))
    return false;
  // The highest number is read after the delete. With SeqNum 2 and max 5, steps 3, 4 and 5 become
  // 2, 3 and 4. Going upward, each move lands on the number the step before it has just freed.
  const int max = GetMaxDecodeSeqNum(Topic, Station, Sensor);
  // A negative maximum counts as a failure, so the transaction ends without Commit.
  if (max < 0) {
    error.Message = "the highest step number could not be read";
    return false;
  }
  for (int n = SeqNum + 1; n <= max; ++n) {
    params.SetInteger("SEQNUM", n);
    params.SetInteger("NewSeqNum", n - 1);
    if (!Db.Run(Db.Commands(), procedure_sql::kRenumberStep, params, false, error)) return false;
  }
  return work.Commit(error);
}

bool TProcedureSetupTables::RemoveDecodeTopic(const std::string& Topic, const std::string& Template,
                                              const std::string& Sensor, int32_t SeqNum,
                                              TStringList& List, std::string& ErrorText) {
  Guard guard(Lock);
  List.clear();
  TDbParams params;
  params.SetText("TEMP_NAME", UpperCase(Template));
  TDbError error;
  // The followers are the stations whose template name matches; List keeps all of them even when
  // the walk stops early.
  bool ok = Db.Run(Db.Reads(), procedure_sql::kFollowers, params, true, error);
  if (ok) {
    const TDbRows& rows = Db.Reads().Rows();
    for (size_t r = 0; r < rows.size(); ++r) List.push_back(rows.Value(r, "station_id").AsText());
  }
  Db.Reads().Close();
  // `ok` ends the loop at the first follower that fails; followers handled before it are already
  // committed.
  for (size_t i = 0; ok && i < List.size(); ++i) {
    ok = RemoveFollowerStep(Topic, List[i], Sensor, Template, SeqNum, error);
  }
  // The shared command statement is closed once, after all followers have been processed.
  Db.Commands().Close();
  if (!ok) ErrorText = FormatText(kMessage648, error.Message);
  return ok;
}

}  // namespace qv
