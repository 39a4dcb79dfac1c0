/*
 * Reads station and sensor settings out of a setup file and writes them to the QV_SITES and
 * QV_SITESENSORS tables. ReadSetupSites walks the text line by line and tracks the current
 * section. Station, Sensor and Values sections feed Site and Sensor, which find or append entries
 * by upper-cased name; every other section is ignored. WriteSetupSites then upserts all stations
 * before all sensors, inserting first and updating when the key already exists.
 */
#include "tools/setup_sites.h"

#include "storage/db/db_value.h"
#include "text/scanner.h"
#include "text/text_helpers.h"
#include "tools/setup_file_text.h"

namespace qv {
namespace {

bool IsTrueWord(std::string_view value) {
  bool flag = false;
  return ScanText(value, "%b", flag) && flag;
}

// Linear search by upper-cased name; a new station is appended with only its name given.
TSetupSite& Site(TSetupSites& sites, std::string_view name) {
  const std::string station = UpperCase(name);
  for (TSetupSite& site : sites.Stations) {
    if (site.Station == station) return site;
  }
  sites.Stations.push_back({station});
  return sites.Stations.back();
}

// Registering the station first keeps each sensor's station in Stations, so WriteSetupSites writes
// the station before the sensor.
TSetupSensor& Sensor(TSetupSites& sites, std::string_view station, std::string_view name) {
  Site(sites, station);
  const std::string upper_station = UpperCase(station), upper_sensor = UpperCase(name);
  for (TSetupSensor& sensor : sites.Sensors) {
    if (sensor.Station == upper_station && sensor.Sensor == upper_sensor) return sensor;
  }
  sites.Sensors.push_back({upper_station, upper_sensor});
  return sites.Sensors.back();
}

bool ApplySensorValue(TSetupSensor& sensor, std::string_view name, std::string_view value) {
  // Enable takes any flag word, while Enabled takes only YES. Both are ANDed with the current
  // state, so once a line clears a sensor, a later true word does not set it again.
  if (SameText(name, "Enable")) {
    sensor.Enabled = sensor.Enabled && IsTrueWord(value);
  } else if (SameText(name, "Enabled")) {
    sensor.Enabled = sensor.Enabled && SameText(value, "YES");
  } else if (SameText(name, "IsText")) {
    sensor.IsText = IsTrueWord(value);
  } else if (SameText(name, "RightDigits")) {
    int64_t digits = 0;
    // RightDigits must be a whole number from 0 to 9. This is the only case in which the function
    // returns false.
    if (!TextToInt64(value, digits) || digits < 0 || digits > 9) return false;
    sensor.RightDigits = static_cast<int>(digits);
  }
  return true;
}

// The owner of a "Values" key: "STATION:STN,NAME" or "Sensor:STN:SEN,NAME".
bool ApplyValuesKey(TSetupSites& sites, std::string_view key, std::string_view value) {
  // Keys without a comma, or whose owner has no colon, are ignored. For example,
  // Sensor:STN1:TA,IsText splits into section Sensor, station STN1, sensor TA and name IsText.
  const size_t comma = key.find(',');
  if (comma == std::string_view::npos) return true;
  const std::string_view owner = key.substr(0, comma), name = key.substr(comma + 1);
  const size_t colon = owner.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view section = owner.substr(0, colon), rest = owner.substr(colon + 1);
  if (SameText(section, "STATION")) {
    if (SameText(name, "Enabled")) Site(sites, rest).Enabled = SameText(value, "YES");
    return true;
  }
  const size_t second = rest.find(':');
  if (!SameText(section, "Sensor") || second == std::string_view::npos) return true;
  return ApplySensorValue(Sensor(sites, rest.substr(0, second), rest.substr(second + 1)), name,
                          value);
}

// The section a "[...]" line opens.
struct Section {
  enum class Kind { kOther, kValues, kStation, kSensor } kind = Kind::kOther;
  std::string Station, Sensor;
};

Section OpenSection(TSetupSites& sites, std::string_view header) {
  Section section;
  const size_t blank = header.find(' ');
  const std::string_view kind = header.substr(0, blank);
  const std::string_view name =
      blank == std::string_view::npos ? std::string_view() : TrimLine(header.substr(blank + 1));
  // Values must have no name, Station needs a name, and Sensor needs a name with a colon. Any
  // other header gives kOther, whose lines are ignored. Opening a Station or Sensor section
  // registers it even when no lines follow.
  if (SameText(kind, "Values") && name.empty()) {
    section.kind = Section::Kind::kValues;
  } else if (SameText(kind, "Station") && !name.empty()) {
    section.kind = Section::Kind::kStation;
    section.Station = name;
    Site(sites, name);
  } else if (SameText(kind, "Sensor") && name.find(':') != std::string_view::npos) {
    section.kind = Section::Kind::kSensor;
    section.Station = name.substr(0, name.find(':'));
    section.Sensor = name.substr(name.find(':') + 1);
    Sensor(sites, section.Station, section.Sensor);
  }
  return section;
}

bool Apply(TSetupSites& sites, const Section& section, std::string_view name,
           std::string_view value) {
  switch (section.kind) {
    case Section::Kind::kValues:
      return ApplyValuesKey(sites, name, value);
    case Section::Kind::kStation:
      if (SameText(name, "Enabled")) Site(sites, section.Station).Enabled = SameText(value, "YES");
      return true;
    case Section::Kind::kSensor:
      return ApplySensorValue(Sensor(sites, section.Station, section.Sensor), name, value);
    case Section::Kind::kOther:
      return true;
  }
  return true;
}

bool Upsert(IDbConnection& db, const std::string& insert, const std::string& update,
            const TDbParams& params, int& inserted, int& updated, std::string& error) {
  TDbError db_error;
  if (db.Execute(insert, params, nullptr, db_error)) {
    ++inserted;
    return true;
  }
  // Only a key violation on insert leads to the update. Any other insert error, or a failed
  // update, returns the driver's message.
  if (db_error.Code == kDbKeyViolation && db.Execute(update, params, nullptr, db_error)) {
    ++updated;
    return true;
  }
  error = db_error.Message;
  return false;
}

}  // namespace

bool ReadSetupSites(std::string_view text, std::string_view origin, TSetupSites& sites,
                    std::string& error) {
  sites = TSetupSites();
  Section section;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = TrimLine(text.substr(0, end));
    // The last line may lack a newline; it is still counted and read.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    std::string why;
    // A line that starts with [ but does not end with ] falls through to the Name = Value check
    // and fails there.
    if (line.front() == '[' && line.back() == ']') {
      section = OpenSection(sites, TrimLine(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      why = "expected Name = Value";
    } else if (!Apply(sites, section, TrimLine(line.substr(0, equals)),
                      UnquoteSetupValue(TrimLine(line.substr(equals + 1))))) {
      // Apply fails only for a bad RightDigits, so this is the only message possible here.
      why = "RightDigits is not a number of decimals";
    } else {
      continue;
    }
    error = std::string(origin) + ":" + std::to_string(number) + ": " + why;
    return false;
  }
  return true;
}

bool WriteSetupSites(IDbConnection& db, const TSetupSites& sites, int& inserted, int& updated,
                     std::string& error) {
  // The counters are reset first, so after a failure they count the rows written before it; those
  // rows are not undone here.
  inserted = updated = 0;
  for (const TSetupSite& site : sites.Stations) {
    TDbParams params;
    params.SetText("STATION_ID", site.Station);
    params.SetText("ENABLED", site.Enabled ? "Y" : "N");
    if (!Upsert(db, "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES (:STATION_ID, :ENABLED)",
                "UPDATE QV_SITES SET ENABLED = :ENABLED WHERE STATION_ID = :STATION_ID", params,
                inserted, updated, error)) {
      return false;
    }
  }
  for (const TSetupSensor& sensor : sites.Sensors) {
    TDbParams params;
    params.SetText("STATIONID", sensor.Station);
    params.SetText("SENSORNAME", sensor.Sensor);
    params.SetText("ENABLED", sensor.Enabled ? "Y" : "N");
    params.SetInteger("RIGHT_DIGITS", sensor.RightDigits);
    params.SetText("IS_TEXT", sensor.IsText ? "Y" : "N");
    // Text sensors point at the text data table and the others at the numeric one. LEFT_DIGIT and
    // ALERT_TYPE are fixed on insert and left alone on update.
    params.SetText("DATA_TABLE", sensor.IsText ? "QV_TXTDATA1" : "QV_DATA1");
    if (!Upsert(db,
                "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, TAGNAME, ENABLED, "
                "RIGHT_DIGIT, LEFT_DIGIT, IS_TEXT, ALERT_TYPE, DATA_TABLE) VALUES (:STATIONID, "
                ":SENSORNAME, :SENSORNAME, :ENABLED, :RIGHT_DIGITS, 1, :IS_TEXT, 'NORMAL', "
                ":DATA_TABLE)",
                "UPDATE QV_SITESENSORS SET ENABLED = :ENABLED, RIGHT_DIGIT = :RIGHT_DIGITS, "
                "IS_TEXT = :IS_TEXT, DATA_TABLE = :DATA_TABLE WHERE STE_STATION_ID = :STATIONID "
                "AND SENSORNAME = :SENSORNAME",
                params, inserted, updated, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace qv
