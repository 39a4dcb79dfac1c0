/*
 * Checks the exposition, the endpoint's answers and the status page against views from
 * ViewWithStations. Station summing past a bound, label escaping, method and path handling, and
 * the once-per-view caching of answers are all exercised here.
 */
#include "serving/health_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "serving/health_pages.h"
#include "serving/status_page.h"

namespace qv {
namespace {

// Station i is named STNi, has 10 readings, a LastUpdate that falls by i, and Order i.
// Odd-numbered stations are stale. The single option "QVLog" is failing and has 5 stored, 2 not
// stored and 1 declined, so the health is never OK with this view.
THealthView ViewWithStations(int count) {
  THealthView view;
  view.Tick = 1797000000;
  view.Version = "1.2.3";
  view.Report.StoredTotal = 7;
  view.Report.Options.push_back({"QVLog", TOptionState::kFailing, 0, 5, 2, 1});
  for (int i = 0; i < count; ++i) {
    TStationHealth station;
    station.Station = "STN" + std::to_string(i);
    station.Readings = 10;
    station.LastUpdate = 1797000000 - i;
    station.Stale = i % 2 == 1;
    station.Order = i;
    view.Report.Stations.push_back(station);
  }
  return view;
}

// Wrapping in line feeds makes only a whole line match. The first line of the text cannot match,
// but that line is always a HELP line.
bool Has(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(HealthMetricsTest, StationsPastTheBoundAreSummed) {
  // Five stations with a bound of 3: STN0 to STN2 stay separate and STN3 and STN4 are summed.
  const std::string text = HealthMetricsText(ViewWithStations(5), 3);
  EXPECT_TRUE(Has(text, "qvruradodud_station_readings_total{station=\"STN2\"} 10")) << text;
  EXPECT_FALSE(Has(text, "qvruradodud_station_readings_total{station=\"STN3\"} 10")) << text;
  // STN3 and STN4, summed: 20 readings, one stale, the later update.
  EXPECT_TRUE(Has(text, "qvruradodud_station_readings_total{station=\"_other\"} 20")) << text;
  EXPECT_TRUE(Has(text, "qvruradodud_station_stale{station=\"_other\"} 1")) << text;
  EXPECT_TRUE(Has(text,
                  "qvruradodud_station_last_update_timestamp_seconds{station=\"_other\"} "
                  "1796999997"))
      << text;
  // These totals count every station, including those summed into "_other".
  EXPECT_TRUE(Has(text, "qvruradodud_stations 5"));
  EXPECT_TRUE(Has(text, "qvruradodud_stations_stale 2"));
  // Within the bound there is no sum.
  EXPECT_EQ(HealthMetricsText(ViewWithStations(3), 3).find("{station=\"_other\"}"),
            std::string::npos);
}

TEST(HealthMetricsTest, OptionsProcessAndTypes) {
  // Uses the default bound, so the one station stays separate.
  const std::string text = HealthMetricsText(ViewWithStations(1));
  EXPECT_TRUE(Has(text, "qvruradodud_build_info{version=\"1.2.3\"} 1"));
  EXPECT_TRUE(Has(text, "qvruradodud_readings_stored_total 7"));
  EXPECT_TRUE(Has(text, "qvruradodud_option_readings_stored_total{option=\"QVLog\"} 5"));
  EXPECT_TRUE(Has(text, "qvruradodud_option_readings_not_stored_total{option=\"QVLog\"} 2"));
  EXPECT_TRUE(Has(text, "qvruradodud_option_readings_declined_total{option=\"QVLog\"} 1"));
  EXPECT_TRUE(Has(text, "qvruradodud_option_state{option=\"QVLog\",state=\"failing\"} 1"));
  EXPECT_TRUE(Has(text, "qvruradodud_option_state{option=\"QVLog\",state=\"connected\"} 0"));
  // The failing QVLog option makes the health not OK.
  EXPECT_TRUE(Has(text, "qvruradodud_health_ok 0"));
  EXPECT_TRUE(Has(text, "# TYPE qvruradodud_readings_stored_total counter"));
  EXPECT_TRUE(Has(text, "# TYPE qvruradodud_queue_depth gauge"));
  // No option keeps a backup log here: the families are there, no samples.
  EXPECT_TRUE(Has(text, "# TYPE qvruradodud_backup_log_size_bytes gauge"));
  EXPECT_EQ(text.find("qvruradodud_backup_log_size_bytes{"), std::string::npos);
}

TEST(HealthMetricsTest, LabelValuesAreEscapedUtf8) {
  // Each pair holds an input and the label value expected for it.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines", "two\\nlines"},
      {"caf\xe9", "caf\xc3\xa9"},  // Windows-1252 to UTF-8
      {"\x80", "\xe2\x82\xac"},    // the euro sign
  };
  for (const auto& [value, written] : cases) EXPECT_EQ(MetricsLabelValue(value), written) << value;
}

struct TRequestCase {
  const char* method;
  const char* target;
  int status;
  const char* body_part;
};

TEST(HealthPagesTest, AnswersOnlyReadsOfItsThreePaths) {
  THealthPages pages;
  // No view has been set yet, so /health answers 503 STARTING.
  EXPECT_EQ(pages.Answer("GET", "/health").Status, 503);  // no tick yet
  EXPECT_EQ(pages.Answer("GET", "/health").Body, "STARTING\n");
  auto view = std::make_shared<THealthView>(ViewWithStations(2));
  pages.SetView(view);
  // The query is cut off before the path is matched, and HEAD gets the same body as GET.
  // "/metrics/" does not match exactly and so is 404. Any method but GET and HEAD is 405.
  const TRequestCase cases[] = {
      {"GET", "/metrics", 200, "qvruradodud_readings_stored_total 7"},
      {"GET", "/metrics?name=x", 200, "qvruradodud_readings_stored_total 7"},
      {"HEAD", "/metrics", 200, "qvruradodud_"},
      {"GET", "/health", 503, "FAILING STALE\n"},
      {"GET", "/", 200, "<table id=\"stations\">"},
      {"GET", "/index.html", 200, "<!DOCTYPE html>"},
      {"GET", "/metrics/", 404, "Not found"},
      {"GET", "/etc/passwd", 404, "Not found"},
      {"POST", "/metrics", 405, "Only GET"},
      {"PUT", "/", 405, "Only GET"},
      {"OTHER", "/health", 405, "Only GET"},
  };
  for (const TRequestCase& c : cases) {
    const THttpAnswer answer = pages.Answer(c.method, c.target);
    EXPECT_EQ(answer.Status, c.status) << c.method << " " << c.target;
    EXPECT_NE(answer.Body.find(c.body_part), std::string::npos) << c.method << " " << c.target;
  }
  // With no stations and a connected option, nothing is failing or stale.
  THealthView healthy = ViewWithStations(0);
  healthy.Report.Options[0].State = TOptionState::kConnected;
  pages.SetView(std::make_shared<THealthView>(healthy));
  EXPECT_EQ(pages.Answer("GET", "/health").Status, 200);
  EXPECT_EQ(pages.Answer("GET", "/health").Body, "OK\n");
}

// The cache is keyed by the view pointer, not by its contents.
TEST(HealthPagesTest, AnAnswerIsMadeOncePerTick) {
  THealthPages pages;
  auto view = std::make_shared<THealthView>(ViewWithStations(1));
  pages.SetView(view);
  const std::string first = pages.Answer("GET", "/metrics").Body;
  // The same view (the same tick): the answer made for it, even though the
  // data behind the pointer changed.
  view->Report.StoredTotal = 99;
  EXPECT_EQ(pages.Answer("GET", "/metrics").Body, first);
  // A copy is a new pointer, so the body is made again and shows 99.
  pages.SetView(std::make_shared<THealthView>(*view));
  EXPECT_NE(pages.Answer("GET", "/metrics").Body.find("qvruradodud_readings_stored_total 99"),
            std::string::npos);
}

TEST(StatusPageTest, MarksStaleStationsAndLimitsTheRows) {
  THealthView view = ViewWithStations(4);
  // Six hundred one-second points ending at the tick.
  for (int t = 0; t < 600; ++t) view.History.push_back({view.Tick - 599 + t, 5.0, t % 7});
  // Rows are limited to 3, so STN3 is left out and counted as "1 more".
  const std::string page = StatusPageHtml(view, 3);
  EXPECT_NE(page.find("<tr class=\"stale\"><td>STN1</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr><td>STN0</td>"), std::string::npos);
  EXPECT_EQ(page.find("<td>STN3</td>"), std::string::npos);
  EXPECT_NE(page.find("1 more stations not shown."), std::string::npos);
  EXPECT_NE(page.find("id=\"state\">FAILING STALE</p>"), std::string::npos);
  // Ten minutes of history in ten-second points.
  EXPECT_NE(
      page.find("id=\"chart-stored\" viewBox=\"0 0 600 160\" role=\"img\" data-points=\"60\""),
      std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"5\">"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos);  // nothing from elsewhere
}

TEST(StatusPageTest, NamesAreEscaped) {
  THealthView view = ViewWithStations(0);
  // The station name comes first, and all other fields are zero or false.
  view.Report.Stations.push_back({"<b>&x</b>", 0, 0, 0, 0, false, 0, 0});
  const std::string page = StatusPageHtml(view);
  EXPECT_NE(page.find("<td>&lt;b&gt;&amp;x&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_EQ(page.find("<b>&x"), std::string::npos);
}

}  // namespace
}  // namespace qv
