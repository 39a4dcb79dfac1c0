// The HTTP endpoint of a running qvruradodud (headless, on a private bus,
// with the stand-ins), checked with the real tools from Debian's packages:
// curl, a short-lived Prometheus server and promtool, headless Chromium,
// and a bounded fuzzer with slow and stalled clients. Only loopback
// addresses are used. A test whose tool is not installed is skipped with
// the package to install.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTcpServer>
#include <cstdio>
#include <regex>

#include "tests/server_fixture.h"

namespace qv {
namespace {

// A port nobody listens on now (the kernel's choice on loopback).
int FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

bool Installed(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// The readings of `count` distinct times of STN1.WL, one a line for qvacq.
void WriteReadings(const QString& path, int count) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (int i = 0; i < count; ++i) {
    file.write(QString("$GOESTIMED 01/02/2003 %1:%2:%3,STN1.WL,%4\n")
                   .arg(4 + i / 3600, 2, 10, QChar('0'))
                   .arg(i / 60 % 60, 2, 10, QChar('0'))
                   .arg(i % 60, 2, 10, QChar('0'))
                   .arg(i)
                   .toLatin1());
  }
}

// The value of the sample `name` (with its labels as written) in an
// exposition; -1 when there is none.
double Sample(const std::string& exposition, const std::string& name) {
  const std::string mark = "\n" + name + " ";
  const size_t at = exposition.find(mark);
  if (at == std::string::npos) return -1;
  return std::stod(exposition.substr(at + mark.size()));
}

class HttpEndpointTest : public TServerTest {
 protected:
  // The stand-ins and the server with its endpoint on a free loopback port.
  void StartWithEndpoint(const QStringList& server_args = {},
                         const QStringList& decoder_args = {"--stay"}) {
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    StartAll("LOG\\", QStringList{"--http", "127.0.0.1:" + QString::number(port_)} + server_args,
             "Data storage thread started.", decoder_args);
    ASSERT_TRUE(ServerSaid("HTTP endpoint on 127.0.0.1:" + std::to_string(port_)))
        << ServerOutput();
  }

  QString Url(const QString& path, int port = 0) const {
    return "http://127.0.0.1:" + QString::number(port ? port : port_) + path;
  }

