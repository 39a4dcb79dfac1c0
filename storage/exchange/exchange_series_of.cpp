#include "storage/exchange/exchange_series_of.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/time_value.h"

namespace qv {

namespace {

// Whether `value` spells a number that is not finite ("NaN", "-inf").
bool SpellsNonFinite(const std::string& value) {
  const char* begin = value.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ') ++end;
  return *end == '\0' && !std::isfinite(number);
}

// The record's local time with its offset, "2026-10-25T02:30:00+02:00".
std::string LocalTimeText(const TExchangeRecord& record) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  DecodeTimeValue(record.LocalTime, year, month, day, hour, minute, second);
  const int32_t offset = record.UtcOffset < 0 ? -record.UtcOffset : record.UtcOffset;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day,
                hour, minute, second, record.UtcOffset < 0 ? '-' : '+', offset / 3600,
                offset / 60 % 60);
  return text;
}

}  // namespace

TExchangeSeries SeriesOf(const TExchangeRecord& record) {
  TExchangeSeries series;
  series.Station = record.Station;
  series.Sensor = record.Sensor;
  series.SiteName = record.StationSetup.SITE_LONG_NAME;
  series.Units = record.SensorSetup.UNITS;
  series.Latitude = record.StationSetup.LATITUDE;
  series.Longitude = record.StationSetup.LONGITUDE;
  return series;
}

TExchangePoint PointOf(const TExchangeRecord& record) {
  TExchangePoint point;
  point.Time = LocalTimeText(record);
  point.Value = record.Number;
  if (!record.Number && !SpellsNonFinite(record.Value) &&
      record.Value.find_first_not_of(' ') != std::string::npos) {
    point.Text = record.Value;
  }
  point.Quality = record.Quality;
  point.Alarm = record.Alarm;
  return point;
}

}  // namespace qv
