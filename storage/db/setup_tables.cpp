// TSetupTables: the station lists and summary, the single-value look-ups
// and the log message table.
#include "storage/db/setup_tables.h"

#include <cstdio>
#include <mutex>

#include "storage/db/db_date_time.h"
#include "storage/db/db_transaction.h"
#include "storage/db/setup_columns.h"
#include "storage/db/setup_statements.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Message 648 serves both GetDecodeTopics and GetDecodeSeqNums; its one %p takes the database
// error message.
constexpr char kMessage648[] = "Error 648: Unable to retrieve Sensor Decode Topics\r\n%p";

// Binds both keys upper-cased, since names are stored that way. Station-only look-ups pass an
// empty sensor and use only the station key.
TDbParams StationSensorKeys(const std::string& station, const std::string& sensor) {
  TDbParams params;
  params.SetText("STATION_ID", UpperCase(station));
  params.SetText("SENSORNAME", UpperCase(sensor));
  return params;
}

// "MM/DD/YYYY HH:MM:SS" of a date-time, or the text "MM/DD/YYYY" for none.
std::string SummaryTime(double date_time) {
  // A date-time of 0 is the 'no time tag' value SummaryTimes leaves behind, so the placeholder
  // text is returned instead of a decoded date.
  if (date_time == 0) return "MM/DD/YYYY";
  const TDateTimeParts p = DecodeDateTime(date_time);
  char text[32];
  // The zero-padded fields give a fixed 19-character result, well inside the 32-byte buffer.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", p.Month, p.Day, p.Year, p.Hour,
                p.Minute, p.Second);
  return text;
}

}  // namespace

TSetupTables::TSetupTables(std::recursive_mutex& lock, TStoreSession& session,
                           const TStorageContext& context)
    : Lock(lock), Db(session), Context(context) {}

// The plain part has nothing to prepare, so it always succeeds and leaves `error` untouched;
// variants override this.
bool TSetupTables::Prepare(TDbError&) { return true; }

// ---- Log messages ----

bool TSetupTables::StoreLogMessage(const std::string& Source, TimeValue Time,
                                   const std::string& Message, std::string& InfoText,
                                   std::string& ErrorText) {
  Guard guard(Lock);
  // Formatted once, because both the info text and the error text name the time.
  const std::string time_text = FormatText("%j", Time);
  TDbParams params;
  params.SetDateTime("Timetag", TimeValueToDateTime(Time));
  params.SetText("App", UpperCase(Source));
  params.SetText("Msg", UpperCase(Message));
  TDbError error;
  bool updated = false;
  // InsertOrUpdate tries the insert and, on the key violation, runs the update. `updated` tells
  // which one ran and picks the info text.
  const bool ok =
      Db.InsertOrUpdate(setup_sql::kInsertLog, setup_sql::kUpdateLog, params, updated, error);
  if (ok) {
    InfoText = FormatText(
        updated ? "QV_LOG updated by \"%p\" at \"%p\"" : "QV_LOG data inserted by \"%p\" at \"%p\"",
        Source, time_text);
  } else {
    // Message 619 reuses the data-value wording with the table QV_LOG and an empty sensor after
    // the source.
    ErrorText =
        FormatText("Error 619: Unable to insert/update %p data value: \"%p.%p\" for %p is %p\r\n%p",
                   "QV_LOG", Source, "", time_text, Message, error.Message);
  }
  // The command statement is closed whether the write succeeded or failed.
  Db.Commands().Close();
  return ok;
}

// ---- Lists ----

bool TSetupTables::GetStationList(bool EnabledOnly, TStringList& List) {
  Guard guard(Lock);
  TDbError error;
  // The list statements take no keys. Success here is the query's alone, so an empty list still
  // answers true.
  return Db.RunList(EnabledOnly ? setup_sql::kEnabledStationList : setup_sql::kStationList, {},
                    "STATION_ID", List, error);
}

bool TSetupTables::GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("STATION", UpperCase(Station));
  TDbError error;
  // Unlike the other lists, a query that succeeds but finds no sensors answers false, e.g. for an
  // unknown station.
  return Db.RunList(EnabledOnly ? setup_sql::kSensorListEnabled : setup_sql::kSensorList, params,
                    "SENSORNAME", List, error) &&
         !List.empty();
}

