/*
 * Builds HydroJSON text both for whole documents (HydroJsonDocument) and for the in-place growth
 * in hydrojson_file.cpp, which reuses the site body, point and series-end builders. A series tail
 * is split in two. HydroJsonSeriesFixed builds, once, a fixed part: the closing bracket, units,
 * parameter, quality type and count label. AppendHydroJsonSeriesEnd adds the changing count and
 * timestamps. The split lets an append rewrite only the tail.
 */
#include "storage/exchange/hydrojson_writer.h"

#include <cmath>

#include "storage/files/xml_text.h"

namespace qv {

namespace {

void AppendOptionalNumber(std::string& out, const std::optional<double>& value) {
  // A non-finite value is written as null, since JSON has no NaN or infinity.
  if (value.has_value() && std::isfinite(*value)) {
    AppendNumber(out, *value);
  } else {
    out += "null";
  }
}

void AppendOptionalTime(std::string& out, const std::string& time) {
  // An empty time is a series without points, written as null.
  if (time.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, time);
  }
}

std::string QualityText(const TExchangePoint& point) {
  // The alarm flag is folded into the quality text: an empty quality becomes "alarm", and "bad"
  // becomes "bad; alarm".
  if (!point.Alarm) return point.Quality;
  return point.Quality.empty() ? std::string("alarm") : point.Quality + "; alarm";
}

// The series grouped by station, and by sensor within a station, in the
// order they first appear.
std::vector<std::vector<TExchangeSeries>> BySite(const std::vector<TExchangeSeries>& series) {
  std::vector<std::vector<TExchangeSeries>> sites;
  for (const TExchangeSeries& one : series) {
    auto site = sites.begin();
    while (site != sites.end() && site->front().Station != one.Station) ++site;
    if (site == sites.end()) site = sites.insert(sites.end(), std::vector<TExchangeSeries>());
    auto same = site->begin();
    while (same != site->end() && same->Sensor != one.Sensor) ++same;
    if (same == site->end()) {
      site->push_back(one);
    } else {
      same->Points.insert(same->Points.end(), one.Points.begin(), one.Points.end());
    }
  }
  return sites;
}

}  // namespace

THydroJsonSpan SpanOf(const std::vector<TExchangePoint>& points) {
  THydroJsonSpan span;
  span.Count = points.size();
  if (!points.empty()) {
    // Start and End are the first and last points' times as given, not a minimum and maximum.
    span.Start = points.front().Time;
    span.End = points.back().Time;
  }
  return span;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else if (byte < 0x80) {
      out += c;
    } else {
      AppendCodePageByte(out, c);
    }
  }
  out += '"';
}

void AppendHydroJsonSiteHead(std::string& out, const TExchangeSeries& series, bool first) {
  out += first ? "\n" : ",\n";
  AppendJsonString(out, series.Station);
  AppendHydroJsonSiteBody(out, series);
}

void AppendHydroJsonSiteBody(std::string& out, const TExchangeSeries& series) {
  out += ": {\"name\": ";
  AppendJsonString(out, series.SiteName.empty() ? series.Station : series.SiteName);
  out += ", \"coordinates\": {\"latitude\": ";
  AppendOptionalNumber(out, series.Latitude);
  out += ", \"longitude\": ";
  AppendOptionalNumber(out, series.Longitude);
  out += "}, \"time_format\": \"%Y-%m-%dT%H:%M:%S%z\", \"timeseries\": {";
}

void AppendHydroJsonSeriesHead(std::string& out, const TExchangeSeries& series, bool first) {
  out += first ? "\n  " : ",\n  ";
  AppendJsonString(out, series.Sensor);
  out += ": {\"values\": [";
}

void AppendHydroJsonPoint(std::string& out, const TExchangePoint& point, bool first) {
  // Each point is on its own indented line, and only the first comes without a comma.
  out += first ? "\n    [" : ",\n    [";
  AppendJsonString(out, point.Time);
  out += ", ";
  // A number is written if there is one, otherwise the text, otherwise null.
  if (HasNumber(point)) {
    AppendNumber(out, *point.Value);
  } else if (!point.Text.empty()) {
    AppendJsonString(out, point.Text);
  } else {
    out += "null";
  }
  out += ", ";
  AppendJsonString(out, QualityText(point));
  out += ']';
}

void AppendHydroJsonSeriesTail(std::string& out, const TExchangeSeries& series,
                               const THydroJsonSpan& span) {
  std::string units;
  // The units and the sensor, used as the parameter, are quoted before going into the fixed part.
  AppendJsonString(units, series.Units);
  std::string parameter;
  AppendJsonString(parameter, series.Sensor);
  std::string start;
  AppendOptionalTime(start, span.Start);
  std::string end;
  AppendOptionalTime(end, span.End);
  AppendHydroJsonSeriesEnd(out, HydroJsonSeriesFixed(units, parameter), span.Count, start, end);
}

std::string HydroJsonSeriesFixed(std::string_view units_json, std::string_view parameter_json) {
  std::string fixed = "], \"units\": ";
  fixed.append(units_json).append(", \"parameter\": ").append(parameter_json);
  fixed += ", \"quality_type\": \"string\", \"count\": ";
  return fixed;
}

void AppendHydroJsonSeriesEnd(std::string& out, std::string_view fixed, size_t count,
                              std::string_view start_json, std::string_view end_json) {
  // Ends with the series object's closing brace, and these member names are the ones TakeSite
  // looks for when a file is read back.
  out.append(fixed).append(std::to_string(count));
  out.append(", \"start_timestamp\": ").append(start_json);
  out.append(", \"end_timestamp\": ").append(end_json);
  out += '}';
}

std::string HydroJsonDocument(const std::vector<TExchangeSeries>& series) {
  std::string out(kHydroJsonHead);
  bool first_site = true;
  for (const std::vector<TExchangeSeries>& site : BySite(series)) {
    AppendHydroJsonSiteHead(out, site.front(), first_site);
    first_site = false;
    bool first_series = true;
    for (const TExchangeSeries& one : site) {
      AppendHydroJsonSeriesHead(out, one, first_series);
      first_series = false;
      bool first_point = true;
      for (const TExchangePoint& point : one.Points) {
        AppendHydroJsonPoint(out, point, first_point);
        first_point = false;
      }
      AppendHydroJsonSeriesTail(out, one, SpanOf(one.Points));
    }
    out += kHydroJsonSiteTail;
  }
  out += kHydroJsonTail;
  return out;
}

}  // namespace qv
