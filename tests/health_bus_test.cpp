// The health of a running qvruradodud (headless, on a private bus, with the
// stand-ins) read as an operator's monitoring script would: with
// `qvruradodud --status` and `--json`, and with gdbus through the DDE
// service. Stations go stale and come back; a failing option shows.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <set>

#include "tests/server_fixture.h"
#include "tests/workbook_readers.h"

namespace qv {
namespace {

class HealthBusTest : public TServerTest {
 protected:
  // An Excel option and a log option on LOG\ and the default picture, the
  // one set up first the primary; both orders (`CheckTheSecondIsRefused`).
  void CheckTheSecondIsRefused(bool excel_first);
};

TEST_F(HealthBusTest, StatusShowsAStationGoStaleAndComeBack) {
  StartAll("LOG\\", {"--stale-after", "3"});
  Publish("01/02/2003 04:05:06,STN1.WL,12.5");
  int code = -1;
  std::string out;
  ASSERT_TRUE(WaitUntil(
      [&] {
        out = Status({"--status"}, &code);
        return out.find("STN1") != std::string::npos;
      },
      10000))
      << out;
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("QVRuraDodud health: OK"), std::string::npos) << out;
  EXPECT_NE(out.find("QVLog                connected"), std::string::npos) << out;
  EXPECT_TRUE(WaitUntil([&] { return DdeRequest("$HEALTH.STORED.TOTAL") == "(true, '1')\n"; }))
      << DdeRequest("$HEALTH.STORED.TOTAL");

  // Silent for more than 3 s: stale, in the status log, the items and the exit code.
  ASSERT_TRUE(WaitUntil([&] { return ServerSaid("Station STN1 is stale"); }, 10000))
      << ServerOutput();
  out = Status({"--status"}, &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("QVRuraDodud health: STALE"), std::string::npos) << out;
  EXPECT_EQ(DdeRequest("$HEALTH.STALE"), "(true, 'STN1')\n");
  out = Status({"--json"}, &code);
  EXPECT_EQ(code, 1);
  QFile json(dir_.filePath("status.json"));
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  json.write(QByteArray::fromStdString(out));
  json.close();
  int checked = -1;
  const std::string verdict =
      RunProgram("python3",
                 {"-c",
                  "import json,sys; d=json.load(open(sys.argv[1])); "
                  "print(d['state'], d['stations'][0]['name'], d['stations'][0]['stale'], "
                  "d['options'][0]['state'])",
                  dir_.filePath("status.json")},
                 &checked);
  EXPECT_EQ(verdict, "STALE STN1 True connected\n") << out;

