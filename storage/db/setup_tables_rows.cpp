// TSetupTables: reading, writing and deleting the rows of the setup tables
// (stations, sensors, poll groups, decoding steps, log records).
#include <mutex>

#include "env/env.h"
#include "storage/db/db_transaction.h"
#include "storage/db/setup_columns.h"
#include "storage/db/setup_statements.h"
#include "storage/db/setup_tables.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Reads, writes and deletes the setup rows of stations, sensors, poll groups, decoding steps and
// log records, each method holding the recursive Lock for its whole call. A read resets the
// caller's record first, runs a keyed select on Db.Reads(), copies the first row into the record
// through the table's column list with ReadRecord, and closes the read query before returning. A
// write binds the record's columns with BindRecord and goes through Db.InsertOrUpdate, which tries
// the insert and falls back to the update on a key violation. Deletes that also remove dependent
// rows run all their statements in one transaction. Key texts are upper-cased before they are
// bound.
TDbParams OneKey(const char* name, const std::string& value) {
  TDbParams params;
  params.SetText(name, UpperCase(value));
  return params;
}

}  // namespace

// ---- Stations ----

bool TSetupTables::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                    std::string& ErrorText) {
  // The reset runs before the query, so a missing row or a failed query leaves Setup in its reset
  // state for this Station and the current time, not with the caller's earlier contents.
  Guard guard(Lock);
  ResetStationSetup(Station, Context.Env()->Now(), Setup);
  TDbError error;
  bool found = false;
  // The true argument keeps the result rows open so they can be checked and copied below.
  if (Db.Run(Db.Reads(), setup_sql::kReadStation, OneKey("STATION_ID", Station), true, error)) {
    // A station with no row returns false with ErrorText untouched; ErrorText is set only when the
    // query itself fails.
    found = !Db.Reads().IsEmpty();
    if (found) {
      // Only row 0 is copied; any further matching rows are ignored.
      ReadRecord(Db.Reads().Rows(), 0, StationColumns(), "", Setup);
      // SPARE_TEXT2 is emptied whatever the stored row held.
      Setup.SPARE_TEXT2.clear();
    }
  } else {
    ErrorText = FormatText("Error 643: Unable to retrieve Station Setup parameters - %p\r\n%p",
                           Station, error.Message);
  }
  // The read query is closed on success and on failure alike, so the next caller of the shared
  // Db.Reads() starts from a closed query.
  Db.Reads().Close();
  return found;
}

// InfoText always says Updated here, whether the insert or the update took effect, because the
// updated flag is not consulted.
bool TSetupTables::WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                     std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  bool updated = false;
  // BindRecord writes its failure text into error.Message, so a bind failure reaches ErrorText
  // through the same format as a database failure; on a bind failure the short-circuit keeps the
  // database untouched.
  if (BindRecord(Setup, StationColumns(), params, error.Message) &&
      Db.InsertOrUpdate(setup_sql::InsertStationSql(), setup_sql::UpdateStationSql(), params,
                        updated, error)) {
    InfoText = FormatText("Updated Station Setup for %p", Setup.STATION_ID);
    return true;
  }
  ErrorText = FormatText("Error 631: Unable to save Station parameters to Database - %p\r\n%p",
                         Setup.STATION_ID, error.Message);
  return false;
}

bool TSetupTables::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                      std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  // Decoding steps go first, then sensors, then the station row, all in one transaction; if any
  // statement fails the earlier deletes are rolled back. These statements take the key as
  // STATIONID, while the read takes STATION_ID.
  if (Db.RunAllOrNothing({setup_sql::kDeleteStationDecodes, setup_sql::kDeleteStationSensors,
                          setup_sql::kDeleteStation},
                         OneKey("STATIONID", Station), error)) {
    InfoText = FormatText("Deleted station Setup for %p", Station);
    return true;
  }
  ErrorText =
      FormatText("Error 641: Unable to delete Station Setup for %p\r\n%p", Station, error.Message);
  return false;
}

// ---- Sensors ----

