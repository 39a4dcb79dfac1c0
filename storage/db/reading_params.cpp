/*
 * Turns one reading's texts into the database values and messages that the stores share: a
 * number-shape check, finite parsing, YES/NO mapping, nullable quality parameters, the
 * quality-record scan with its time-tag normalising, station-time reports, message 619 and the key
 * of a value row. Every helper is stateless and works only on its arguments.
 */
#include "storage/db/reading_params.h"

#include <cmath>
#include <cstdint>

#include "storage/data_types.h"
#include "storage/db/db_date_time.h"
#include "text/formatter.h"
#include "text/number_text.h"
#include "text/scanner.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool LooksLikeNumber(std::string_view text) {
  size_t i = 0;
  // A sign, then one run of digits and dots. "1.2.3" fails on the dots, "-" or "." fails with no
  // digits, "1e" fails for want of exponent digits, and "1.5E-3" passes.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0, dots = 0;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    text[i] == '.' ? ++dots : ++digits;
  }
  if (digits == 0 || dots > 1) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

bool ValueToFloat(std::string_view text, double& value) {
  // A failed parse or a NaN or infinite result both give false.
  return ParseNumberText(text, value) && std::isfinite(value);
}

std::string StoredTextValue(const std::string& value) {
  if (SameText(value, "NO")) return "0";
  if (SameText(value, "YES")) return "1";
  return value;
}

TDbValue IntegerOrNull(std::string_view text) {
  int32_t value = 0;
  // Blanks are trimmed only for the parse. Text that does not parse as an integer binds a NULL
  // typed as integer, not 0.
  if (!ParseNumberText(TrimSpaces(text), value)) return TDbValue::Null(TDbType::kInteger);
  return TDbValue::Integer(value);
}

TDbValue CharParam(char c, bool key) {
  if (c != 0) return TDbValue::Text(std::string(1, c));
  // A zero character gives "" when key is true, otherwise a NULL typed as text.
  return key ? TDbValue::Text("") : TDbValue::Null(TDbType::kText);
}

bool ScanGoesQuality(const std::string& text, const std::string& TimeTag,
                     const std::string& DataType, TNesData& record, std::string& tag,
                     std::string& data_type, std::string& ErrorText) {
  // ScanNesData starts from the caller's TimeTag and may replace it with a tag from the text.
  std::string scanned_tag = TimeTag;
  data_type = DataType;
  ScanNesData(text, record, scanned_tag, data_type);
  TimeValue time = 0;
  // The tag is read with %J and rewritten with %j, so tag always leaves in one format. If the scan
  // fails, tag is left unchanged.
  if (!ScanText(scanned_tag, "%J", time)) {
    ErrorText = FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"",
                           record.Address, scanned_tag);
    return false;
  }
  tag = FormatText("%j", time);
  return true;
}

bool ReportStationTime(bool written, const TStationTimeTexts& texts, const std::string& Station,
                       const std::string& time_text, std::string& InfoText,
                       std::string& ErrorText) {
  if (written) {
    InfoText = FormatText(texts.Info, Station, time_text);
  } else {
    ErrorText = FormatText(texts.Failure, Station);
  }
  return written;
}

std::string Message619(const std::string& table, const std::string& station,
                       const std::string& sensor, const std::string& time_tag,
                       const std::string& value, const std::string& reason) {
  return FormatText(
      "Error 619: Unable to insert/update %p data value: \"%p.%p\" for %p is %p\r\n%p", table,
      station, sensor, time_tag, value, reason);
}

TDbParams ValueKeys(const std::string& station, const std::string& sensor,
                    const std::string& data_type, const std::string& time_tag) {
  TDbParams keys;
  // The time tag is converted to a date-time, the names are upper-cased, and the data type is
  // mapped through DataTypeToSource.
  keys.SetDateTime("Timetag", TimeTagToDateTime(time_tag));
  keys.SetText("Sensor", UpperCase(sensor));
  keys.SetText("Station", UpperCase(station));
  keys.SetText("DType", DataTypeToSource(data_type));
  return keys;
}

}  // namespace qv
