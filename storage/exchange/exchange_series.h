// One station's sensor as a series of readings, the shape the document
// formats (WaterML 2.0, HydroJSON) write: one series per station and sensor,
// with the setup fields that describe it. Texts are the readings' own 8-bit
// texts (Windows-1252); each writer converts them for its document.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_SERIES_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_SERIES_H_

#include <optional>
#include <string>
#include <vector>

namespace qv {

// One reading of a series.
struct TExchangePoint {
  // The local time with its offset, "2026-10-25T02:30:00+02:00".
  std::string Time;
  // The value; empty for a text value or a missing one. A value that is not
  // finite (NaN, infinity) is written as a missing one.
  std::optional<double> Value;
  // The reading's text when it is not a number ("" for a missing value).
  std::string Text;
  // The reading's quality text ("" for none) and whether it was an alarm.
  std::string Quality;
  bool Alarm = false;
};

// The readings of one station's sensor, in the order they were taken.
struct TExchangeSeries {
  std::string Station;
  std::string Sensor;
  std::string SiteName;  // the station's long name ("" when the setup has none)
  std::string Units;     // the sensor's units ("" when the setup has none)
  std::optional<double> Latitude;
  std::optional<double> Longitude;
  std::vector<TExchangePoint> Points;
};

// Whether the point carries a number a document can write as one.
bool HasNumber(const TExchangePoint& point);

// Appends the shortest text that reads back as `value` ("12.5", "1e-07").
void AppendNumber(std::string& out, double value);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_SERIES_H_
