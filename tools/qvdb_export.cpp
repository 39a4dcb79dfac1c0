/*
 * Exports the readings of a time range to one file of an exchange format, taking them from an
 * alias's SQL tables or from a day data file. RunExportCommand parses the format and bounds, then
 * opens the alias for station and sensor setup (and for readings when no data file is named) and
 * opens the data file. It writes the format's empty document and walks the range a day at a time.
 * Each day's readings are sorted by station, sensor and time, turned into exchange records,
 * checked by the format and appended through one TExchangeFiles. A per-series map of the last
 * written UTC time feeds each record's offset, and the written, passed-over and refused counts
 * decide the closing line and exit status.
 */
#include "tools/qvdb_export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/db/platform_db_provider.h"
#include "platform/env/posix_env.h"
#include "storage/exchange/exchange_files.h"
#include "storage/exchange/exchange_format_table.h"
#include "storage/exchange/exchange_text.h"
#include "storage/exchange/utc_offset.h"
#include "storage/files/data_file.h"

namespace qv {

namespace {

// A progress line goes to standard error each time the written count reaches a multiple of this.
constexpr int kProgressEvery = 10000;

// One stored reading.
struct TStoredReading {
  // Station and Sensor are already split names; Value is the reading as text whichever table it
  // came from, and Source says where it came from ("DAT" for a day data file).
  std::string Station, Sensor, Value, Source;
  TimeValue Time = 0;
  // IsText marks a reading of the text table; Alarm is set when any of its eight flag columns is
  // nonzero.
  bool IsText = false;
  bool Alarm = false;
};

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm", "yyyy-mm-ddThh:mm:ss"; a date alone is
// its first second, or its last when `end_of_day`.
std::optional<TimeValue> ReadExportTime(const std::string& text, bool end_of_day) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char sep = 0;
  int used = 0;
  // %n stores how many characters the date used so the rest can be told apart from a bare date;
  // sscanf does not count %n, hence the 3.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3) {
    return std::nullopt;
  }
  if (static_cast<size_t>(used) == text.size()) {
    // A bare date keeps 00:00:00, or becomes 23:59:59 as an end bound, so a --to of a date alone
    // takes in its whole last day.
    if (end_of_day) hour = 23, minute = 59, second = 59;
  } else {
    const int parts =
        std::sscanf(text.c_str() + used, "%c%2d:%2d:%2d", &sep, &hour, &minute, &second);
    // Three converted fields (separator, hour, minute) are the least accepted, so seconds are
    // optional and stay 0; the separator must be a blank or "T".
    if (parts < 3 || (sep != ' ' && sep != 'T')) return std::nullopt;
  }
  // Only field ranges are checked here, and a year before 1985 is refused.
  if (year < 1985 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  TimeValue value = 0;
  if (!TryEncodeTimeValue(year, month, day, hour, minute, second, value)) return std::nullopt;
  return value;
}

// A NULL column gives no value rather than zero, so a station without coordinates keeps them
// empty.
std::optional<double> NumberColumn(const TDbValue& value) {
  if (value.IsNull()) return std::nullopt;
  return value.AsFloat();
}

bool LoadStations(IDbConnection& db, std::map<std::string, TExchangeStation>& stations,
                  TDbError& error) {
  TDbRows rows;
  if (!db.Execute("SELECT STATION_ID, SHEF_ID, SITE_LONG_NAME, LATITUDE, LONGITUDE, TZONE_CODE, "
                  "GMT_OFFSET FROM QV_SITES",
                  TDbParams(), &rows, error)) {
    return false;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // operator[] reuses an existing entry, so a repeated STATION_ID overwrites the earlier row's
    // fields, except GMT_OFFSET when the later row's is NULL.
    TExchangeStation& station = stations[rows.Value(i, "STATION_ID").AsText()];
    station.SHEF_ID = rows.Value(i, "SHEF_ID").AsText();
    station.SITE_LONG_NAME = rows.Value(i, "SITE_LONG_NAME").AsText();
    station.LATITUDE = NumberColumn(rows.Value(i, "LATITUDE"));
    station.LONGITUDE = NumberColumn(rows.Value(i, "LONGITUDE"));
    station.TZONE_CODE = rows.Value(i, "TZONE_CODE").AsText();
    if (!rows.Value(i, "GMT_OFFSET").IsNull()) {
      station.GMT_OFFSET = static_cast<int>(rows.Value(i, "GMT_OFFSET").AsInteger());
    }
  }
  return true;
}

bool LoadSensors(IDbConnection& db, std::map<std::string, TExchangeSensor>& sensors,
                 TDbError& error) {
  TDbRows rows;
  if (!db.Execute("SELECT STE_STATION_ID, SENSORNAME, SHEF_PE_CODE, UNITS FROM QV_SITESENSORS",
                  TDbParams(), &rows, error)) {
    return false;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // Sensors are keyed "STATION.SENSOR", the same text RunExportCommand builds to look one up.
    TExchangeSensor& sensor = sensors[rows.Value(i, "STE_STATION_ID").AsText() + "." +
                                      rows.Value(i, "SENSORNAME").AsText()];
    sensor.SHEF_PE_CODE = rows.Value(i, "SHEF_PE_CODE").AsText();
    sensor.UNITS = rows.Value(i, "UNITS").AsText();
  }
  return true;
}

// The readings of [from, upto] of both data tables, by station, sensor and time.
bool LoadReadings(IDbConnection& db, TimeValue from, TimeValue upto, const std::string& station,
                  std::vector<TStoredReading>& readings, TDbError& error) {
  // The same eight names are read back in the loop below and ORed into Alarm.
  static constexpr const char* kFlags =
      "HIGH_HIGH_FLAG, HIGH_FLAG, LOW_LOW_FLAG, LOW_FLAG, ROC_FLAG, ALARM_FLAG, STD_DEV_FLAG, "
      "AVG_DEV_FLAG";
  TDbParams params;
  params.SetDateTime("FromTime", TimeValueToDateTime(from));
  params.SetDateTime("UptoTime", TimeValueToDateTime(upto));
  // Both bounds are inclusive, matching day chunks whose upto is the last second of a day.
  std::string where = " WHERE TIME_TAG >= :FromTime AND TIME_TAG <= :UptoTime";
  if (!station.empty()) {
    params.SetText("Station", station);
    where += " AND STATION_ID = :Station";
  }
  readings.clear();
  // Numeric table first, then text table, into one vector; the same params serve both queries, and
  // the value column is aliased V so one read covers both.
  for (const bool text : {false, true}) {
    const std::string sql = std::string("SELECT STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ") +
                            (text ? "TEXT_VALUE AS V, " : "ED_VALUE AS V, ") + kFlags +
                            (text ? " FROM QV_TXTDATA1" : " FROM QV_DATA1") + where;
    TDbRows rows;
    if (!db.Execute(sql, params, &rows, error)) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
      TStoredReading reading;
      reading.Station = rows.Value(i, "STATION_ID").AsText();
      reading.Sensor = rows.Value(i, "SENSORNAME").AsText();
      reading.Time = DateTimeToTimeValue(rows.Value(i, "TIME_TAG").AsDateTime());
      reading.Source = rows.Value(i, "SOURCE").AsText();
      reading.Value = rows.Value(i, "V").AsText();
      reading.IsText = text;
      for (const char* flag : {"HIGH_HIGH_FLAG", "HIGH_FLAG", "LOW_LOW_FLAG", "LOW_FLAG",
                               "ROC_FLAG", "ALARM_FLAG", "STD_DEV_FLAG", "AVG_DEV_FLAG"}) {
        reading.Alarm = reading.Alarm || rows.Value(i, flag).AsInteger() != 0;
      }
      readings.push_back(std::move(reading));
    }
  }
  // The sort merges the two tables' readings into station, sensor, time order.
  std::sort(readings.begin(), readings.end(), [](const TStoredReading& a, const TStoredReading& b) {
    return std::tie(a.Station, a.Sensor, a.Time) < std::tie(b.Station, b.Sensor, b.Time);
  });
  return true;
}

