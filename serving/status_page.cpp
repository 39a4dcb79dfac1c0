/*
 * Builds the status page as one HTML string: a head with auto-refresh and inline styles, the state
 * banner, a list of queue and storage counters, the options table, two SVG line charts of recent
 * history and the station table. Each helper returns a fragment that StatusPageHtml appends in
 * page order. Names taken from the view pass through Html for escaping, while numbers are
 * formatted with to_string or Fixed.
 */
#include "serving/status_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "health/health_items.h"
#include "storage/files/xml_text.h"

namespace qv {
namespace {

constexpr char kStyle[] =
    "body{font-family:system-ui,sans-serif;margin:0 auto;padding:8px;max-width:960px;"
    "color:#222}"
    "h1{font-size:1.4em;margin:.2em 0}h2{font-size:1.1em;margin:1em 0 .3em}"
    ".state{padding:8px 12px;border-radius:6px;color:#fff;font-weight:bold}"
    ".ok{background:#2e7d32}.bad{background:#c62828}.stale-state{background:#ef6c00}"
    ".waiting{background:#757575}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse;width:100%}"
    "th,td{text-align:left;padding:3px 8px;border-bottom:1px solid #ddd;white-space:nowrap}"
    "td.n,th.n{text-align:right}tr.stale td{color:#c62828;font-weight:bold}"
    ".failing{color:#c62828;font-weight:bold}"
    "figure{margin:0 0 1em}figcaption{font-size:.9em;color:#555}"
    "svg{width:100%;height:auto;background:#fafafa;border:1px solid #ddd}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:2px 12px;margin:0}"
    "dt{color:#555}dd{margin:0}";

// `text` as HTML text content (UTF-8, markup characters escaped).
std::string Html(std::string_view text) {
  std::string out;
  AppendXmlText(out, text);
  return out;
}

// Formats with a fixed number of decimals; snprintf truncates rather than writing past the buffer.
std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The class of the state banner.
std::string StateClass(const THealthView& view, const std::string& state) {
  // A view with no tick yet is grey whatever the state text; StatusPageHtml sets that text to
  // STARTING in this case.
  if (view.Tick == 0) return "waiting";
  if (state == "OK") return "ok";
  return state == "STALE" ? "stale-state" : "bad";
}

// One chart point per kChartBucketSeconds of the last hour: the largest
// value of the bucket; x in seconds before the tick.
struct TChartPoint {
  int64_t Age = 0;
  double Value = 0;
};

std::vector<TChartPoint> Buckets(const THealthView& view,
                                 const std::function<double(const THealthPoint&)>& value_of) {
  std::vector<TChartPoint> points;
  // Merging looks only at the last bucket, so points of one bucket merge only when they follow
  // each other in History.
  for (const THealthPoint& point : view.History) {
    const int64_t age = view.Tick - point.Time;
    // Points later than the tick or older than the history span are skipped.
    if (age < 0 || age > THealthHistory::kSpanSeconds) continue;
    // Integer division floors the age to its bucket's start: with 10 s buckets, an age of 37 s
    // gives 30.
    const int64_t bucket = age / kChartBucketSeconds * kChartBucketSeconds;
    if (!points.empty() && points.back().Age == bucket) {
      points.back().Value = std::max(points.back().Value, value_of(point));
    } else {
      points.push_back({bucket, value_of(point)});
    }
  }
  return points;
}

// The smallest of 1, 2, 5 times a power of ten at or above `value` (1 at least).
double NiceCeiling(double value) {
  // Values up to 1, including a chart of zeros or no points, get a top of 1, so y never divides by
  // zero.
  if (value <= 1) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  // With 37, power is 10: 10 and 20 fall short, and 50 becomes the top. A value of 100 gives power
  // 100 and returns 100.
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) return step * power;
  }
  return 10 * power;
}