bool TSetupTables::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                                   TSensorSetup& Setup, std::string& ErrorText) {
  Guard guard(Lock);
  ResetSensorSetup(Station, Sensor, Setup);
  TDbParams params = OneKey("STATIONID", Station);
  params.SetText("SENSOR", UpperCase(Sensor));
  TDbError error;
  const bool ran = Db.Run(Db.Reads(), setup_sql::kReadSensor, params, true, error);
  // found needs the query to have run and to have returned a row; ran is kept apart so the error
  // text can tell the two failures apart.
  const bool found = ran && !Db.Reads().IsEmpty();
  // The Sensor argument is passed as ReadRecord's name argument, unlike the station and poll group
  // reads, which pass an empty text.
  if (found) ReadRecord(Db.Reads().Rows(), 0, SensorColumns(), Sensor, Setup);
  Db.Reads().Close();
  if (!found) {
    // A query that ran but found no row gives an empty detail line; only a failed query adds the
    // database message.
    ErrorText =
        FormatText("Error 644: Unable to retrieve Sensor Setup parameters - \"%p.%p\"\r\n%p",
                   Station, Sensor, ran ? std::string() : error.Message);
  }
  return found;
}

bool TSetupTables::WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                                    std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  bool updated = false;
  if (BindRecord(Setup, SensorColumns(), params, error.Message) &&
      Db.InsertOrUpdate(setup_sql::InsertSensorSql(), setup_sql::UpdateSensorSql(), params, updated,
                        error)) {
    // updated is true only when the insert hit a key violation and the update then ran, e.g.
    // writing an existing sensor WS of station ABC yields Updated Sensor Setup for "ABC.WS".
    InfoText = FormatText(
        updated ? "Updated Sensor Setup for \"%p.%p\"" : "Inserted Sensor Setup for \"%p.%p\"",
        Setup.STE_STATION_ID, Setup.SENSORNAME);
    return true;
  }
  // This text carries the station and sensor but not error.Message.
  ErrorText = FormatText("Error 930: Unable to update Sensor Setup parameters - %p.%p",
                         Setup.STE_STATION_ID, Setup.SENSORNAME);
  return false;
}

bool TSetupTables::DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                                     std::string& InfoText, std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params = OneKey("STATIONID", Station);
  params.SetText("SENSOR", UpperCase(Sensor));
  TDbError error;
  // The sensor's decoding steps and the sensor row are deleted together or not at all.
  if (Db.RunAllOrNothing({setup_sql::kDeleteSensorDecodes, setup_sql::kDeleteSensor}, params,
                         error)) {
    InfoText = FormatText("Deleted Sensor Setup for \"%p.%p\"", Station, Sensor);
    return true;
  }
  ErrorText = FormatText("Error 642: Unable to delete Sensor Setup for \"%p.%p\"\r\n%p", Station,
                         Sensor, error.Message);
  return false;
}

// ---- Poll groups ----

bool TSetupTables::ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup,
                                      std::string& ErrorText) {
  Guard guard(Lock);
  // The reset takes the group, Context.PollGroupOwner and the current time, so a missing group
  // leaves those defaults in Setup.
  ResetPollGroupSetup(Group, Context.PollGroupOwner, Context.Env()->Now(), Setup);
  TDbError error;
  const bool ran =
      Db.Run(Db.Reads(), setup_sql::kReadPollGroup, OneKey("GROUP_NUM", Group), true, error);
  const bool found = ran && !Db.Reads().IsEmpty();
  if (found) {
    ReadRecord(Db.Reads().Rows(), 0, PollGroupColumns(), "", Setup);
    // NUMBER is derived from the GROUP_NUM text just read from the row.
    Setup.NUMBER = PollGroupNumber(Setup.GROUP_NUM);
  }
  Db.Reads().Close();
  if (!found) {
    ErrorText = FormatText("Error 645: Unable to retrieve PollGroup Setup parameters - %p\r\n%p",
                           Group, ran ? std::string() : error.Message);
  }
  return found;
}

bool TSetupTables::WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                       std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  bool updated = false;
  if (BindRecord(Setup, PollGroupColumns(), params, error.Message) &&
      Db.InsertOrUpdate(setup_sql::InsertPollGroupSql(), setup_sql::UpdatePollGroupSql(), params,
                        updated, error)) {
    InfoText =
        FormatText(updated ? "Updated Poll Group setup for %p" : "Inserted Poll Group setup for %p",
                   Setup.GROUP_NUM);
    return true;
  }
  ErrorText =
      FormatText("Error 935: Unable to update Poll Group Setup parameters for pollgroup - %p",
                 Setup.GROUP_NUM + " - " + error.Message);
  return false;
}