// The readings of [from, upto] of a day data file, by station, sensor and
// time; a sensor "STATION.SENSOR" names its station, a bare one is the
// file's station's.
bool LoadDayFileReadings(TDataFile& file, TimeValue from, TimeValue upto,
                         const std::string& station, std::vector<TStoredReading>& readings,
                         std::string& why) {
  // Cleared first so that a file with no interval gives an empty day rather than the previous
  // day's readings, since the caller reuses the vector.
  readings.clear();
  if (file.Interval() <= 0) return true;
  // Starts at the slot holding `from`, never before the file's first slot; slots then step by the
  // interval up to the slot of `upto` or the file's end.
  const TimeValue first = std::max(file.SlotOf(from), file.StartTime());
  std::vector<float> values;
  for (TimeValue slot = first; slot <= file.SlotOf(upto) && slot <= file.EndTime();
       slot += file.Interval()) {
    const TimeValue time = file.RealTimeOf(slot);
    // Each slot's real time is checked against the range itself, and slots outside it are skipped
    // without being read.
    if (time < from || time > upto) continue;
    // A failed record read ends the whole export, with the file's messages as `why`.
    if (!file.ReadRecord(slot, values)) {
      why = file.TakeMessages();
      return false;
    }
    for (const TDataSensor& sensor : file.Sensors()) {
      // Sensor numbers are 1-based positions in the record; a Number of 0 wraps to a huge index
      // and is skipped like a position past the record, as are missing values.
      const size_t index = sensor.Number - 1u;
      if (index >= values.size() || IsMissing(values[index])) continue;
      TStoredReading reading;
      const size_t dot = sensor.Name.find('.');
      // "ST2.LEVEL" gives station ST2 and sensor LEVEL, while "LEVEL" keeps the file's own station
      // name.
      reading.Station = dot == std::string::npos ? file.StationName() : sensor.Name.substr(0, dot);
      reading.Sensor = dot == std::string::npos ? sensor.Name : sensor.Name.substr(dot + 1);
      // The station filter applies after the split, so it matches the station a dotted sensor
      // names.
      if (!station.empty() && reading.Station != station) continue;
      char text[64];
      // The value gets the sensor's right digits: 2 turns 3.14159 into "3.14", 0 gives "3".
      std::snprintf(text, sizeof text, "%.*f", static_cast<int>(sensor.RightDigits),
                    static_cast<double>(values[index]));
      reading.Value = text;
      reading.Time = time;
      reading.Source = "DAT";
      readings.push_back(std::move(reading));
    }
  }
  // Needed because readings are gathered slot by slot, time before sensor.
  std::sort(readings.begin(), readings.end(), [](const TStoredReading& a, const TStoredReading& b) {
    return std::tie(a.Station, a.Sensor, a.Time) < std::tie(b.Station, b.Sensor, b.Time);
  });
  return true;
}