std::string Chart(const THealthView& view, std::string_view id, std::string_view caption,
                  const std::function<double(const THealthPoint&)>& value_of) {
  constexpr double kWidth = 600, kHeight = 160, kLeft = 48, kBottom = 22, kTop = 8;
  const std::vector<TChartPoint> points = Buckets(view, value_of);
  double top = 0;
  for (const TChartPoint& p : points) top = std::max(top, p.Value);
  top = NiceCeiling(top);
  const double span = static_cast<double>(THealthHistory::kSpanSeconds);
  // Age 0 maps to 48 + 548 = 596, the right end of the axis, and an age of the whole span maps to
  // the left axis at 48.
  auto x = [&](int64_t age) { return kLeft + (kWidth - kLeft - 4) * (1 - age / span); };
  // A value of 0 maps to the baseline at 138 and top maps to 8; with top 50, a value of 25 lands
  // at 8 + 130 × 0.5 = 73.
  auto y = [&](double v) { return kTop + (kHeight - kTop - kBottom) * (1 - v / top); };
  std::string line;
  for (const TChartPoint& p : points) {
    line += Fixed(x(p.Age), 1) + "," + Fixed(y(p.Value), 1) + " ";
  }
  // The svg carries the bucket count and the scale's top as data attributes beside the drawing.
  std::string svg = "<figure><figcaption>" + std::string(caption) + "</figcaption><svg id=\"" +
                    std::string(id) + "\" viewBox=\"0 0 600 160\" role=\"img\" data-points=\"" +
                    std::to_string(points.size()) + "\" data-top=\"" + Fixed(top, 0) + "\">";
  // The axis coordinates are literals that match kLeft, kTop and the baseline kHeight - kBottom =
  // 138.
  svg += "<line x1=\"48\" y1=\"138\" x2=\"596\" y2=\"138\" stroke=\"#999\"/>";
  svg += "<line x1=\"48\" y1=\"8\" x2=\"48\" y2=\"138\" stroke=\"#999\"/>";
  svg += "<text x=\"44\" y=\"16\" font-size=\"11\" text-anchor=\"end\">" + Fixed(top, 0) +
         "</text><text x=\"44\" y=\"138\" font-size=\"11\" text-anchor=\"end\">0</text>";
  // The 0-minute label reads "now" and is anchored at its end, so its text extends left from x =
  // 596.
  for (int minutes : {60, 45, 30, 15, 0}) {
    svg += "<text x=\"" + Fixed(x(minutes * 60), 0) +
           "\" y=\"154\" font-size=\"11\" text-anchor=\"" + (minutes == 0 ? "end" : "middle") +
           "\">" + (minutes == 0 ? std::string("now") : std::to_string(-minutes) + " min") +
           "</text>";
  }
  svg += "<polyline fill=\"none\" stroke=\"#1565c0\" stroke-width=\"1.5\" points=\"" + line +
         "\"/></svg></figure>";
  return svg;
}

// The ids give each counter a fixed anchor in the page; StoredPerSecond is the only value shown
// with a decimal.
std::string Summary(const THealthView& view) {
  const THealthReport& r = view.Report;
  return "<h2>Input queue and storage</h2><dl>"
         "<dt>Waiting</dt><dd id=\"queue-depth\">" +
         std::to_string(r.QueueDepth) + "</dd><dt>High-water</dt><dd id=\"queue-high-water\">" +
         std::to_string(r.QueueHighWater) + "</dd><dt>Oldest waiting</dt><dd id=\"queue-oldest\">" +
         std::to_string(r.OldestQueuedSeconds) +
         " s</dd><dt>Stored per second</dt><dd id=\"stored-per-second\">" +
         Fixed(r.StoredPerSecond, 1) + "</dd><dt>Stored in all</dt><dd id=\"stored-total\">" +
         std::to_string(r.StoredTotal) + "</dd><dt>Not stored</dt><dd id=\"not-stored\">" +
         std::to_string(r.NotStored) + "</dd><dt>Declined</dt><dd id=\"declined\">" +
         std::to_string(r.Declined) + "</dd><dt>Received</dt><dd id=\"received\">" +
         std::to_string(r.Received) + "</dd></dl>";
}