  // The body of `url` fetched by curl; `status` gets the HTTP status (0:
  // no answer).
  std::string Fetch(const QString& url, int* status, const QString& method = "GET") {
    const QString body = dir_.filePath("fetched");
    QFile::remove(body);
    int code = -1;
    const std::string out = RunProgram(
        "curl", {"-s", "-m", "10", "-X", method, "-o", body, "-w", "%{http_code}", url}, &code);
    *status = std::atoi(out.c_str());
    QFile file(body);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  std::string Metrics() {
    int status = 0;
    return Fetch(Url("/metrics"), &status);
  }

  // Waits until the exposition's sample `name` is `value`.
  bool WaitForSample(const std::string& name, double value, int timeout_ms = 60000) {
    return WaitUntil([&] { return Sample(Metrics(), name) == value; }, timeout_ms);
  }

  int port_ = 0;
};

TEST_F(HttpEndpointTest, ServesMetricsHealthAndThePageAndChangesNothing) {
  StartWithEndpoint();
  Publish("01/02/2003 04:05:06,STN1.WL,12.5");
  Publish("01/02/2003 04:05:07,STN1.WL,12.6");
  ASSERT_TRUE(WaitForSample("qvruradodud_readings_stored_total", 2)) << Metrics();
  const std::string metrics = Metrics();
  EXPECT_EQ(Sample(metrics, "qvruradodud_readings_received_total"), 2);
  EXPECT_EQ(Sample(metrics, "qvruradodud_option_readings_stored_total{option=\"QVLog\"}"), 2);
  EXPECT_EQ(Sample(metrics, "qvruradodud_option_state{option=\"QVLog\",state=\"connected\"}"), 1);
  EXPECT_EQ(Sample(metrics, "qvruradodud_station_readings_total{station=\"STN1\"}"), 2);
  EXPECT_EQ(Sample(metrics, "qvruradodud_journal_open"), 1);
  EXPECT_NE(metrics.find("# TYPE qvruradodud_readings_stored_total counter"), std::string::npos);

  int status = 0;
  EXPECT_EQ(Fetch(Url("/health"), &status), "OK\n");
  EXPECT_EQ(status, 200);
  const std::string page = Fetch(Url("/"), &status);
  EXPECT_EQ(status, 200);
  EXPECT_NE(page.find("<table id=\"stations\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>STN1</td>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  Fetch(Url("/nothing"), &status);
  EXPECT_EQ(status, 404);
  // Nothing over HTTP changes the server.
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
    Fetch(Url("/metrics"), &status, method);
    EXPECT_EQ(status, 405) << method;
  }
  EXPECT_EQ(Sample(Metrics(), "qvruradodud_readings_stored_total"), 2);

  if (!Installed("promtool")) GTEST_SKIP() << "promtool missing: apt-get install prometheus";
  QFile exposition(dir_.filePath("metrics.txt"));
  ASSERT_TRUE(exposition.open(QIODevice::WriteOnly));
  exposition.write(QByteArray::fromStdString(metrics));
  exposition.close();
  int code = -1;
  const std::string lint =
      RunProgram("sh", {"-c", "promtool check metrics < " + exposition.fileName()}, &code);
  EXPECT_EQ(code, 0) << lint;
  const std::string rules = RunProgram(
      "promtool", {"check", "rules", QString(QV_SOURCE_DIR) + "/docs/qvruradodud-alerts.yml"},
      &code);
  EXPECT_EQ(code, 0) << rules;
}

TEST_F(HttpEndpointTest, AFailingOptionMakesHealth503) {
  QFile blocker(dir_.filePath("BLOCKED"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  port_ = FreePort();
  StartAll("BLOCKED\\SUB\\", {"--http", "127.0.0.1:" + QString::number(port_)});
  Publish("01/02/2003 04:05:06,STN1.WL,12.5");
  int status = 0;
  std::string body;
  EXPECT_TRUE(WaitUntil(
      [&] {
        body = Fetch(Url("/health"), &status);
        return body == "FAILING\n";
      },
      10000))
      << status << " " << body;
  EXPECT_EQ(status, 503);
  EXPECT_EQ(Sample(Metrics(), "qvruradodud_option_state{option=\"QVLog\",state=\"failing\"}"), 1);
}

// A short-lived Prometheus server of its own scrapes the endpoint every
// second; after a known number of readings its counters, asked in PromQL,
// agree with what scripts/count-readings finds in the stores.
TEST_F(HttpEndpointTest, PrometheusScrapesCountersThatAgreeWithTheStores) {
  if (!Installed("prometheus")) GTEST_SKIP() << "prometheus missing: apt-get install prometheus";
  constexpr int kReadings = 600;
  const QString readings = dir_.filePath("readings.txt");
  WriteReadings(readings, kReadings);
  StartWithEndpoint({}, {"--file", readings, "--sent", dir_.filePath("sent.txt"), "--stay"});

  const int prometheus_port = FreePort();
  QFile config(dir_.filePath("prometheus.yml"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(QString("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                       "rule_files: [\"%1/docs/qvruradodud-alerts.yml\"]\n"
                       "scrape_configs:\n  - job_name: qvruradodud\n"
                       "    static_configs:\n      - targets: [\"127.0.0.1:%2\"]\n")
                   .arg(QV_SOURCE_DIR)
                   .arg(port_)
                   .toUtf8());
  config.close();
  QProcess prometheus;
  prometheus.setProcessChannelMode(QProcess::MergedChannels);
  prometheus.setStandardOutputFile(dir_.filePath("prometheus.log"));
  prometheus.start(
      "prometheus",
      {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + dir_.filePath("tsdb"),
       "--web.listen-address=127.0.0.1:" + QString::number(prometheus_port), "--log.level=warn"});
  auto query = [&](const QString& promql) {
    int code = -1;
    return RunProgram(
        "sh",
        {"-c", "curl -s -m 10 --get --data-urlencode 'query=" + promql + "' " +
                   Url("/api/v1/query", prometheus_port) +
                   " | python3 -c 'import json,sys; r=json.load(sys.stdin)[\"data\"][\"result\"];"
                   " print(r[0][\"value\"][1] if r else \"none\")'"},
        &code);
  };
  ASSERT_TRUE(WaitForSample("qvruradodud_readings_stored_total", kReadings, 90000)) << Metrics();
  const std::string want = std::to_string(kReadings) + "\n";
  EXPECT_TRUE(WaitUntil([&] { return query("qvruradodud_readings_stored_total") == want; }, 30000))
      << query("qvruradodud_readings_stored_total");
  EXPECT_EQ(query("qvruradodud_readings_received_total"), want);
  EXPECT_EQ(query("qvruradodud_option_readings_stored_total{option=\"QVLog\"}"), want);
  EXPECT_EQ(query("qvruradodud_station_readings_total{station=\"STN1\"}"), want);
  EXPECT_EQ(query("up{job=\"qvruradodud\"}"), "1\n");
  // The alert rules loaded and none fires.
  EXPECT_EQ(query("count(ALERTS{alertstate=\"firing\"})"), "none\n");

  // The stand-in writes the last of its record of what it sent as it ends.
  decoder_.terminate();
  ASSERT_TRUE(decoder_.waitForFinished(20000));
  int code = -1;
  const std::string counted =
      RunProgram(QString(QV_SOURCE_DIR) + "/scripts/count-readings",
                 {"--sent", dir_.filePath("sent.txt"), "--log", dir_.filePath("LOG")}, &code);
  EXPECT_EQ(code, 0) << counted;
  std::smatch stored;
  ASSERT_TRUE(std::regex_search(counted, stored, std::regex("stored +([0-9]+)"))) << counted;
  EXPECT_EQ(stored[1].str() + "\n", query("qvruradodud_readings_stored_total")) << counted;
  prometheus.terminate();
  prometheus.waitForFinished(20000);
}

// Headless Chromium loads the page: a screenshot is taken, and the data it
// shows (state, queue, options, stations with the stale one marked) are
// those `qvruradodud --json` reads over the bus.
TEST_F(HttpEndpointTest, ChromiumShowsThePageWithTheDataOfTheJsonStatus) {
  if (!Installed("chromium")) GTEST_SKIP() << "chromium missing: apt-get install chromium";
  StartWithEndpoint({"--stale-after", "10"});
  Publish("01/02/2003 04:05:06,STN1.WL,12.5");
  ASSERT_TRUE(WaitUntil([&] { return ServerSaid("Station STN1 is stale"); }, 30000))
      << ServerOutput();
  Publish("01/02/2003 04:05:07,STN2.WL,1.5");
  Publish("01/02/2003 04:05:08,STN3.WL,2.5");
  int code = -1;
  ASSERT_TRUE(WaitUntil(
      [&] { return Status({"--json"}, &code).find("\"STN3\"") != std::string::npos; }, 10000));
  PumpFor(1200);  // a tick after the arrivals: nothing changes for the next seconds
  const QString profile = dir_.filePath("chromium-profile");
  const QStringList chromium = {"--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--hide-scrollbars",
                                "--no-first-run",
                                "--user-data-dir=" + profile,
                                "--window-size=1000,1300"};
  const QString screenshot = qEnvironmentVariableIsSet("QV_SCREENSHOT")
                                 ? qEnvironmentVariable("QV_SCREENSHOT")
                                 : dir_.filePath("page.png");
  RunProgram("chromium", chromium + QStringList{"--screenshot=" + screenshot, Url("/")}, &code,
             60000);
  QFile png(screenshot);
  ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << screenshot.toStdString();
  EXPECT_TRUE(png.read(8).startsWith("\x89PNG")) << "not a PNG";
  EXPECT_GT(png.size(), 10000);

  const std::string dom =
      RunProgram("chromium", chromium + QStringList{"--dump-dom", Url("/")}, &code, 60000);
  const std::string json = Status({"--json"}, &code);
  QFile page(dir_.filePath("page.html")), status(dir_.filePath("status.json"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly) && status.open(QIODevice::WriteOnly));
  page.write(QByteArray::fromStdString(dom.substr(dom.find("<html"))));
  status.write(QByteArray::fromStdString(json));
  page.close();
  status.close();
  const std::string compared = RunProgram(
      "python3",
      {QString(QV_SOURCE_DIR) + "/tests/status_page_check.py", page.fileName(), status.fileName()},
      &code);
  EXPECT_EQ(code, 0) << compared;
  EXPECT_NE(compared.find("\"stale\": true"), std::string::npos) << compared;
  EXPECT_NE(compared.find("\"state\": \"STALE\""), std::string::npos) << compared;
}

// Slow, stalled and malformed clients (tests/http_abuse.py, bounded, on
// loopback) while a stream of readings is stored: every reading is stored,
// every bad request gets an answer or a close within its limit, and the
// endpoint still answers afterwards.
TEST_F(HttpEndpointTest, BadClientsNeitherStopTheEndpointNorTheStoring) {
  constexpr int kReadings = 3000;
  const QString readings = dir_.filePath("readings.txt");
  WriteReadings(readings, kReadings);
  StartWithEndpoint({}, {"--file", readings, "--rate", "200", "--stay"});
  QProcess abuse;
  abuse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  abuse.start("python3",
              {QString(QV_SOURCE_DIR) + "/tests/http_abuse.py", QString::number(port_), "20", "7"});
  ASSERT_TRUE(abuse.waitForStarted());
  EXPECT_TRUE(WaitUntil(
      [&] { return Sample(Metrics(), "qvruradodud_readings_stored_total") == kReadings; }, 90000))
      << Metrics();
  ASSERT_TRUE(abuse.waitForFinished(120000));
  const std::string summary = abuse.readAllStandardOutput().toStdString();
  std::printf("http_abuse.py: %s", summary.c_str());
  EXPECT_EQ(abuse.exitCode(), 0) << summary;
  EXPECT_NE(summary.find("\"health_after\": \"HTTP/1.1 200 OK\""), std::string::npos) << summary;
  const std::string metrics = Metrics();
  EXPECT_EQ(Sample(metrics, "qvruradodud_readings_stored_total"), kReadings);
  EXPECT_EQ(Sample(metrics, "qvruradodud_readings_not_stored_total"), 0);
}

}  // namespace
}  // namespace qv
