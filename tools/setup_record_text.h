// The setup records of the database stores as texts for qvdb: read from a
// JSON object or from the setup file's KEY=value lines, printed as JSON or
// KEY=value lines. Fields are named after their columns; flags are Y/N,
// dates "YYYY-MM-DD HH:MM:SS", times of day and intervals seconds.
#ifndef QV_TOOLS_SETUP_RECORD_TEXT_H_
#define QV_TOOLS_SETUP_RECORD_TEXT_H_

#include <string>

#include "storage/db/setup_rows.h"

namespace qv {

// Fills `record` from `text` (a JSON object, or KEY=value lines; names
// ignore case): first the defaults of the read operations for the key
// names the text gives, then every named field. False with `error` for an
// unknown name or a value that does not fit its field (a float out of the
// field's range becomes an infinity, which the store refuses).
bool ParseStationText(const std::string& text, TStationSetup& record, std::string& error);
bool ParseSensorText(const std::string& text, TSensorSetup& record, std::string& error);
bool ParsePollGroupText(const std::string& text, TPollGroupSetup& record, std::string& error);
bool ParseSensorDecodeText(const std::string& text, TSensorDecodeSetup& record, std::string& error);

// Every field with a column, in column order: a JSON object, or KEY=value
// lines when `key_value`.
std::string StationText(const TStationSetup& record, bool key_value);
std::string SensorText(const TSensorSetup& record, bool key_value);
std::string PollGroupText(const TPollGroupSetup& record, bool key_value);
std::string SensorDecodeText(const TSensorDecodeSetup& record, bool key_value);

}  // namespace qv

#endif  // QV_TOOLS_SETUP_RECORD_TEXT_H_
