/*
 * Turns exchange records into SHEF ".A" lines. Holds checks the station's SHEF_ID, the sensor's
 * SHEF_PE_CODE and the units before a reading is written. RecordText builds each line from the UTC
 * date and hour, the unit system, the value and a quoted comment. ShefUnits maps unit text through
 * a fixed table; it is used both to refuse unknown units and to choose DUE or DUS. A line too long
 * for 80 columns is split into a head line and an ".A1" continuation.
 */
#include "storage/exchange/shef_store.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "storage/exchange/exchange_text.h"
#include "storage/store_types.h"
#include "text/formatter.h"

namespace qv {

namespace {

// Unit is compared with a key already lower-cased and stripped of spaces, so entries must be
// written that way.
struct TUnitSystem {
  const char* Unit;  // lower case, no blanks
  TShefUnits System;
};

// Units as hydrological setups write them.
constexpr TUnitSystem kShefUnits[] = {
    {"ft", TShefUnits::kEnglish},     {"feet", TShefUnits::kEnglish},
    {"in", TShefUnits::kEnglish},     {"inch", TShefUnits::kEnglish},
    {"inches", TShefUnits::kEnglish}, {"cfs", TShefUnits::kEnglish},
    {"ft3/s", TShefUnits::kEnglish},  {"kcfs", TShefUnits::kEnglish},
    {"degf", TShefUnits::kEnglish},   {"°f", TShefUnits::kEnglish},
    {"f", TShefUnits::kEnglish},      {"mph", TShefUnits::kEnglish},
    {"mi", TShefUnits::kEnglish},     {"ac-ft", TShefUnits::kEnglish},
    {"acft", TShefUnits::kEnglish},   {"kaf", TShefUnits::kEnglish},
    {"psi", TShefUnits::kEnglish},    {"inhg", TShefUnits::kEnglish},
    {"m", TShefUnits::kSi},           {"cm", TShefUnits::kSi},
    {"mm", TShefUnits::kSi},          {"km", TShefUnits::kSi},
    {"m3/s", TShefUnits::kSi},        {"cms", TShefUnits::kSi},
    {"cumecs", TShefUnits::kSi},      {"l/s", TShefUnits::kSi},
    {"degc", TShefUnits::kSi},        {"°c", TShefUnits::kSi},
    {"c", TShefUnits::kSi},           {"m/s", TShefUnits::kSi},
    {"km/h", TShefUnits::kSi},        {"kph", TShefUnits::kSi},
    {"kpa", TShefUnits::kSi},         {"hpa", TShefUnits::kSi},
    {"mb", TShefUnits::kSi},          {"mbar", TShefUnits::kSi},
    {"%", TShefUnits::kEither},       {"pct", TShefUnits::kEither},
    {"percent", TShefUnits::kEither}, {"v", TShefUnits::kEither},
    {"volt", TShefUnits::kEither},    {"volts", TShefUnits::kEither},
};

// True when text has min to max characters, each an upper-case letter or digit: with 3 and 8,
// "PUMP1" passes, while "pump1" and "AB" fail.
bool IsCode(std::string_view text, size_t min, size_t max) {
  if (text.size() < min || text.size() > max) return false;
  for (const char c : text) {
    if (!(std::isupper(static_cast<unsigned char>(c)) ||
          std::isdigit(static_cast<unsigned char>(c))))
      return false;
  }
  return true;
}

// The date and the hour of the UTC instant: "20040101" and "045905".
void UtcParts(int64_t utc, std::string& date, std::string& hour) {
  // Floors the division for instants before the epoch: utc = -1 gives days = 0 - 1 = -1 and of_day
  // = 86399, which is 23:59:59 of the day before, not a negative time of day.
  const int64_t days = utc / kSecondsPerDay - (utc % kSecondsPerDay < 0 ? 1 : 0);
  const int64_t of_day = utc - days * kSecondsPerDay;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  date = text;
  // Seconds of the day split into hours, minutes and seconds: 17945 gives 04, 59, 05, so "045905".
  std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(of_day / 3600),
                static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  hour = text;
}

// A number SHEF reads: digits, a sign and a point, never an exponent.
std::string ShefNumber(const TExchangeRecord& record) {
  // NumberText's text is kept unless it has an exponent. Otherwise the number is printed with six
  // decimals, then trailing zeros and a bare point are cut: 1.5e20 gives "150000000000000000000",
  // and 1e-7 gives "0.000000" and then "0". Callers must pass a record whose Number is set.
  std::string text = NumberText(record);
  if (text.find_first_of("eE") == std::string::npos) return text;
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.6f", *record.Number);
  text = fixed;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Spaces are dropped and letters lower-cased before a linear search: "Ft3 / s" becomes "ft3/s" and
// gives kEnglish. Empty or unlisted text gives kUnknown.
TShefUnits ShefUnits(const std::string& units) {
  std::string key;
  for (const char c : units) {
    if (c != ' ') key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  for (const TUnitSystem& unit : kShefUnits) {
    if (key == unit.Unit) return unit.System;
  }
  return TShefUnits::kUnknown;
}

// The checks run in order: station code, sensor code, units. The first that fails sets why and
// returns false. reported_as names the station only when its SHEF_ID fails and the sensor's series
// key after that.
bool TShefFormat::Holds(const TExchangeRecord& record, std::string& why, std::string& reported_as) {
  const std::string& id = record.StationSetup.SHEF_ID;
  if (!IsCode(id, 3, 8)) {
    why = id.empty() ? FormatText("Station \"%p\" has no SHEF_ID", record.Station)
                     : FormatText(
                           "Station \"%p\" has no usable SHEF_ID (\"%p\": 3 to 8 upper-case "
                           "letters or digits)",
                           record.Station, id);
    reported_as = "STATION:" + record.Station;
    why += ": its readings are not written to SHEF files";
    return false;
  }
  const std::string& pe = record.SensorSetup.SHEF_PE_CODE;
  reported_as = "Sensor:" + record.SeriesKey();
  // Parameter codes may have 2 to 7 characters, so a whole parameter code fits, not just the
  // physical element.
  if (!IsCode(pe, 2, 7)) {
    why = pe.empty() ? FormatText("Sensor \"%p\" has no SHEF_PE_CODE", record.SeriesKey())
                     : FormatText(
                           "Sensor \"%p\" has no usable SHEF_PE_CODE (\"%p\": 2 to 7 "
                           "upper-case letters or digits)",
                           record.SeriesKey(), pe);
    why += ": its readings are not written to SHEF files";
    return false;
  }
  // kEither units such as "%" pass here; only kUnknown is refused.
  if (ShefUnits(record.SensorSetup.UNITS) == TShefUnits::kUnknown) {
    why = FormatText(
        "Sensor \"%p\" has UNITS \"%p\", neither English nor SI units that SHEF knows: its "
        "readings are not written to SHEF files",
        record.SeriesKey(), record.SensorSetup.UNITS);
    return false;
  }
  return true;
}

bool TShefFormat::RecordText(const TExchangeRecord& record, std::string& text, std::string& why) {
  if (record.IsText) {
    why = FormatText("the text value \"%p\" cannot be written: SHEF values are numbers",
                     record.Value);
    return false;
  }
  // The alarm is appended to the quality: "HI" with an alarm gives "HI; ALARM", and an alarm alone
  // gives "ALARM".
  std::string comment = record.Quality;
  if (record.Alarm) comment += comment.empty() ? "ALARM" : "; ALARM";
  // The comment is written between double quotes, so one inside it is refused and named in the
  // reason.
  if (const size_t at = ForbiddenCharAt(comment, "\""); at != std::string::npos) {
    why = FormatText("the quality \"%p\" holds %p, which a SHEF comment cannot hold",
                     record.Quality, CharName(comment[at]));
    return false;
  }
  std::string date, hour;
  UtcParts(record.UtcSeconds(), date, hour);
  // For example ".A PUMP1 20040101 Z DH045905", before the unit code and the value.
  std::string head = ".A " + record.StationSetup.SHEF_ID + " " + date + " Z DH" + hour;
  // English units add "/DUE" and SI units add "/DUS"; kEither and any other value add nothing.
  switch (ShefUnits(record.SensorSetup.UNITS)) {
    case TShefUnits::kEnglish:
      head += "/DUE";
      break;
    case TShefUnits::kSi:
      head += "/DUS";
      break;
    default:
      break;
  }
  std::string value = record.SensorSetup.SHEF_PE_CODE + " ";
  // A record without a number is written as "M"; ShefNumber is only reached when Number is set.
  value += record.Number ? ShefNumber(record) : "M";
  if (!comment.empty()) value += " \"" + comment + "\"";
  // The line fits when head, the joining slash and value take at most 80 columns; the CR LF ending
  // is not counted.
  if (head.size() + 1 + value.size() <= kMaxColumns) {
    text = head + "/" + value + "\r\n";
    return true;
  }
  // The continuation line is ".A1 " (4 columns) plus the value; if even that exceeds 80, the
  // record is refused with a reason naming the comment.
  if (4 + value.size() > kMaxColumns) {
    why = FormatText("the quality \"%p\" is too long for an 80-column SHEF line", comment);
    return false;
  }
  // The head stays alone on the first line, and the value moves to the ".A1" continuation.
  text = head + "\r\n.A1 " + value + "\r\n";
  return true;
}

void RegisterShefStore() { RegisterStoreClassOf<TShefStore>(kStoreShef); }

}  // namespace qv
