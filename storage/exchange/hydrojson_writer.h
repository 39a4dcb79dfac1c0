// HydroJSON documents: one object, keyed by station, whose members are the
// sites; each site holds its name, coordinates and time format and, under
// "timeseries", one object per sensor:
//   {"STN1": {"name": "...", "coordinates": {"latitude": 47.1, "longitude":
//     8.5}, "time_format": "%Y-%m-%dT%H:%M:%S%z", "timeseries": {"WL":
//     {"values": [["2026-10-25T02:30:00+02:00", 12.5, ""]], "units": "m",
//     "parameter": "WL", "quality_type": "string", "count": 1,
//     "start_timestamp": "...", "end_timestamp": "..."}}}}
// A value is a number, the reading's text for a text value, or null (a
// missing value, NaN, infinity); its quality is a string: the quality text,
// "alarm" for an alarm (joined by "; " when there are both). Coordinates and
// the timestamps of an empty series are null. Texts are converted from the
// readings' code page to UTF-8 and escaped, so the document is valid JSON
// whatever the readings hold.
//
// The pieces are written in this order, so a writer that appends can keep
// the document whole after each point by keeping the closing texts last:
//   kHydroJsonHead, per site AppendHydroJsonSiteHead, per series
//   AppendHydroJsonSeriesHead, its points (AppendHydroJsonPoint) and
//   AppendHydroJsonSeriesTail, kHydroJsonSiteTail, and kHydroJsonTail.
#ifndef QV_STORAGE_EXCHANGE_HYDROJSON_WRITER_H_
#define QV_STORAGE_EXCHANGE_HYDROJSON_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "storage/exchange/exchange_series.h"

namespace qv {

// What a series' tail states about its points.
struct THydroJsonSpan {
  size_t Count = 0;
  std::string Start;  // the first point's time ("" with no points)
  std::string End;    // the last point's time
};

// The span of `points`.
THydroJsonSpan SpanOf(const std::vector<TExchangePoint>& points);

inline constexpr std::string_view kHydroJsonHead = "{";
inline constexpr std::string_view kHydroJsonSiteTail = "}}";
inline constexpr std::string_view kHydroJsonTail = "\n}\n";

// Appends `text` as a JSON string (quotes included), converted to UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

// Appends the start of the site of the series' station, up to and including
// the opening of its "timeseries" object; `first` for the document's first site.
void AppendHydroJsonSiteHead(std::string& out, const TExchangeSeries& series, bool first);
// The same without the separator and the station's key: from ": {" on.
void AppendHydroJsonSiteBody(std::string& out, const TExchangeSeries& series);

// Appends the start of the series' sensor, up to and including the opening
// of its "values" array; `first` for the site's first series.
void AppendHydroJsonSeriesHead(std::string& out, const TExchangeSeries& series, bool first);

// Appends one value; `first` for the series' first.
void AppendHydroJsonPoint(std::string& out, const TExchangePoint& point, bool first);

// Closes the values and the series with its units, count and span.
void AppendHydroJsonSeriesTail(std::string& out, const TExchangeSeries& series,
                               const THydroJsonSpan& span);

// The part of a series' tail that stays as points are added, up to the
// count: "], \"units\": <units>, ..., \"count\": ", from the units and the
// parameter as JSON texts (AppendJsonString's).
std::string HydroJsonSeriesFixed(std::string_view units_json, std::string_view parameter_json);
// Appends the tail of a series: `fixed`, the count and the span's times as
// JSON texts ("null" with no points), and the series' closing brace.
void AppendHydroJsonSeriesEnd(std::string& out, std::string_view fixed, size_t count,
                              std::string_view start_json, std::string_view end_json);

// A whole document of `series`: one site per station in the order the
// stations first appear, and within it one series per sensor (series of the
// same station and sensor are joined).
std::string HydroJsonDocument(const std::vector<TExchangeSeries>& series);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_HYDROJSON_WRITER_H_
