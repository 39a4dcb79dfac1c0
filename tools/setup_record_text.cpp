/*
 * Converts the station, sensor, poll group and sensor decode setup records to and from text. Input
 * is first read into a map from upper-cased names to values, taken from a JSON object or from
 * KEY=value lines. The record is then reset from its key fields, and each pair is parsed into the
 * field whose plain column name matches. Output walks the record's column list in order and prints
 * each field with the same Y/N flag and ISO date forms the parser accepts.
 */
#include "tools/setup_record_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <type_traits>

#include "platform/env/posix_env.h"
#include "storage/db/db_date_time.h"
#include "storage/db/db_value.h"
#include "storage/db/setup_columns.h"
#include "text/text_helpers.h"
#include "tools/setup_file_text.h"

namespace qv {
namespace {

using Pairs = std::map<std::string, std::string>;  // upper-cased name -> value

// Each member becomes a text: true and false give Y and N, and numbers go through DoubleToText. A
// JSON null gives the empty text. Arrays and objects fail, and the error names the member.
bool JsonPairs(const std::string& text, Pairs& pairs, std::string& error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parse);
  if (!doc.isObject()) {
    error = "not a JSON object: " + parse.errorString().toStdString();
    return false;
  }
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue value = it.value();
    std::string out;
    if (value.isBool()) {
      out = value.toBool() ? "Y" : "N";
    } else if (value.isDouble()) {
      out = DoubleToText(value.toDouble());
    } else if (value.isString()) {
      out = value.toString().toStdString();
    } else if (!value.isNull()) {
      error = it.key().toStdString() + ": not a text, number or flag";
      return false;
    }
    pairs[UpperCase(it.key().toStdString())] = out;
  }
  return true;
}

// Blank lines, comments (; or #) and section headers are skipped, so a setup file section can be
// pasted in as it is; a line without '=' fails. A repeated name keeps its last value. Quotes are
// removed after trimming, so "  a  " keeps its inner blanks.
bool LinePairs(const std::string& text, Pairs& pairs, std::string& error) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view trimmed = TrimLine(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' ||
        trimmed.front() == '[') {
      continue;
    }
    const size_t equal = trimmed.find('=');
    if (equal == std::string_view::npos) {
      error = "not KEY=value: " + std::string(trimmed);
      return false;
    }
    pairs[UpperCase(TrimLine(trimmed.substr(0, equal)))] =
        std::string(UnquoteSetupValue(TrimLine(trimmed.substr(equal + 1))));
  }
  return true;
}

// A text whose first non-blank character is '{' is read as JSON; anything else, the empty text
// included, is read as lines.
bool ReadPairs(const std::string& text, Pairs& pairs, std::string& error) {
  const std::string_view trimmed = TrimLine(text);
  return !trimmed.empty() && trimmed.front() == '{' ? JsonPairs(text, pairs, error)
                                                    : LinePairs(text, pairs, error);
}

// Accepts Y, YES, TRUE and 1, or N, NO, FALSE and 0, in any case. The empty text counts as false,
// so a JSON null clears a flag. Any other word fails and leaves the flag unchanged.
bool ParseFlag(const std::string& text, bool& flag) {
  const std::string upper = UpperCase(text);
  if (upper == "Y" || upper == "YES" || upper == "TRUE" || upper == "1") return flag = true, true;
  if (upper == "N" || upper == "NO" || upper == "FALSE" || upper == "0" || upper.empty()) {
    return flag = false, true;
  }
  return false;
}

// The text is read into int64_t first, and values outside T's range are refused rather than
// truncated: an int32_t field rejects 3000000000.
template <class T>
bool ParseInteger(const std::string& text, T& field) {
  int64_t value = 0;
  if (!TextToInt64(text, value) || value < std::numeric_limits<T>::min() ||
      value > std::numeric_limits<T>::max()) {
    return false;
  }
  field = static_cast<T>(value);
  return true;
}

bool ParseFloat(const std::string& text, float& field) {
  const std::string upper = UpperCase(text);
  if (upper == "NAN") return field = std::numeric_limits<float>::quiet_NaN(), true;
  double value = 0;
  if (!TextToDouble(text, value)) return false;
  field = static_cast<float>(value);  // beyond the float range: an infinity
  return true;
}

bool ParseDateTime(const std::string& text, int32_t& field) {
  double date_time = 0;
  // An ISO date text is converted to a time value; otherwise the text must be the time value
  // itself, as a whole number.
  if (IsoTextToDateTime(text, date_time)) {
    field = DateTimeToTimeValue(date_time);
    return true;
  }
  return ParseInteger(text, field);
}

// Dispatches on the pointer type the field variant holds. The column kind matters only for
// int32_t, where kDateTime selects the date parser. Strings take the text unchanged and never
// fail.
bool ParseField(TColumnKind kind, const TFieldPtr& field, const std::string& text) {
  return std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          *p = text;
          return true;
        } else if constexpr (std::is_same_v<T, bool>) {
          return ParseFlag(text, *p);
        } else if constexpr (std::is_same_v<T, float>) {
          return ParseFloat(text, *p);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          return kind == TColumnKind::kDateTime ? ParseDateTime(text, *p) : ParseInteger(text, *p);
        } else {
          return ParseInteger(text, *p);
        }
      },
      field);
}

