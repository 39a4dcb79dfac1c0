// The series every document writer is tried on: each one a case a reader
// could stumble over. Texts are 8-bit (Windows-1252), as readings are.
// Tests only.
#ifndef QV_STORAGE_EXCHANGE_TESTING_AWKWARD_SERIES_H_
#define QV_STORAGE_EXCHANGE_TESTING_AWKWARD_SERIES_H_

#include <cmath>
#include <string>
#include <vector>

#include "storage/exchange/exchange_series.h"

namespace qv {

// Name keys the test's expectations and names the file each case is written to.
struct TAwkwardCase {
  std::string Name;
  std::vector<TExchangeSeries> Series;
};

// The time text is kept as given, offset included; all other members keep the defaults of a
// TExchangePoint.
inline TExchangePoint NumberAt(std::string time, double value) {
  TExchangePoint point;
  point.Time = std::move(time);
  point.Value = value;
  return point;
}

// Initialised by position: station, sensor, site name, units, latitude, longitude and points, the
// order every case below uses.
inline TExchangeSeries WaterLevel(std::vector<TExchangePoint> points) {
  return {"STN1", "WL", "Upper Weir", "m", 47.25, 8.5, std::move(points)};
}

// Variants are built from one point: text drops Value and sets Text, and nan keeps a NaN while
// missing drops Value; both are expected as null. In EightBitNames, "\xB0" "C" is split in two
// because "\xB0C" would be read as one hex escape. RepeatedAutumnHour gives one wall time with two
// offsets.
inline std::vector<TAwkwardCase> AwkwardCases() {
  TExchangePoint text = NumberAt("2026-04-25T09:30:00+02:00", 0);
  text.Value.reset();
  text.Text = "DRY";
  TExchangePoint quality = NumberAt("2026-04-25T09:30:00+02:00", 1.25);
  quality.Quality = "FAIL <parity> & \"retry\"";
  TExchangePoint alarm = NumberAt("2026-04-25T09:30:00+02:00", 99);
  alarm.Alarm = true;
  TExchangePoint alarm_quality = alarm;
  alarm_quality.Quality = "HI";
  TExchangePoint nan = NumberAt("2026-04-25T09:30:00+02:00", std::nan(""));
  TExchangePoint missing = nan;
  missing.Value.reset();
  TExchangePoint control = NumberAt("2026-04-25T09:30:00+02:00", -0.5);
  control.Quality = std::string("a\x01z\ttab\nline\\", 13);
  return {
      {"Plain",
       {WaterLevel({NumberAt("2026-04-25T09:30:00+02:00", 12.5),
                    NumberAt("2026-04-25T09:45:00+02:00", 1e-7)})}},
      {"MissingCodes", {{"STN2", "Q", "", "", {}, {}, {NumberAt("2026-04-25T09:30:00Z", 3)}}}},
      {"TextValue", {WaterLevel({text})}},
      {"QualityText", {WaterLevel({quality})}},
      {"Alarm", {WaterLevel({alarm, alarm_quality})}},
      {"NotANumber", {WaterLevel({nan, missing})}},
      {"EightBitNames",
       {{"Z\xFCrich",
         "Temp\xB0",
         "M\xFChle \x80",
         "\xB0"
         "C",
         {},
         {},
         {NumberAt("2026-04-25T09:30:00+02:00", 4)}}}},
      {"RepeatedAutumnHour",
       {WaterLevel({NumberAt("2026-10-25T02:30:00+02:00", 1),
                    NumberAt("2026-10-25T02:30:00+01:00", 2),
                    NumberAt("2026-03-29T03:00:00+02:00", 3)})}},
      {"ForbiddenCharacters",
       {{"A\"B<C>&'D/%?#", "S\\1 {x}[y]", "Site\x01<&>\n", "m\"", {}, {}, {control}}}},
      {"EmptySeries", {WaterLevel({})}},
      {"TwoStationsTwoSensors",
       {WaterLevel({NumberAt("2026-04-25T09:30:00+02:00", 1)}),
        {"STN1", "Q", "Upper Weir", "m3/s", 47.25, 8.5, {NumberAt("2026-04-25T09:30:00+02:00", 2)}},
        {"STN2",
         "WL",
         "Lower Weir",
         "m",
         -33.5,
         -70.25,
         {NumberAt("2026-04-25T09:30:00+02:00", 3)}}}},
      {"NoSeries", {}},
  };
}

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_TESTING_AWKWARD_SERIES_H_