  Publish("01/02/2003 04:20:06,STN1.WL,12.7");
  EXPECT_TRUE(WaitUntil([&] { return ServerSaid("Station STN1 reports again after"); }, 10000))
      << ServerOutput();
}

TEST_F(HealthBusTest, AFailingOptionMakesTheStatusFail) {
  // The log folder is a file: no log file can be written there.
  QFile blocker(dir_.filePath("BLOCKED"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  StartAll("BLOCKED\\SUB\\", {});
  Publish("01/02/2003 04:05:06,STN1.WL,12.5");
  int code = -1;
  std::string out;
  EXPECT_TRUE(WaitUntil(
      [&] {
        out = Status({"--status"}, &code);
        return out.find("failing") != std::string::npos;
      },
      10000))
      << out << ServerOutput();
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("QVRuraDodud health: FAILING"), std::string::npos) << out;
  EXPECT_NE(DdeRequest("$HEALTH.NOTSTORED"), "(true, '0')\n");
}

TEST_F(HealthBusTest, AnImportOverTheBusReportsEveryTenthAndSumsUp) {
  // At the Low detail level neither lines nor stored values are reported one by one.
  StartAll("LOG\\", {"--detail", "low"}, "Connected to database");
  const QString file = dir_.filePath("big.LOG");
  {
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("Date,Readings\r\n");
    for (int i = 0; i < 100000; ++i) {
      log.write(i % 20000 == 9 ? "no date here\r\n" : "01/02/2003 04:05:06,STN1.WL,1.5\r\n");
    }
  }
  int code = -1;
  const std::string reply =
      RunProgram("gdbus",
                 {"call", "--session", "--timeout", "120", "--dest", "net.quvanet.QVRuraDodud",
                  "--object-path", "/net/quvanet/QVRuraDodud", "--method",
                  "net.quvanet.QVRuraDodud.ImportFile", file, "true", "false"},
                 &code, 120000);
  EXPECT_EQ(reply, "()\n");
  // One line for each tenth of the file, in order, then the summary.
  const std::string out = ServerOutput();
  const std::string progress = "Import of " + file.toStdString() + ": ";
  int lines = 0;
  int last_percent = 0;
  for (size_t at = out.find(progress); at != std::string::npos; at = out.find(progress, at + 1)) {
    const int percent = std::stoi(out.substr(at + progress.size()));
    EXPECT_EQ(percent / 10, last_percent / 10 + 1) << percent;
    last_percent = percent;
    ++lines;
  }
  EXPECT_EQ(lines, 9) << out;
  EXPECT_TRUE(ServerSaid("Import of " + file.toStdString() +
                         " finished: 100001 lines read, 99995 records queued, 6 lines skipped "
                         "(1 header, 5 without a date and time, 0 with errors)."))
      << ServerOutput();
}

// Headless, standard output is the service's journal: at the Low detail
// level a stream of readings must not flood it, and no error may be missing.
TEST_F(HealthBusTest, TheJournalAtLowDetailHasEveryErrorButNoLinePerReading) {
  constexpr int kReadings = 10000;
  constexpr int kEveryError = 1000;  // a reading past the time values' range
  const QString file = dir_.filePath("readings.txt");
  {
    QFile readings(file);
    ASSERT_TRUE(readings.open(QIODevice::WriteOnly));
    for (int i = 1; i <= kReadings; ++i) {
      const char* date = i % kEveryError == 0 ? "01/02/2090" : "01/02/2003";
      readings.write(QByteArray("$GOESTIMED ") + date + " 04:05:06,STN1.WL," +
                     QByteArray::number(i) + "\n");
    }
  }
  StartAll("LOG\\", {"--detail", "low", "--status-log", "status.log"}, "Connected to database",
           {"--file", file, "--stay"});
  const int stored = kReadings - kReadings / kEveryError;
  const QString done = "(true, '" + QString::number(stored) + "')\n";
  EXPECT_TRUE(
      WaitUntil([&] { return DdeRequest("$HEALTH.STORED.TOTAL") == done.toStdString(); }, 180000))
      << DdeRequest("$HEALTH.STORED.TOTAL");
  server_.terminate();
  ASSERT_TRUE(server_.waitForFinished(30000));
  const std::string out = ServerOutput();
  const int lines = static_cast<int>(std::count(out.begin(), out.end(), '\n'));
  EXPECT_LT(lines, 100) << out.substr(0, 4000);
  for (int i = kEveryError; i <= kReadings; i += kEveryError) {
    const std::string reading = "01/02/2090 04:05:06,STN1.WL," + std::to_string(i);
    const size_t at = out.find(reading);
    ASSERT_NE(at, std::string::npos) << reading << "\n" << out.substr(0, 4000);
    const size_t line = out.rfind('\n', at) + 1;
    EXPECT_NE(out.substr(line, at - line).find("Error 637"), std::string::npos)
        << out.substr(line, at - line);
  }
  // The status log file has every reading's line.
  QFile log(dir_.filePath("status.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_GE(log.readAll().count("Logged data values for: \"STN1\""), stored);
}

// The numbers after every "key": in a JSON text, added up; -1 when there
// is none.
long long JsonSum(const std::string& json, const std::string& key) {
  const std::string mark = "\"" + key + "\":";
  long long sum = -1;
  for (size_t at = json.find(mark); at != std::string::npos; at = json.find(mark, at + 1)) {
    sum = (sum < 0 ? 0 : sum) + std::stoll(json.substr(at + mark.size()));
  }
  return sum;
}

// With storage paused under a stream of readings from 200 stations, every
// record that arrived is queued or was stored before the pause: in the
// health of one tick the stations' arrivals add up to the queue depth plus
// the stored and the not-stored values. Read item by item (a thousand reads)
// the queue of one tick met the arrivals of later ones.
TEST_F(HealthBusTest, TheStatusShowsOneTickUnderAStreamOfReadings) {
  constexpr int kStations = 200;
  const QString file = dir_.filePath("stream.txt");
  {
    QFile readings(file);
    ASSERT_TRUE(readings.open(QIODevice::WriteOnly));
    for (int i = 0; i < 12000; ++i) {
      readings.write("$GOESTIMED 01/02/2003 04:05:06,STN" + QByteArray::number(i % kStations) +
                     ".WL," + QByteArray::number(i) + "\n");
    }
  }
  StartAll("LOG\\", {}, "Data storage thread started.",
           {"--file", file, "--rate", "400", "--stay"});
  int code = -1;
  RunProgram(
      "gdbus",
      {"call", "--session", "--dest", "net.quvanet.QVRuraDodud", "--object-path",
       "/net/quvanet/QVRuraDodud", "--method", "net.quvanet.QVRuraDodud.PauseRuraDodud", "true"},
      &code);
  ASSERT_EQ(code, 0);
  std::string out;
  ASSERT_TRUE(WaitUntil(
      [&] {
        out = Status({"--json"}, &code);
        return JsonSum(out, "depth") > 0 && JsonSum(out, "readingsToday") > 2 * kStations;
      },
      15000))
      << out;
  PumpFor(1500);  // the record in the worker's hands when it paused is done
  int reads = 0;
  int mixed = 0;
  for (; reads < 10; ++reads) {
    out = Status({"--json"}, &code);
    const long long arrived = JsonSum(out, "readingsToday");
    const long long accounted =
        JsonSum(out, "depth") + JsonSum(out, "total") + JsonSum(out, "notStored");
    if (arrived != accounted) {
      ++mixed;
      ADD_FAILURE() << arrived << " arrived, " << accounted << " accounted for";
    }
  }
  EXPECT_EQ(mixed, 0) << "of " << reads;
}

TEST_F(HealthBusTest, NoServerOnTheBusIsItsOwnExitCode) {
  int code = -1;
  const std::string out = Status({"--status"}, &code);
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("no server answers"), std::string::npos) << out;
}

// Two options of a new user on one folder and picture: the workbook store's
// day file and the log store's. Whichever is set up second is refused with
// its status error, shows as failing, and stores nothing; the first stores
// every reading, once.
QByteArray SharedPictureSetup(bool excel_first) {
  const QByteArray excel = OptionSection("XL1", 5, "QVExcel", "LOG\\");
  const QByteArray log = OptionSection("LOG1", 3, "QVLog", "LOG\\");
  return excel_first ? SetupWith("XL1,LOG1", "QVExcel", excel + log)
                     : SetupWith("LOG1,XL1", "QVLog", log + excel);
}

void HealthBusTest::CheckTheSecondIsRefused(bool excel_first) {
  const std::string first = excel_first ? "QVExcel" : "QVLog";
  const std::string second = excel_first ? "QVLog" : "QVExcel";
  const std::string first_label = excel_first ? "EXCEL - LOG\\" : "LOGGER - LOG\\";
  const std::string second_label = excel_first ? "LOGGER - LOG\\" : "EXCEL - LOG\\";
  StartWith(SharedPictureSetup(excel_first), {});
  const std::string root = QFileInfo(dir_.path()).canonicalFilePath().toStdString();
  EXPECT_TRUE(ServerSaid("Error 680: Storage option \"" + second + "\" (" + second_label +
                         ") stores nothing: its data files would be the data files of storage "
                         "option \"" +
                         first + "\" (" + first_label + "), for example \"" + root + "/LOG/"))
      << ServerOutput();
  EXPECT_TRUE(ServerSaid(".log\"; no two storage options write one file")) << ServerOutput();

  std::multiset<std::string> sent;
  for (int i = 0; i < 10; ++i) {
    const std::string time = "01/02/2003 04:05:0" + std::to_string(i);
    Publish(QString::fromStdString(time + ",STN1.WL," + std::to_string(i)));
    sent.insert(time + "|" + std::to_string(i));
  }
  const std::string day = dir_.filePath("LOG/20030102.log").toStdString();
  std::multiset<std::string> stored;
  const auto read_stored = [&] {
    stored.clear();
    if (excel_first) {
      TSheetRows rows;
      std::string error;
      if (!ReadWithOpenpyxl(day, rows, error)) return false;
      for (const auto& [number, cells] : rows) {
        if (cells.size() == 2 && cells[0] != "DATE_TIME") stored.insert(cells[0] + "|" + cells[1]);
      }
    } else {
      QFile file(QString::fromStdString(day));
      if (!file.open(QIODevice::ReadOnly)) return false;
      for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 3)
          stored.insert(fields[0].toStdString() + "|" + fields[2].toStdString());
      }
    }
    return stored.size() >= sent.size();
  };
  EXPECT_TRUE(WaitUntil(read_stored, 20000)) << ServerOutput();
  EXPECT_EQ(stored, sent);
  const std::string not_stored = "Error 680: Storage option \"" + second +
                                 "\" stores nothing: its data files would be the data files of "
                                 "storage option \"" +
                                 first + "\": \"STN1.WL\" for 01/02/2003 04:05:0";
  EXPECT_TRUE(WaitUntil([&] { return ServerCount(not_stored) == 10; })) << ServerOutput();

  int code = -1;
  const std::string out = Status({"--status"}, &code);
  const size_t line = out.find(second + " ");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_NE(out.substr(line, out.find('\n', line) - line).find("failing"), std::string::npos)
      << out;
}

TEST_F(HealthBusTest, ExcelOptionFirstLogOptionSecondOnOnePicture) {
  CheckTheSecondIsRefused(true);
}

TEST_F(HealthBusTest, LogOptionFirstExcelOptionSecondOnOnePicture) {
  CheckTheSecondIsRefused(false);
}

}  // namespace
}  // namespace qv