template <class R>
bool ApplyPairs(const Pairs& pairs, std::span<const TSetupColumn<R>> columns, R& record,
                std::string& error) {
  // Pairs are visited in upper-cased name order, so when several names are bad, the error names
  // the alphabetically first one. If a name matches more than one column, each of those columns
  // gets the value.
  for (const auto& [name, value] : pairs) {
    bool known = false;
    for (const TSetupColumn<R>& column : columns) {
      if (UpperCase(PlainColumnName(column.Column)) != name) continue;
      known = true;
      if (!ParseField(column.Kind, FieldOf(record, column.Field), value)) {
        error = name + ": \"" + value + "\" does not fit the field";
        return false;
      }
    }
    if (!known) {
      error = "unknown field " + name;
      return false;
    }
  }
  return true;
}

std::string Get(const Pairs& pairs, const char* name) {
  const auto found = pairs.find(name);
  return found == pairs.end() ? "" : found->second;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The field as text, and whether JSON prints it as a string.
std::string FieldText(TColumnKind kind, const TFieldPtr& field, bool& quoted) {
  return std::visit(
      [&](auto* p) -> std::string {
        using T = std::remove_pointer_t<decltype(p)>;
        // Strings, flags and date-time columns are quoted; floats and other integers print bare.
        quoted = false;
        if constexpr (std::is_same_v<T, std::string>) {
          quoted = true;
          return *p;
        } else if constexpr (std::is_same_v<T, bool>) {
          quoted = true;
          return *p ? "Y" : "N";
        } else if constexpr (std::is_same_v<T, float>) {
          return DoubleToText(*p);
        } else {
          if (kind == TColumnKind::kDateTime) {
            quoted = true;
            // Any integer field of a date-time column prints as ISO text, so ParseDateTime can
            // read it back.
            return DateTimeToIsoText(TimeValueToDateTime(static_cast<TimeValue>(*p)));
          }
          return std::to_string(static_cast<int64_t>(*p));
        }
      },
      field);
}

template <class R>
std::string RecordText(const R& record, std::span<const TSetupColumn<R>> columns, bool key_value) {
  R& fields = const_cast<R&>(record);
  // In JSON form, every member starts on a new line and all but the first follow a comma. With no
  // columns the result is "{", a newline, "}" and a newline. KEY=value lines print values without
  // quotes.
  std::string out = key_value ? "" : "{";
  bool first = true;
  for (const TSetupColumn<R>& column : columns) {
    bool quoted = false;
    const std::string name = PlainColumnName(column.Column);
    const std::string value = FieldText(column.Kind, FieldOf(fields, column.Field), quoted);
    if (key_value) {
      out += name + "=" + value + "\n";
    } else {
      out += std::string(first ? "\n  " : ",\n  ") + JsonString(name) + ": " +
             (quoted ? JsonString(value) : value);
    }
    first = false;
  }
  return key_value ? out : out + "\n}\n";
}

}  // namespace

// The record is reset with the STATION_ID the text gives (empty when absent) and the current time.
// Every pair is then applied, the key included, and any field the text does not name keeps its
// reset value.
bool ParseStationText(const std::string& text, TStationSetup& record, std::string& error) {
  Pairs pairs;
  if (!ReadPairs(text, pairs, error)) return false;
  ResetStationSetup(Get(pairs, "STATION_ID"), PosixEnv()->Now(), record);
  return ApplyPairs(pairs, StationColumns(), record, error);
}

bool ParseSensorText(const std::string& text, TSensorSetup& record, std::string& error) {
  Pairs pairs;
  if (!ReadPairs(text, pairs, error)) return false;
  ResetSensorSetup(Get(pairs, "STE_STATION_ID"), Get(pairs, "SENSORNAME"), record);
  return ApplyPairs(pairs, SensorColumns(), record, error);
}

bool ParsePollGroupText(const std::string& text, TPollGroupSetup& record, std::string& error) {
  Pairs pairs;
  if (!ReadPairs(text, pairs, error)) return false;
  // For the reset, only GROUP_NUM comes from the text; the next argument is passed empty whatever
  // the text holds.
  ResetPollGroupSetup(Get(pairs, "GROUP_NUM"), "", PosixEnv()->Now(), record);
  return ApplyPairs(pairs, PollGroupColumns(), record, error);
}

bool ParseSensorDecodeText(const std::string& text, TSensorDecodeSetup& record,
                           std::string& error) {
  Pairs pairs;
  if (!ReadPairs(text, pairs, error)) return false;
  ResetSensorDecodeSetup(Get(pairs, "TOPIC"), Get(pairs, "STATION"), Get(pairs, "SENSOR"), record);
  return ApplyPairs(pairs, SensorDecodeColumns(), record, error);
}

// The four printers differ only in their column list, which fixes the names and order of the
// fields.
std::string StationText(const TStationSetup& record, bool key_value) {
  return RecordText(record, StationColumns(), key_value);
}
std::string SensorText(const TSensorSetup& record, bool key_value) {
  return RecordText(record, SensorColumns(), key_value);
}
std::string PollGroupText(const TPollGroupSetup& record, bool key_value) {
  return RecordText(record, PollGroupColumns(), key_value);
}
std::string SensorDecodeText(const TSensorDecodeSetup& record, bool key_value) {
  return RecordText(record, SensorDecodeColumns(), key_value);
}

}  // namespace qv
