// The values and texts of one reading as every database store binds and
// reports them: the number check of a value text, the text values YES and
// NO, the quality fields as parameters, and message 619.
#ifndef QV_STORAGE_DB_READING_PARAMS_H_
#define QV_STORAGE_DB_READING_PARAMS_H_

#include <string>
#include <string_view>

#include "storage/db/db_params.h"
#include "storage/db/db_value.h"
#include "storage/quality_records.h"

namespace qv {

// Whether `text` is written as a decimal number (sign, digits with at most
// one '.', optional exponent); it may still not fit a double.
bool LooksLikeNumber(std::string_view text);
// The value text as a finite double, the way the family converts readings:
// leading blanks, then a decimal number and nothing else. "12,5", "NaN",
// "inf" and numbers beyond a double are not numbers.
bool ValueToFloat(std::string_view text, double& value);
// A text value as it is stored: "YES" and "NO" (any case) become "1" and
// "0", anything else stays.
std::string StoredTextValue(const std::string& value);

// A quality field as an integer parameter: the integer when the text is one
// (blanks around it forgiven), else a NULL integer.
TDbValue IntegerOrNull(std::string_view text);
// A one-character field: a missing character (0) is NULL, or "" in a key.
TDbValue CharParam(char c, bool key);

// The GOES message quality `record` of `text`, its time tag as stored
// (`tag`) and its data type (`data_type`: the text's, else `DataType`). The
// time is read as a time, not by character positions, so an unpadded time
// is not stored as 1899-12-30. False with message 613 in `ErrorText` when it
// does not scan.
bool ScanGoesQuality(const std::string& text, const std::string& TimeTag,
                     const std::string& DataType, TNesData& record, std::string& tag,
                     std::string& data_type, std::string& ErrorText);

// The texts of a station time's update: `Info` (with the station and the
// time) when it was written, `Failure` (with the station) when not.
struct TStationTimeTexts {
  const char* Info;
  const char* Failure;
};
inline constexpr TStationTimeTexts kLastUpdateTexts{
    "Updated Last Update data: \"%p\" at \"%p\"",
    "Error 615: Unable to update Last Update data: \"%p\""};
inline constexpr TStationTimeTexts kLastPollTexts{
    "Updated Last Poll data: \"%p\" at \"%p\"",
    "Error 660: Unable to update Last Poll data: \"%p\""};
// Sets InfoText or ErrorText of a station time's update; returns `written`.
bool ReportStationTime(bool written, const TStationTimeTexts& texts, const std::string& Station,
                       const std::string& time_text, std::string& InfoText, std::string& ErrorText);

// Message 619 for a value of `station`.`sensor` that could not be written.
std::string Message619(const std::string& table, const std::string& station,
                       const std::string& sensor, const std::string& time_tag,
                       const std::string& value, const std::string& reason);

// The key of a value row: :Timetag, :Sensor, :Station and the source
// letter :DType.
TDbParams ValueKeys(const std::string& station, const std::string& sensor,
                    const std::string& data_type, const std::string& time_tag);

}  // namespace qv

#endif  // QV_STORAGE_DB_READING_PARAMS_H_