void TSetupTables::GetSensorListText(const std::string& Station, const TRightDigits& digits,
                                     TStringList& List, std::string& Text) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("STATION", UpperCase(Station));
  TStringList sensors;
  TDbError error;
  // A failed query is treated like a station without enabled sensors: `List` is emptied and `Text`
  // keeps its old value.
  if (!Db.RunList(setup_sql::kEnabledSensorList, params, "SENSORNAME", sensors, error))
    sensors.clear();
  List.clear();
  if (sensors.empty()) return;
  std::string working;
  for (const std::string& sensor : sensors) {
    // The digits callback is asked once per sensor. Its answer goes into both the joined text and
    // the separate entry, so the two always agree.
    const int right_digits = digits(Station, sensor);
    AppendFormat(working, "%P.%p%W", Station, sensor, right_digits);
    List.push_back(FormatText("%P.%p%W", Station, sensor, right_digits));
  }
  // `Text` is replaced whole, and only when at least one sensor was found.
  Text = working;
}

// Scans every data table named by the station's sensor rows for the smallest FIRST_TAG and the
// largest LAST_TAG. It takes no lock itself; its caller holds `Lock`.
void TSetupTables::SummaryTimes(const std::string& Station, double& first, double& last) {
  first = last = 0;
  TDbParams params;
  params.SetText("STATION", UpperCase(Station));
  TStringList tables;
  TDbError error;
  // If the table list cannot be read, both times stay 0.
  if (!Db.RunList(setup_sql::kSensorTables, params, "DATA_TABLE", tables, error)) return;
  for (const std::string& table : tables) {
    // The table name comes from a row: only a plain name may become SQL.
    if (!IsPlainIdentifier(table)) continue;
    const std::string sql = setup_sql::StationTimesSql(table);
    // On the first failing table the scan stops. Times already gathered from earlier tables are
    // kept.
    if (!Db.Run(Db.Reads(), sql, params, true, error)) break;
    const TDbValue& low = Db.Reads().Field("FIRST_TAG");
    const TDbValue& high = Db.Reads().Field("LAST_TAG");
    // 0 doubles as 'not yet set', so the first non-null tag is always taken. For example, first
    // tags 5.0 then 3.0 leave `first` at 3.0.
    if (!low.IsNull() && (first == 0 || low.AsDateTime() < first)) first = low.AsDateTime();
    if (!high.IsNull() && (last == 0 || high.AsDateTime() > last)) last = high.AsDateTime();
  }
  // Closed after the loop, including after a break.
  Db.Reads().Close();
}

void TSetupTables::GetStationSummary(const std::string& Station, bool Short,
                                     const TRightDigits& digits, std::string& Line) {
  Guard guard(Lock);
  double first = 0, last = 0;
  SummaryTimes(Station, first, last);
  TStringList sensors;
  std::string sensor_text;
  // The sensor text is built for both forms, though the long form uses only the sensor count.
  GetSensorListText(Station, digits, sensors, sensor_text);
  TDbParams params;
  params.SetText("STATION", UpperCase(Station));
  TStringList names;
  TDbError error;
  // The result is ignored. A failed query or a missing row leaves the long name empty.
  Db.RunList(setup_sql::kStationName, params, "SITE_LONG_NAME", names, error);
  const std::string name = names.empty() ? "" : names.front();
  const bool flag = Context.SummaryFlag;
  // The short form holds the name, first time, two empty fields, the context's flag and the sensor
  // text. The long form adds the last time and puts the sensor count in place of the text.
  if (Short) {
    Line = FormatText("\"%p\"%P%P%P%B%P", name, SummaryTime(first), "", "", flag, sensor_text);
  } else {
    Line = FormatText("\"%p\"%P%P%P%P%B%W", name, SummaryTime(first), SummaryTime(last), "", "",
                      flag, static_cast<int>(sensors.size()));
  }
}

bool TSetupTables::GetPollGroupList(bool EnabledOnly, TStringList& List) {
  Guard guard(Lock);
  TDbError error;
  return Db.RunList(EnabledOnly ? setup_sql::kEnabledPollGroupList : setup_sql::kPollGroupList, {},
                    "GROUP_NUM", List, error);
}

