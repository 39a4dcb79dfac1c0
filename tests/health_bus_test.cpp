// The health of a running qvruradodud (headless, on a private bus, with the
// stand-ins) read as an operator's monitoring script would: with
// `qvruradodud --status` and `--json`, and with gdbus through the DDE
// service. Stations go stale and come back; a failing option shows.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "tests/bus_test_support.h"
#include "tests/workbook_readers.h"

namespace qv {
namespace {

// The section of storage option `key`: store type `type`, named `name`,
// daily files of the default picture under `folder`.
QByteArray OptionSection(const char* key, int type, const char* name, const char* folder) {
  return QByteArray("[StorageOption ") + key +
         "]\nEnabled = TRUE\nStoreType = " + QByteArray::number(type) + "\nDatabaseName = " + name +
         "\nLogFolder = " + folder +
         "\nFileNamePicture = yyyymmdd.log\nTimedSensors = *\nRealtimeSensors = *\n";
}

// A decoder in use, the storage options `sections` listed as
// `option_list` with `primary` the primary one, and the sensor STN1.WL.
QByteArray SetupWith(const char* option_list, const char* primary, const QByteArray& sections) {
  return QByteArray(R"(
[General]
DecoderInUse = 1
RtuInUse = 0
[Decoder]
AppName = QVDecode
[DataServer]
OptionList = )") +
         option_list + "\nPrimaryName = " + primary + "\n" + sections + R"(
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
)";
}

// Readings into daily log files under `log_folder`.
QByteArray SetupFile(const char* log_folder) {
  return SetupWith("LOG1", "QVLog", OptionSection("LOG1", 3, "QVLog", log_folder));
}

std::string RunProgram(const QString& program, const QStringList& args, int* code,
                       int timeout_ms = 30000) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(timeout_ms);
  *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput().toStdString() +
         process.readAllStandardError().toStdString();
}

class HealthBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a private session bus";
    ASSERT_TRUE(dir_.isValid());
  }

  void TearDown() override {
    for (QProcess* process : {&server_, &decoder_, &setup_}) {
      process->terminate();
      process->waitForFinished(20000);
    }
  }

  // The stand-ins and the server, with the log folder and the server's
  // extra switches.
  void StartAll(const char* log_folder, const QStringList& server_args,
                const std::string& ready = "Data storage thread started.") {
    StartWith(SetupFile(log_folder), server_args, ready);
  }
  // The same with a setup file of the test's own.
  void StartWith(const QByteArray& setup_text, const QStringList& server_args,
                 const std::string& ready = "Data storage thread started.") {
    QFile setup(dir_.filePath("qvsetup.ini"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(setup_text);
    setup.close();
    Start(setup_, StandInPath("qvsetup"), {"--file", dir_.filePath("qvsetup.ini")},
          "net.quvanet.QVSetup");
    Start(decoder_, StandInPath("qvdecode"), {"--stay"}, "net.quvanet.QVDecode");
    server_.setWorkingDirectory(dir_.path());
    server_.setStandardOutputFile(dir_.filePath("server.out"));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QV_SERVER_PROGRAM, QStringList{"--headless", "--detail", "high"} + server_args);
    ASSERT_TRUE(WaitUntil([&] { return ServerSaid(ready); }, 20000)) << ServerOutput();
  }

  void Start(QProcess& process, const QString& program, const QStringList& args,
             const QString& name) {
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    ASSERT_TRUE(WaitUntil([&] {
      return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
    })) << program.toStdString();
  }

  int ServerCount(const std::string& text) const {
    const std::string out = ServerOutput();
    int count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
  }
  // An Excel option and a log option on LOG\ and the default picture, the
  // one set up first the primary; both orders (`CheckTheSecondIsRefused`).
  void CheckTheSecondIsRefused(bool excel_first);
  std::string ServerOutput() const {
    QFile out(dir_.filePath("server.out"));
    if (!out.open(QIODevice::ReadOnly)) return std::string();
    return out.readAll().toStdString();
  }
  bool ServerSaid(const std::string& text) const {
    return ServerOutput().find(text) != std::string::npos;
  }
  void Publish(const QString& text) {
    int code = 0;
    RunProgram("gdbus",
               {"call", "--session", "--dest", "net.quvanet.QVDecode", "--object-path",
                "/net/quvanet/QVDecode", "--method", "net.quvanet.Acquisition.Control.Publish",
                "$GOESTIMED", text},
               &code);
  }
  std::string Status(const QStringList& args, int* code) {
    return RunProgram(QV_SERVER_PROGRAM, args, code);
  }
  // The DATA item through the DDE service, as gdbus prints the answer.
  std::string DdeRequest(const QString& item) {
    int code = 0;
    return RunProgram("gdbus",
                      {"call", "--session", "--dest", "net.quvanet.QVRuraDodud", "--object-path",
                       "/net/quvanet/QVRuraDodud/DDE", "--method",
                       "net.quvanet.QVRuraDodud.DDE.Request", "DATA", item, "1"},
                      &code);
  }

  QTemporaryDir dir_;
  QProcess setup_, decoder_, server_;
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
        // The items are read one by one: wait for a reading of them all
        // after the failure.
        return out.find("failing") != std::string::npos &&
               out.find("QVRuraDodud health: FAILING") != std::string::npos;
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

TEST_F(HealthBusTest, NoServerOnTheBusIsItsOwnExitCode) {
  int code = -1;
  const std::string out = Status({"--status"}, &code);
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("no server answers"), std::string::npos) << out;
}

}  // namespace
}  // namespace qv