bool TSetupTables::DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                                        std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  // A single statement, so RunAll without a transaction is enough; unlike station and sensor
  // deletes, no dependent rows are removed here.
  if (Db.RunAll({setup_sql::kDeletePollGroup}, OneKey("GROUP_NUM", Group), error)) {
    InfoText = FormatText("Deleted Poll Group setup for %p", Group);
    return true;
  }
  ErrorText =
      FormatText("Error 646: Unable to delete PollGroup Setup for %p\r\n%p", Group, error.Message);
  return false;
}

// ---- Decoding steps ----

bool TSetupTables::ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                         const std::string& Sensor, const std::string& SeqNum,
                                         TSensorDecodeSetup& Setup, std::string& ErrorText) {
  Guard guard(Lock);
  ResetSensorDecodeSetup(Topic, Station, Sensor, Setup);
  TDbParams params = DecodeStepKeys(Topic, Station, Sensor);
  int64_t number = 0;
  // SeqNum arrives as text; text that TextToInt64 cannot parse is bound as 0, e.g. "3" binds 3 and
  // "x" binds 0.
  params.SetInteger("SEQNUM", TextToInt64(SeqNum, number) ? number : 0);
  TDbError error;
  const bool ran = Db.Run(Db.Reads(), setup_sql::kReadDecode, params, true, error);
  const bool found = ran && !Db.Reads().IsEmpty();
  if (found) ReadRecord(Db.Reads().Rows(), 0, SensorDecodeColumns(), Sensor, Setup);
  Db.Reads().Close();
  if (!found) ErrorText = Message647(Topic, Station, Sensor, ran ? std::string() : error.Message);
  return found;
}

// Builds the retrieval error text: topic, then station.sensor, then the detail on a new line.
std::string TSetupTables::Message647(const std::string& Topic, const std::string& Station,
                                     const std::string& Sensor, const std::string& detail) {
  return FormatText("Error 647: Unable to retrieve Sensor Decode parameters - %p for %p.%p\r\n%p",
                    Topic, Station, Sensor, detail);
}

bool TSetupTables::WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup,
                                          const std::string& Sensor, std::string& InfoText,
                                          std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  TDbError error;
  bool updated = false;
  // The bind result is kept and tested below, so SENSOR is still set even when binding failed.
  const bool bound = BindRecord(Setup, SensorDecodeColumns(), params, error.Message);
  // SENSOR comes from the Sensor argument, upper-cased, rather than from Setup.
  params.SetText("SENSOR", UpperCase(Sensor));
  if (bound && Db.InsertOrUpdate(setup_sql::InsertDecodeSql(), setup_sql::UpdateDecodeSql(), params,
                                 updated, error)) {
    InfoText = FormatText(updated ? "Updated Sensor Decode Setup for %p \"%p.%p\""
                                  : "Inserted Sensor Decode Setup for %p \"%p.%p\"",
                          Setup.TOPIC, Setup.STATION, Sensor);
    return true;
  }
  ErrorText =
      FormatText("Error 932: Unable to update Sensor Decode Setup parameters - %p:\"%p.%p\" - %p",
                 Setup.TOPIC, Setup.STATION, Sensor, error.Message);
  return false;
}

// Returns -1 when the query fails or returns no row, else MAXSEQ as an int. The recursive Lock
// lets DeleteSensorDecodeSetup call this while already holding it.
int TSetupTables::GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                                     const std::string& Sensor) {
  Guard guard(Lock);
  TDbError error;
  int result = -1;
  if (Db.Run(Db.Reads(), setup_sql::kMaxSeqNum, DecodeStepKeys(Topic, Station, Sensor), true,
             error) &&
      !Db.Reads().IsEmpty()) {
    result = static_cast<int>(Db.Reads().Field("MAXSEQ").AsInteger());
  }
  Db.Reads().Close();
  return result;
}