// Prints a message with the qvdb prefix and gives exit status 1, for failures after the request
// was accepted.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "qvdb: %s\n", message.c_str());
  return 1;
}

// What one export wrote, passed over and refused.
struct TExportCounts {
  int Written = 0;
  int PassedOver = 0;
  int Refused = 0;
};

}  // namespace

const char* ExportCommandUsage() {
  return "       qvdb [--aliases FILE] [--data DIR] [--user NAME] export --format FORMAT ALIAS\n"
         "            --from TIME --to TIME [--station STATION] [--out FILE]\n"
         "       qvdb [options] export --format FORMAT --dat FILE [ALIAS] --from TIME --to TIME\n"
         "            [--station STATION] [--out FILE]   (a day data file's readings)\n"
         "            (FORMAT: csv, zrxp, shef, waterml2, hydrojson; TIME: yyyy-mm-dd[ "
         "hh:mm[:ss]])\n";
}

int RunExportCommand(const TExportRequest& request, const TQvdbLogin& login) {
  // The format and both bounds are parsed before anything is opened, so a bad request gives status
  // 2 and touches neither database nor file.
  const TExchangeFormatRow* row = FindExchangeFormat(request.Format);
  const std::optional<TimeValue> from = ReadExportTime(request.From, false);
  const std::optional<TimeValue> to = ReadExportTime(request.To, true);
  if (row == nullptr || !from || !to || *to < *from) {
    // When the format is known the fault lies in the times, so one message covers both a bad text
    // and --to before --from.
    std::fprintf(stderr, "qvdb export: %s\n",
                 row == nullptr ? ("no format \"" + request.Format + "\"").c_str()
                                : "--from and --to take yyyy-mm-dd[ hh:mm[:ss]], --to not before "
                                  "--from");
    return 2;
  }
  std::unique_ptr<TExchangeFormat> format = row->Make();
  // The default output is the alias plus the format's extension, or, for a data file without an
  // alias, its stem: "/data/st1.dat" gives "st1" plus the extension.
  const std::string source_name = request.Alias.empty() ? request.Dat : request.Alias;
  std::string out = request.Out;
  if (out.empty()) {
    const std::filesystem::path stem = std::filesystem::path(source_name).stem();
    out = (request.Alias.empty() ? stem.string() : request.Alias) + format->DefaultExtension();
  }
  TPlatformDbProvider provider(login.Aliases, login.Data);
  TDbError error;
  std::unique_ptr<IDbConnection> db;
  std::map<std::string, TExchangeStation> stations;
  std::map<std::string, TExchangeSensor> sensors;
  // Setup comes only from an alias; with a data file alone both maps stay empty.
  if (!request.Alias.empty()) {
    db = provider.Open({request.Alias, login.User, login.Password}, error);
    if (!db) return Refuse(request.Alias + ": " + error.Message);
    if (!LoadStations(*db, stations, error) || !LoadSensors(*db, sensors, error)) {
      return Refuse(request.Alias + ": " + error.Message);
    }
  }
  std::unique_ptr<TDataFile> dat;
  if (!request.Dat.empty()) {
    dat = std::make_unique<TDataFile>(PosixEnv(), request.Dat, request.Dat);
    if (!dat->Open()) return Refuse(request.Dat + ": " + dat->TakeMessages());
  }
  // The output is truncated and given the format's empty document before any reading is loaded, so
  // an export that writes nothing still leaves that document, and an output that cannot be made
  // fails early.
  if (!(std::ofstream(out, std::ios::trunc) << format->EmptyDocument())) {
    return Refuse(out + ": the file cannot be made");
  }
  std::unique_ptr<TExchangeFiles> files = format->MakeFiles(1);
  files->UseFileEnv(PosixEnv());
  TExportCounts counts;
  std::set<std::string> reported;
  // Per series, the UTC seconds of the last reading written; `reported` holds the pass-over
  // reasons already printed.
  std::map<std::string, int64_t> last_utc;
  std::vector<TStoredReading> readings;
  // A day at a time, so that a long range never sits in memory whole.
  for (TimeValue day = *from; day <= *to;) {
    // The last second of the day holding `day`: for day = 2 * kSecondsPerDay + 3600, day_end is 3
    // * kSecondsPerDay - 1; only the first chunk can start mid-day.
    const TimeValue day_end = (day / kSecondsPerDay + 1) * kSecondsPerDay - 1;
    const TimeValue upto = std::min(day_end, *to);
    // A named data file supplies the readings even when an alias is open too.
    if (dat != nullptr) {
      std::string why;
      if (!LoadDayFileReadings(*dat, day, upto, request.Station, readings, why)) {
        return Refuse(request.Dat + ": " + why);
      }
    } else if (!LoadReadings(*db, day, upto, request.Station, readings, error)) {
      return Refuse(request.Alias + ": " + error.Message);
    }
    for (const TStoredReading& reading : readings) {
      TExchangeRecord record =
          MakeExchangeRecord(reading.Station, reading.Sensor, stations[reading.Station],
                             sensors[reading.Station + "." + reading.Sensor], reading.Time,
                             reading.Value, reading.IsText, reading.Source);
      record.Alarm = reading.Alarm;
      const auto last = last_utc.find(record.SeriesKey());
      // The offset comes from the station setup and local time, given the previous written UTC
      // time of the same series when there is one.
      record.UtcOffset = LocalTimeOffset(
          record.StationSetup, record.LocalTime,
          last == last_utc.end() ? std::nullopt : std::optional<int64_t>(last->second));
      std::string why, reported_as;
      if (!format->Holds(record, why, reported_as)) {
        // Each distinct reported_as is printed once, but every passed-over reading is counted.
        if (reported.insert(reported_as).second) std::fprintf(stderr, "qvdb: %s\n", why.c_str());
        ++counts.PassedOver;
        continue;
      }
      // A refused reading is reported every time, with its station, sensor and time, and the
      // export goes on.
      if (!files->Append(out, *format, record, why)) {
        std::fprintf(stderr, "qvdb: %s.%s at %s not exported: %s\n", record.Station.c_str(),
                     record.Sensor.c_str(), IsoTimeText(record).c_str(), why.c_str());
        ++counts.Refused;
        continue;
      }
      // Only written readings update the series' last UTC time, so passed-over or refused ones
      // never affect a later offset.
      last_utc[record.SeriesKey()] = record.UtcSeconds();
      if (++counts.Written % kProgressEvery == 0) {
        std::fprintf(stderr, "qvdb export: %d readings so far\n", counts.Written);
      }
    }
    // Stops after the chunk that reaches `to`, before upto + 1 could step past it.
    if (upto >= *to) break;
    day = upto + 1;
  }
  // Closing can fail after every append succeeded; that gives status 1 and no summary line.
  if (!files->CloseAll()) return Refuse(out + ": the file cannot be closed");
  std::printf("%s: %d readings exported to %s (%d passed over, %d refused)\n", source_name.c_str(),
              counts.Written, out.c_str(), counts.PassedOver, counts.Refused);
  // Passed-over readings leave the status at 0; any refused one makes it 1.
  return counts.Refused == 0 ? 0 : 1;
}

}  // namespace qv
