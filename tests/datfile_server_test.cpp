// The qvruradodud program with a day data file option beside the qvdat
// tool, both as real processes on real files: the server holds every .DAT it
// has open, qvdat refuses such a file and the server goes on storing into
// it; once the server has stopped, qvdat changes the file. The setup
// stand-in and a decoder stand-in run on a private bus (dbus-run-session).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "tests/bus_test_support.h"
#include "text/time_value.h"

namespace qv {
namespace {

// A decoder in use; readings into the day data files STN1 of DATA\, whose
// file list also names a damaged file and holds an empty entry.
constexpr char kSetupFile[] = R"(
[General]
DayDataFolder = DATA\
DecoderInUse = 1
RtuInUse = 0
[Decoder]
AppName = QVDecode
[DataServer]
OptionList = DAT1
PrimaryName = QVDat
[StorageOption DAT1]
OptionNumber = 1
Enabled = TRUE
StoreType = 1
DatabaseName = QVDat
FileStoreName = DATA\
AuxText1 = BAD,,STN1
TimedSensors = *
RealtimeSensors = *
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
)";

constexpr char kDefinition[] = "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2";
constexpr char kHeld[] = "the file is held by a running server";

// Runs a program to its end: its standard output and error, `code` its
// exit code (-1 when it did not end normally).
std::string RunProgram(const QString& program, const QStringList& args, int& code) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  process.waitForFinished(30000);
  code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAll().toStdString();
}

class DatfileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a private session bus";
    ASSERT_TRUE(dir_.isValid());
    QFile setup(dir_.filePath("qvsetup.ini"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(kSetupFile);
    setup.close();
    ASSERT_TRUE(QDir(dir_.path()).mkdir("DATA"));
    QFile bad(Data("BAD.DAT"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a day data file");
    bad.close();
    int code = -1;
    const std::string built = Qvdat({"build", "STN1", kDefinition}, code);
    ASSERT_EQ(code, 0) << built;
    Start(setup_, "qvsetup", {"--file", dir_.filePath("qvsetup.ini")}, "net.quvanet.QVSetup");
    Start(decoder_, "qvdecode", {"--stay"}, "net.quvanet.QVDecode");
    server_.setWorkingDirectory(dir_.path());
    server_.setStandardOutputFile(dir_.filePath("server.out"));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QV_SERVER_PROGRAM, {"--headless", "--detail", "high"});
    ASSERT_TRUE(WaitUntil([&] { return ServerSaid("Data storage thread started."); }, 20000))
        << ServerOutput();
  }

  void TearDown() override {
    StopServer();
    for (QProcess* process : {&decoder_, &setup_}) {
      process->terminate();
      process->waitForFinished(5000);
    }
  }

  void Start(QProcess& process, const QString& program, const QStringList& args,
             const QString& name) {
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(StandInPath(program), args);
    ASSERT_TRUE(WaitUntil([&] {
      return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
    })) << program.toStdString();
  }
  void StopServer() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    server_.waitForFinished(20000);
  }

  QString Data(const QString& name) const { return dir_.filePath("DATA/" + name); }
  std::string Qvdat(const QStringList& args, int& code) {
    return RunProgram(QV_QVDAT_PROGRAM, QStringList{"--folder", dir_.filePath("DATA")} + args,
                      code);
  }
  // The file as the independent reader sees it (JSON).
  std::string Dump() {
    int code = -1;
    return RunProgram("python3", {QV_DATFILE_READER, "dump", Data("STN1.DAT")}, code);
  }
  std::string Bytes(const QString& name) const {
    QFile file(Data(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  std::string ServerOutput() const {
    QFile out(dir_.filePath("server.out"));
    return out.open(QIODevice::ReadOnly) ? out.readAll().toStdString() : std::string();
  }
  bool ServerSaid(const std::string& text) const {
    return ServerOutput().find(text) != std::string::npos;
  }
  // Publishes a reading of STN1.WL and waits until the server reports it
  // stored.
  bool Stored(const std::string& time, const std::string& value, const std::string& shown) {
    int code = -1;
    RunProgram("gdbus",
               {"call", "--session", "--dest", "net.quvanet.QVDecode", "--object-path",
                "/net/quvanet/QVDecode", "--method", "net.quvanet.Acquisition.Control.Publish",
                "$GOESTIMED", QString::fromStdString(time + ",STN1.WL," + value)},
               code);
    return WaitUntil(
        [&] {
          return ServerSaid("Inserted value: \"STN1.WL\" for " + time + " is \"" + shown + "\"");
        },
        20000);
  }

  QTemporaryDir dir_;
  QProcess setup_, decoder_, server_;
};

TEST_F(DatfileServerTest, QvdatLeavesAFileTheServerHoldsAndChangesItOnceTheServerStopped) {
  // The damaged file is named in the status log; the empty entry does not
  // keep STN1 from being opened.
  EXPECT_TRUE(ServerSaid("Error 604: Unable to read header from file DATA\\BAD.DAT"))
      << ServerOutput();
  ASSERT_TRUE(Stored("12/31/2003 00:15:00", "1.5", "1.50")) << ServerOutput();
  const std::string before = Bytes("STN1.DAT");
  const QStringList commands[] = {
      {"start", "STN1", "12/30/2003"},
      {"archive", "STN1", "12/31/2003 01:00:00"},
      {"recreate", "STN1", "\"STN1\",12/31/2003,00:00:00,00:05:00,NO,STN1.WL,2"},
      {"build", "STN1", kDefinition},
      {"show", "STN1"},
      {"read", "STN1", "12/31/2003 00:00:00,12/31/2003 01:00:00"},
  };
  for (const QStringList& command : commands) {
    int code = -1;
    const std::string said = Qvdat(command, code);
    EXPECT_EQ(code, 1) << command.join(' ').toStdString() << ": " << said;
    EXPECT_NE(said.find(kHeld), std::string::npos)
        << command.join(' ').toStdString() << ": " << said;
    EXPECT_EQ(Bytes("STN1.DAT"), before) << command.join(' ').toStdString();
  }
  EXPECT_FALSE(QFile::exists(Data("STN1.OLD")));
  EXPECT_FALSE(QFile::exists(Data("STN1.NEW")));
  // The server goes on storing into the file on disk.
  ASSERT_TRUE(Stored("12/31/2003 00:30:00", "2.5", "2.50")) << ServerOutput();
  std::string dump = Dump();
  EXPECT_NE(dump.find("\"records\": [[null], [1.5], [2.5]]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"start_day\": " + std::to_string(EncodeDayNumber(2003, 12, 31))),
            std::string::npos)
      << dump;

  StopServer();
  int code = -1;
  const std::string said = Qvdat({"start", "STN1", "12/30/2003"}, code);
  EXPECT_EQ(code, 0) << said;
  dump = Dump();
  EXPECT_NE(dump.find("\"start_day\": " + std::to_string(EncodeDayNumber(2003, 12, 30))),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("[null], [1.5], [2.5]]"), std::string::npos) << dump;
  const std::string archived = Qvdat({"archive", "STN1", "12/31/2003"}, code);
  EXPECT_EQ(code, 0) << archived;
  EXPECT_TRUE(QFile::exists(Data("STN1.OLD")));
}

}  // namespace
}  // namespace qv
