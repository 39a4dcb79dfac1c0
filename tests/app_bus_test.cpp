// The qvruradodud program against the stand-ins on a private bus, driven and
// watched by clients no one here wrote: gdbus call, gdbus monitor and
// dbus-send. Every test runs in a bus of its own (dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "app/automation_object.h"
#include "app/single_instance.h"
#include "platform/env/posix_env.h"
#include "tests/bus_test_support.h"
#include "tests/server_fixture.h"

namespace qv {
namespace {

constexpr const char* kName = kOwnBusName.data();
constexpr char kPath[] = "/net/quvanet/QVRuraDodud";
const std::string kOwnId(kOwnSourceId);

// A decoder in use, readings into daily log files under LOG\.
constexpr char kSetupFile[] = R"(
[General]
DecoderInUse = 1
RtuInUse = 0
[Decoder]
AppName = QVDecode
[DataServer]
OptionList = LOG1
PrimaryName = QVLog
[StorageOption LOG1]
OptionNumber = 1
Enabled = TRUE
StoreType = 3
DatabaseName = QVLog
LogFolder = LOG\
FileNamePicture = yyyymmdd.log
TimedSensors = *
RealtimeSensors = *
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
[Sensor STN1:TA]
Enable = TRUE
)";

// gdbus call on the system's automation object.
std::string Call(const QString& method, const QStringList& args = {}, int* code = nullptr) {
  QStringList all = {
      "call",          "--session",
      "--dest",        kName,
      "--object-path", kPath,
      "--method",      method.contains('.') ? method : QString(kName) + "." + method};
  return RunProgram("gdbus", all + args, code);
}

// gdbus monitor on the system's name, collecting what it prints.
class TMonitor {
 public:
  TMonitor() {
    process_.start("gdbus", {"monitor", "--session", "--dest", kName});
    EXPECT_TRUE(Saw("Monitoring signals"));
  }
  ~TMonitor() {
    process_.kill();
    process_.waitForFinished();
  }
  bool Saw(const std::string& text, int ms = 10000) {
    return WaitUntil(
        [&] {
          output_ += process_.readAllStandardOutput().toStdString();
          return output_.find(text) != std::string::npos;
        },
        ms);
  }
  const std::string& Output() const { return output_; }

 private:
  QProcess process_;
  std::string output_;
};

class ServerTest : public TServerTest {
 protected:
  void SetUp() override {
    TServerTest::SetUp();
    if (HasFatalFailure()) return;
    StartWith(kSetupFile, {});
  }

