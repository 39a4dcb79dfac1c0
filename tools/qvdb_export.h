// qvdb export: the readings an SQL alias holds for a time range (one
// station, or all), written as one file of an exchange format by the same
// writers the exchange stores use (storage/exchange/).
#ifndef QV_TOOLS_QVDB_EXPORT_H_
#define QV_TOOLS_QVDB_EXPORT_H_

#include <string>

#include "tools/qvdb_store_commands.h"

namespace qv {

struct TExportRequest {
  std::string Format;  // a name of ExchangeFormatRows ("csv", "zrxp", "shef", ...)
  std::string Alias;
  std::string From;     // "yyyy-mm-dd[ hh:mm[:ss]]" (a "T" for the blank too), local time
  std::string To;       // the same; a date alone runs to the end of that day
  std::string Station;  // empty: every station
  std::string Out;      // empty: ALIAS (or the day data file) with the format's extension
  std::string Dat;      // a day data file to read instead of the alias's tables
};

// Writes the numeric (QV_DATA1) and text (QV_TXTDATA1) readings of the
// range, by station, sensor and time, with the station and sensor setup of
// QV_SITES and QV_SITESENSORS. Progress goes to standard error every
// 10,000 readings; the last line says how many were written. With `Dat`
// the readings come from that day data file instead (its sensors
// "STATION.SENSOR", values with their right digits, missing ones left
// out), and the alias, when one is named, gives only the setup. A station or
// sensor the format has no place for is reported once and passed over; a
// reading the format refuses is reported. Exit status: 0 when every reading
// was written or passed over, 1 when one was refused or the database or
// the file failed, 2 for a request that makes no sense.
int RunExportCommand(const TExportRequest& request, const TQvdbLogin& login);

// The usage lines of the command.
const char* ExportCommandUsage();

}  // namespace qv

#endif  // QV_TOOLS_QVDB_EXPORT_H_