bool TSetupTables::GetDecodeTopics(const std::string& Station, const std::string& Sensor,
                                   TStringList& List, std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  // The empty topic in the keys lists the topics of all the sensor's decoding steps.
  if (Db.RunList(setup_sql::kDecodeTopics, DecodeStepKeys("", Station, Sensor), "TOPIC", List,
                 error))
    return true;
  ErrorText = FormatText(kMessage648, error.Message);
  return false;
}

bool TSetupTables::GetLogInfoList(const std::string& Station, TStringList& List,
                                  std::string& ErrorText) {
  Guard guard(Lock);
  TDbParams params;
  params.SetText("STATION", UpperCase(Station));
  TDbError error;
  if (Db.RunList(setup_sql::kLogInfoList, params, "RECORD_ID", List, error)) return true;
  ErrorText =
      FormatText("Error 649: Unable to retrieve LogInfo for %p\r\n%p", Station, error.Message);
  return false;
}

bool TSetupTables::GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                                    const std::string& Sensor, TStringList& List,
                                    std::string& ErrorText) {
  Guard guard(Lock);
  TDbError error;
  if (Db.RunList(setup_sql::kDecodeSeqNums, DecodeStepKeys(Topic, Station, Sensor), "seqnum", List,
                 error)) {
    for (std::string& entry : List) {
      double number = 0;
      // Entries that parse as numbers become integer text, truncated toward zero ("3.0" gives "3",
      // "2.7" gives "2"). Entries that do not parse stay as read.
      if (TextToDouble(entry, number)) entry = std::to_string(static_cast<int64_t>(number));
    }
    return true;
  }
  ErrorText = FormatText(kMessage648, error.Message);
  return false;
}

// ---- Look-ups ----

void TSetupTables::GetRatingTable(const std::string& Station, const std::string& Sensor,
                                  std::string& RatingTable) {
  Guard guard(Lock);
  TDbError error;
  // `RatingTable` is assigned only when a row exists and its column is not null; otherwise the
  // caller's string keeps its value.
  if (Db.Run(Db.Reads(), setup_sql::kRatingTable, StationSensorKeys(Station, Sensor), true,
             error) &&
      !Db.Reads().IsEmpty() && !Db.Reads().Field("RATING_TABLE").IsNull()) {
    RatingTable = Db.Reads().Field("RATING_TABLE").AsText();
  }
  // The read statement is closed on every path, including when the query failed.
  Db.Reads().Close();
}

float TSetupTables::GetShift(const std::string& Station, const std::string& Sensor) {
  // Shift, offset and elevation pass the fixed position 1 where the coefficient look-ups pass
  // `Index`.
  return Db.LookUpNumber(setup_sql::kShift, StationSensorKeys(Station, Sensor), 1);
}

float TSetupTables::GetOffset(const std::string& Station, const std::string& Sensor) {
  return Db.LookUpNumber(setup_sql::kOffset, StationSensorKeys(Station, Sensor), 1);
}

float TSetupTables::GetElevation(const std::string& Station) {
  return Db.LookUpNumber(setup_sql::kElevation, StationSensorKeys(Station, ""), 1);
}

float TSetupTables::GetStationCoefficient(const std::string& Station, int Index) {
  // The range is checked before any query: an `Index` outside 1 to 3 answers 0 without touching
  // the database.
  if (Index < 1 || Index > 3) return 0;
  return Db.LookUpNumber(setup_sql::kStationCoefficients, StationSensorKeys(Station, ""), Index);
}

float TSetupTables::GetSensorCoefficient(const std::string& Station, const std::string& Sensor,
                                         int Index) {
  // Sensors have five coefficients, so 1 to 5 is accepted here.
  if (Index < 1 || Index > 5) return 0;
  return Db.LookUpNumber(setup_sql::kSensorCoefficients, StationSensorKeys(Station, Sensor), Index);
}

float TSetupTables::GetStationGpNumber(const std::string& Station, int Index) {
  // Station and sensor GP numbers both accept `Index` 1 or 2 only.
  if (Index < 1 || Index > 2) return 0;
  return Db.LookUpNumber(setup_sql::kStationGpNumbers, StationSensorKeys(Station, ""), Index);
}

float TSetupTables::GetSensorGpNumber(const std::string& Station, const std::string& Sensor,
                                      int Index) {
  if (Index < 1 || Index > 2) return 0;
  return Db.LookUpNumber(setup_sql::kSensorGpNumbers, StationSensorKeys(Station, Sensor), Index);
}

}  // namespace qv