  // Every daily log file the log store wrote, one after the other.
  std::string StoredLines() const {
    std::string text;
    for (const QFileInfo& file : QDir(dir_.filePath("LOG")).entryInfoList({"*.log"}, QDir::Files)) {
      QFile log(file.filePath());
      if (log.open(QIODevice::ReadOnly)) text += log.readAll().toStdString();
    }
    return text;
  }
  bool Stored(const std::string& line) const {
    return WaitUntil([&] { return StoredLines().find(line) != std::string::npos; });
  }
};

TEST_F(ServerTest, StoresAPublishedReading) {
  EXPECT_TRUE(ServerSaid("Connected to QV Decode COM interface"));
  Publish("$GOESTIMED", "01/02/2003 04:05:06,STN1.WL,12.5");
  EXPECT_TRUE(Stored("01/02/2003 04:05:06,STN1.WL,12.5")) << ServerOutput();
}

TEST_F(ServerTest, AnswersTheAutomationMembers) {
  const std::string alive = Call("IsAlive");
  EXPECT_TRUE(QRegularExpression(R"(^\('\d{4}/\d\d/\d\d \d\d:\d\d:\d\d',\)\n$)")
                  .match(QString::fromStdString(alive))
                  .hasMatch())
      << alive;
  // dbus-send reads the same answer.
  const std::string by_dbus_send =
      RunProgram("dbus-send", {"--session", "--print-reply", QString("--dest=") + kName, kPath,
                               QString(kName) + ".IsAlive"});
  EXPECT_NE(by_dbus_send.find("string \""), std::string::npos) << by_dbus_send;

  EXPECT_EQ(Call("org.freedesktop.DBus.Properties.Set", {kName, "STATUS", "<'set by gdbus'>"}),
            "()\n");
  EXPECT_EQ(Call("org.freedesktop.DBus.Properties.Get", {kName, "STATUS"}),
            "(<'set by gdbus'>,)\n");
  Call("org.freedesktop.DBus.Properties.Set", {kName, "ERROR", "<'Error 1: by a client'>"});
  EXPECT_EQ(Call("org.freedesktop.DBus.Properties.Get", {kName, "ERROR"}),
            "(<'Error 1: by a client'>,)\n");
  Call("org.freedesktop.DBus.Properties.Set", {kName, "PauseData", "<'x'>"});
  EXPECT_EQ(Call("org.freedesktop.DBus.Properties.Get", {kName, "PauseData"}), "(<''>,)\n");
  int code = -1;
  EXPECT_EQ(Call("DBStatus", {}, &code), "()\n");
  EXPECT_EQ(code, 0);
  // An unknown member is the caller's error, and the server goes on.
  Call("NoSuchMember", {}, &code);
  EXPECT_NE(code, 0);
  EXPECT_EQ(server_.state(), QProcess::Running);
}

TEST_F(ServerTest, RelaysItemChangesAndShutdownNoticesToListeners) {
  TMonitor monitor;
  Call("SetItemChange", {"{CLIENT-A}", "DATA.$STATUS", "level 3.5"});
  EXPECT_TRUE(
      monitor.Saw("net.quvanet.QVRuraDodud.OnItemChange ('{CLIENT-A}', "
                  "'DATA.$STATUS', 'level 3.5')"))
      << monitor.Output();
  Call("AppShutdown", {"any id"});
  EXPECT_TRUE(monitor.Saw(std::string("net.quvanet.QVRuraDodud.OnAppShutdown ('") + kOwnId + "',)"))
      << monitor.Output();
  // The notice ends nothing here.
  EXPECT_EQ(server_.state(), QProcess::Running);
}

TEST_F(ServerTest, PausedStorageKeepsReadingsQueuedUntilResumed) {
  Call("PauseRuraDodud", {"true"});
  Publish("$GOESTIMED", "01/02/2003 04:05:06,STN1.WL,4.5");
  ASSERT_TRUE(WaitUntil([&] { return ServerSaid("Adding data to buffer  STN1 - WL: 4.5"); }));
  WaitUntil([] { return false; }, 2500);
  EXPECT_EQ(StoredLines().find("STN1.WL,4.5"), std::string::npos);
  Call("PauseRuraDodud", {"false"});
  EXPECT_TRUE(Stored("01/02/2003 04:05:06,STN1.WL,4.5"));
}

TEST_F(ServerTest, ImportsALogFile) {
  QFile log(dir_.filePath("site1.LOG"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.write(
      "Date,Readings\n"
      "01/02/2003 04:05:06,STN1.WL:2,HIGH\n"
      "no date here,STN1.WL,99\n"
      "01/02/2003 06:00:00,STN1.WL,1.25,STN1.TA,7\n");
  log.close();
  EXPECT_EQ(Call("ImportFile", {dir_.filePath("site1.LOG"), "true", "false"}), "()\n");
  EXPECT_TRUE(Stored("01/02/2003 06:00:00,STN1.TA,7")) << ServerOutput();
  EXPECT_TRUE(ServerSaid("$REALTIME - 01/02/2003 04:05:06,STN1.WL:2,HIGH"));
  const std::string stored = StoredLines();
  EXPECT_NE(stored.find("01/02/2003 06:00:00,STN1.WL,1.25"), std::string::npos);
  EXPECT_EQ(stored.find("99"), std::string::npos);
  EXPECT_EQ(stored.find("Date"), std::string::npos);
  Call("ImportFile", {dir_.filePath("gone.LOG"), "false", "false"});
  EXPECT_TRUE(WaitUntil([&] {
    return ServerSaid("Error 101: Unable to read file " + dir_.filePath("gone.LOG").toStdString());
  }));
}

TEST_F(ServerTest, ResetAllParamsRefreshesAgain) {
  EXPECT_EQ(ServerCount("Retrieving setup parameters from QV Setup.."), 1);
  EXPECT_EQ(Call("ResetAllParams"), "()\n");
  EXPECT_TRUE(WaitUntil([&] { return ServerCount("Data storage thread started.") == 2; }))
      << ServerOutput();
  EXPECT_EQ(ServerCount("Retrieving setup parameters from QV Setup.."), 2);
}

TEST_F(ServerTest, ASecondStartHandsOverAndEnds) {
  const QString owner = Owner(kName);
  int code = -1;
  const std::string out = RunProgram(QV_SERVER_PROGRAM, {"--headless"}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(Owner(kName), owner);
  EXPECT_EQ(server_.state(), QProcess::Running);
  EXPECT_EQ(ServerCount("Data storage thread started."), 1);
}

TEST_F(ServerTest, SetupShutdownEndsTheServerInOrder) {
  TMonitor monitor;
  RunProgram(StandInPath(Program(TFamilyApp::kSetup)), {"--shutdown"});
  int code = -1;
  ASSERT_TRUE(ServerEnds(&code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(monitor.Saw(std::string("OnAppShutdown ('") + kOwnId + "',)"));
  EXPECT_TRUE(ServerSaid("Shutdown command received"));
  EXPECT_TRUE(ServerSaid("Data storage thread stopped."));
  EXPECT_FALSE(Owned(kName));
}

TEST_F(ServerTest, TerminationSignalEndsTheServerInOrder) {
  TMonitor monitor;
  Publish("$GOESTIMED", "01/02/2003 04:05:06,STN1.WL,8.5");
  ASSERT_TRUE(Stored("STN1.WL,8.5"));
  server_.terminate();
  int code = -1;
  ASSERT_TRUE(ServerEnds(&code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(monitor.Saw(std::string("OnAppShutdown ('") + kOwnId + "',)"));
  EXPECT_TRUE(ServerSaid("Data storage thread stopped."));
}

// A termination signal while the refresh waits for the setup application
// to finish loading (as a service manager's stop in the first seconds): the
// refresh is abandoned, no worker starts behind the shutdown, and the
// program ends.
TEST_F(ServerTest, TerminationDuringARefreshEndsTheServer) {
  server_.terminate();
  ASSERT_TRUE(server_.waitForFinished(20000));
  setup_.terminate();
  ASSERT_TRUE(setup_.waitForFinished(5000));
  ASSERT_TRUE(WaitUntil([] { return !Owned(FamilyBusName(TFamilyApp::kSetup)); }));
  Start(setup_, StandInPath(Program(TFamilyApp::kSetup)),
        {"--file", dir_.filePath("qvsetup.ini"), "--load-delay", "4000"},
        FamilyBusName(TFamilyApp::kSetup));
  StartServer({"--headless", "--detail", "high"});
  ASSERT_TRUE(WaitUntil([&] { return ServerSaid("Retrieving setup parameters from QV Setup.."); }))
      << ServerOutput();
  WaitUntil([] { return false; }, 500);
  server_.terminate();
  int code = -1;
  ASSERT_TRUE(ServerEnds(&code)) << "the server hangs after a stop during its refresh";
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(ServerSaid("Data storage thread started.")) << ServerOutput();
}

TEST_F(ServerTest, StatusLogFileOfTheCommandLine) {
  server_.terminate();
  server_.waitForFinished(20000);
  const QString log = dir_.filePath("status.log");
  StartServer({"--headless", "--detail", "low", "--status-log", log});
  ASSERT_TRUE(WaitUntil([&] { return ServerSaid("Connected to database"); })) << ServerOutput();
  Call("SetItemChange", {"a", "b", "c"});
  server_.terminate();
  int code = -1;
  ASSERT_TRUE(ServerEnds(&code));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  // Low detail: the Med-level refresh line is not produced at all.
  EXPECT_EQ(text.find("Retrieving setup parameters"), std::string::npos) << text;
  EXPECT_EQ(text, ServerOutput());
}

// The same program with its window (on the offscreen platform): the status
// goes to the window and to the status log file; a termination signal
// closes the window without the exit question.
TEST_F(ServerTest, RunsWithItsWindowToo) {
  server_.terminate();
  ASSERT_TRUE(server_.waitForFinished(20000));
  const QString log = dir_.filePath("window-status.log");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  StartServer({"--detail", "high", "--status-log", log}, environment);
  auto log_text = [&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  };
  ASSERT_TRUE(WaitUntil([&] {
    return log_text().find("Data storage thread started.") != std::string::npos;
  })) << log_text();
  Publish("$GOESTIMED", "01/02/2003 04:05:06,STN1.WL,6.5");
  EXPECT_TRUE(Stored("01/02/2003 04:05:06,STN1.WL,6.5"));
  EXPECT_TRUE(ServerOutput().empty());
  TMonitor monitor;
  server_.terminate();
  int code = -1;
  ASSERT_TRUE(ServerEnds(&code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(monitor.Saw(std::string("OnAppShutdown ('") + kOwnId + "',)"));
  EXPECT_NE(log_text().find("Data storage thread stopped."), std::string::npos);
}

// The heartbeat, sent by an automation object in this process.
class TQuietHost : public IAutomationHost {
 public:
  void SetStoragePaused(bool) override {}
  void ImportFile(const TImportRequest&) override {}
  void RefreshParameters() override {}
  void AddStatusLine(std::string_view text, TMessageLevel) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

TEST(AutomationObjectTest, HeartBeatReachesListeners) {
  EnsureQtApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  QString error;
  ASSERT_EQ(ClaimInstance(bus, error), TInstanceClaim::kFirst) << error.toStdString();
  TQuietHost host;
  TQVRuraDodudCOM automation(host, nullptr, *PosixEnv());
  ASSERT_TRUE(automation.Publish(bus));
  TMonitor monitor;
  automation.BroadcastHeartBeat();
  EXPECT_TRUE(monitor.Saw(std::string("net.quvanet.QVRuraDodud.OnHeartBeat ('") + kOwnId + "', '"));
  const QRegularExpression stamp(R"(OnHeartBeat \('[^']*', '\d{4}/\d\d/\d\d \d\d:\d\d:\d\d'\))");
  EXPECT_TRUE(stamp.match(QString::fromStdString(monitor.Output())).hasMatch()) << monitor.Output();
  // A second claim on the same bus finds the name taken.
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
  EXPECT_EQ(ClaimInstance(other, error), TInstanceClaim::kOtherRuns);
  QDBusConnection::disconnectFromBus("other");
  automation.Unpublish();
  ReleaseInstance(bus);
  EXPECT_TRUE(host.Lines.empty());
}

// A second start, on the bus of a running instance, asks it to restore its
// window and ends.
TEST(SingleInstanceTest, ASecondStartAsksTheFirstToRestore) {
  EnsureQtApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  QString error;
  ASSERT_EQ(ClaimInstance(bus, error), TInstanceClaim::kFirst) << error.toStdString();
  TInstanceControl instance;
  ASSERT_TRUE(instance.Publish(bus));
  int restores = 0;
  QObject::connect(&instance, &TInstanceControl::RestoreRequested, [&] { ++restores; });
  QProcess second;
  second.start(QV_SERVER_PROGRAM, {"--headless"});
  ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_EQ(restores, 1);
  ReleaseInstance(bus);
}

TEST(ProgramRegistrationTest, RegisterServerWritesTheUsersFiles) {
  EnsureQtApplication();
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", home.path());
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QV_SERVER_PROGRAM, {"/REGSERVER"});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
  const QString service = home.filePath("dbus-1/services/net.quvanet.QVRuraDodud.service");
  QFile file(service);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Exec=" QV_SERVER_PROGRAM));
  EXPECT_TRUE(QFile::exists(home.filePath("applications/net.quvanet.QVRuraDodud.desktop")));
  program.start(QV_SERVER_PROGRAM, {"--unregister"});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(service));
}

}  // namespace
}  // namespace qv