// Takes no lock and opens no transaction; DeleteSensorDecodeSetup holds both around it. Deletes
// step SeqNum and moves every later step down by one: with SeqNum 2 and Max 5, step 2 is deleted,
// then 3 becomes 2, 4 becomes 3 and 5 becomes 4. The ascending order matters, since each step
// moves into the number freed just before.
bool TSetupTables::RenumberDecodeSteps(const TDbParams& keys, int SeqNum, int Max,
                                       TDbError& error) {
  TDbParams params = keys;
  params.SetInteger("SEQNUM", SeqNum);
  if (!Db.Run(Db.Reads(), setup_sql::kCountStep, params, true, error)) return false;
  const bool exists = Db.Reads().Field("STEPS").AsInteger() > 0;
  Db.Reads().Close();
  // A step that does not exist is not a database error: clearing the error lets the caller roll
  // back and return false without error text.
  if (!exists) {
    error.Clear();
    return false;
  }
  if (!Db.Run(Db.Commands(), setup_sql::kDeleteStep, params, false, error)) return false;
  for (int n = SeqNum + 1; n <= Max; ++n) {
    params.SetInteger("SEQNUM", n);
    params.SetInteger("NewSeqNum", n - 1);
    if (!Db.Run(Db.Commands(), setup_sql::kRenumberStep, params, false, error)) return false;
  }
  return true;
}

bool TSetupTables::DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                           const std::string& Sensor, int SeqNum,
                                           std::string& InfoText, std::string& ErrorText) {
  Guard guard(Lock);
  // The transaction starts only after these checks, so an empty step list (max of 0 or -1) or a
  // SeqNum outside 1..max returns false without touching InfoText or ErrorText; e.g. max 4 and
  // SeqNum 5 returns false at once.
  const int max = GetMaxDecodeSeqNum(Topic, Station, Sensor);
  if (max <= 0 || SeqNum < 1 || SeqNum > max) return false;
  TDbTransaction work(Db.Database());
  TDbError error;
  if (work.Begin(error) &&
      RenumberDecodeSteps(DecodeStepKeys(Topic, Station, Sensor), SeqNum, max, error) &&
      work.Commit(error)) {
    InfoText = FormatText("Deleted Sensor Decode Setup for %p \"%p.%p\"", Topic, Station, Sensor);
    return true;
  }
  // Rollback runs on every failure path, whether Begin, the renumbering or the commit failed.
  work.Rollback();
  // An empty message means the step was missing (see RenumberDecodeSteps), which returns false
  // without error text.
  if (!error.Message.empty()) {
    ErrorText = FormatText("Error 650: Unable to delete Sensor Decode Setup for \"%p %p.%p\"\r\n%p",
                           Topic, Station, Sensor, error.Message);
  }
  return false;
}

bool TSetupTables::ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                                      const std::string& Sensor, std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  // The database message is dropped; the caller only gets the fixed text below.
  if (Db.RunAll({setup_sql::kClearSteps}, DecodeStepKeys(Topic, Station, Sensor), error))
    return true;
  ErrorText = "Can not clear all sensor decode records from the database.";
  return false;
}

// ---- Log records ----

bool TSetupTables::ReadLogInfo(const std::string& Station, const std::string& RecordId,
                               std::string& Sensors) {
  Guard guard(Lock);
  TDbParams params = OneKey("STATION", Station);
  params.SetText("RECORDID", UpperCase(RecordId));
  TDbError error;
  const bool ran = Db.Run(Db.Reads(), setup_sql::kReadLogInfo, params, true, error);
  // Sensors is left unchanged when the query runs but finds no row, and the method still returns
  // true, so true means the query ran, not that a record exists.
  if (ran && !Db.Reads().IsEmpty()) Sensors = Db.Reads().Field("SENSORS").AsText();
  Db.Reads().Close();
  return ran;
}

bool TSetupTables::WriteLogInfo(const std::string& Station, const std::string& RecordId,
                                const std::string& Sensors) {
  Guard guard(Lock);
  // This statement pair names its parameters Station, RecordID and LogInfo, differing from the
  // read's STATION and RECORDID. Only the keys are upper-cased; the sensors text is stored as
  // given.
  TDbParams params = OneKey("Station", Station);
  params.SetText("RecordID", UpperCase(RecordId));
  params.SetText("LogInfo", Sensors);
  TDbError error;
  bool updated = false;
  // Whether the insert or the update took effect is discarded; only success is returned.
  return Db.InsertOrUpdate(setup_sql::kInsertLogInfo, setup_sql::kUpdateLogInfo, params, updated,
                           error);
}

bool TSetupTables::DeleteLogInfo(const std::string& Station, const std::string& RecordId) {
  Guard guard(Lock);
  // The delete statement takes its keys as Name and Rec.
  TDbParams params = OneKey("Name", Station);
  params.SetText("Rec", UpperCase(RecordId));
  TDbError error;
  return Db.RunAll({setup_sql::kDeleteLogInfo}, params, error);
}

}  // namespace qv
