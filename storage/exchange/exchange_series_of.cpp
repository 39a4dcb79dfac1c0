/*
 * Splits an exchange record into what the document writers need: the series fields from its
 * setups, and one point with its time, number or text.
 */
#include "storage/exchange/exchange_series_of.h"

#include <cmath>
#include <cstdlib>

#include "storage/exchange/exchange_text.h"

namespace qv {

namespace {

// Whether `value` spells a number that is not finite ("NaN", "-inf").
bool SpellsNonFinite(const std::string& value) {
  const char* begin = value.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  // No number was read at all, as in "ERR", so the value counts as text rather than as a spelled
  // non-finite one.
  if (end == begin) return false;
  while (*end == ' ') ++end;
  // Trailing blanks are allowed, so "NaN " also counts as non-finite.
  return *end == '\0' && !std::isfinite(number);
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
  point.Time = IsoTimeText(record);
  point.Value = record.Number;
  // The text is kept only when there is no number, the value is not a NaN or infinity spelling,
  // and it is not empty or all blanks. Any other value without a number becomes a missing point.
  if (!record.Number && !SpellsNonFinite(record.Value) &&
      record.Value.find_first_not_of(' ') != std::string::npos) {
    point.Text = record.Value;
  }
  point.Quality = record.Quality;
  point.Alarm = record.Alarm;
  return point;
}

}  // namespace qv
