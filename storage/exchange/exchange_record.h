// TExchangeRecord: one reading as the exchange formats (CSV, ZRXP, SHEF and
// the document formats) need it: the reading itself and what the setup says
// about its station and sensor. The stores build it from a reading and the
// setup look-up, the export from the rows of a database; the formats only
// ever see this record.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_RECORD_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>

#include "text/time_value.h"

namespace qv {

// What the exchange formats use of a station's setup (the station record's
// fields of the same names).
struct TExchangeStation {
  std::string SHEF_ID;
  std::string SITE_LONG_NAME;
  std::optional<double> LATITUDE;
  std::optional<double> LONGITUDE;
  std::string TZONE_CODE;
  std::optional<int> GMT_OFFSET;  // absent when the setup holds none
};

// What the exchange formats use of a sensor's setup.
struct TExchangeSensor {
  std::string SHEF_PE_CODE;
  std::string UNITS;
};

struct TExchangeRecord {
  std::string Station;
  std::string Sensor;
  TExchangeStation StationSetup;
  TExchangeSensor SensorSetup;
  // The time as stored: local clock time as the family keeps it.
  TimeValue LocalTime = 0;
  // Seconds east of UTC at that instant (utc_offset.h decides).
  int32_t UtcOffset = 0;
  // The value as received, whether it is a text value, and its number when
  // it reads as a finite one (empty for a text and for "NaN", "", ...).
  std::string Value;
  bool IsText = false;
  std::optional<double> Number;
  // A quality text the input carries with the reading; often empty.
  std::string Quality;
  // Whether the reading came as an alarm value.
  bool Alarm = false;
  // Where the reading came from: its data type ("$GOESTIMED", "$ALARM", ...).
  std::string Source;

  // "Station.Sensor": one time series.
  std::string SeriesKey() const { return Station + "." + Sensor; }
  // Seconds since 1970-01-01 00:00:00 UTC.
  int64_t UtcSeconds() const;
};

// Seconds since 1970-01-01 of the wall-clock time `time` read as if it were
// UTC (the calendar arithmetic of the time values).
int64_t WallSeconds(TimeValue time);

// The finite number `value` holds (blanks around it allowed, "." as the
// decimal separator, an exponent allowed); empty for any other text,
// "NaN" and "inf" included.
std::optional<double> ReadingNumber(const std::string& value);

// The record of one reading: `station` and `sensor` setups as given,
// `Number` from the value unless `is_text`.
TExchangeRecord MakeExchangeRecord(const std::string& station, const std::string& sensor,
                                   const TExchangeStation& station_setup,
                                   const TExchangeSensor& sensor_setup, TimeValue local_time,
                                   const std::string& value, bool is_text,
                                   const std::string& source);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_RECORD_H_