std::string Options(const THealthReport& report) {
  std::string out =
      "<h2>Storage options</h2><div class=\"scroll\"><table id=\"options\"><thead><tr>"
      "<th>Option</th><th>State</th><th>Last store</th><th class=\"n\">Stored</th>"
      "<th class=\"n\">Not stored</th>"
      "</tr></thead><tbody>";
  for (const TOptionHealth& o : report.Options) {
    const std::string state(OptionStateName(o.State));
    // Option names are escaped, while state names and times come from helpers and go in as they
    // are; only the failing state gets the red class.
    out += "<tr><td>" + Html(o.Name) + "</td><td" +
           (o.State == TOptionState::kFailing ? " class=\"failing\"" : "") + ">" + state +
           "</td><td>" + LocalTimeText(o.LastSuccess) + "</td><td class=\"n\">" +
           std::to_string(o.Stored) + "</td><td class=\"n\">" + std::to_string(o.NotStored) +
           "</td></tr>";
  }
  return out + "</tbody></table></div>";
}

std::string Stations(const THealthReport& report, size_t rows) {
  std::string out =
      "<h2>Stations (" + std::to_string(report.Stations.size()) +
      ")</h2><div class=\"scroll\"><table id=\"stations\"><thead><tr><th>Station</th>"
      "<th>Last update</th><th class=\"n\">Every</th><th class=\"n\">Today</th><th>Stale</th>"
      "</tr></thead><tbody>";
  size_t shown = 0;
  for (const TStationHealth& s : report.Stations) {
    // The post-increment compare breaks on the entry after `rows` are listed: with rows 2 the
    // third station stops the loop, and rows 0 lists none.
    if (shown++ == rows) break;
    out += std::string(s.Stale ? "<tr class=\"stale\">" : "<tr>") + "<td>" + Html(s.Station) +
           "</td><td>" + LocalTimeText(s.LastUpdate) + "</td><td class=\"n\">" +
           (s.UsualInterval == 0 ? std::string("?") : std::to_string(s.UsualInterval) + " s") +
           "</td><td class=\"n\">" + std::to_string(s.ReadingsToday) + "</td><td>" +
           (s.Stale ? "STALE" : "") + "</td></tr>";
  }
  out += "</tbody></table></div>";
  // The note counts the stations past the limit: 1003 stations with 1000 rows gives "3 more".
  if (report.Stations.size() > rows) {
    out += "<p id=\"stations-not-shown\">" + std::to_string(report.Stations.size() - rows) +
           " more stations not shown.</p>";
  }
  return out;
}

}  // namespace

std::string StatusPageHtml(const THealthView& view, size_t station_rows) {
  // Before the first tick the state reads STARTING instead of the report's text, both in the title
  // and in the banner.
  const std::string state = view.Tick == 0 ? "STARTING" : HealthStateText(view.Report);
  std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta http-equiv=\"refresh\" content=\"" +
      std::to_string(kStatusPageRefreshSeconds) + "\"><title>QVRuraDodud: " + state +
      "</title><style>" + kStyle + "</style></head><body>";
  page += "<h1>QVRuraDodud " + Html(view.Version) + "</h1>";
  page += "<p class=\"state " + StateClass(view, state) + "\" id=\"state\">" + state + "</p>";
  page += "<p>At <span id=\"tick\">" + LocalTimeText(view.Tick) + "</span>, running since " +
          LocalTimeText(view.StartTime) + ".</p>";
  page += Summary(view);
  page += Options(view.Report);
  page += "<h2>Last hour</h2>";
  // Each chart gets a lambda that picks its value from a history point; queue depth is cast to
  // double to fit the shared signature.
  page += Chart(view, "chart-stored", "Data values stored per second",
                [](const THealthPoint& p) { return p.StoredPerSecond; });
  page += Chart(view, "chart-queue", "Input queue depth",
                [](const THealthPoint& p) { return static_cast<double>(p.QueueDepth); });
  page += Stations(view.Report, station_rows);
  return page + "</body></html>\n";
}

}  // namespace qv
