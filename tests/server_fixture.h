// The qvruradodud program run as an operator runs it: headless, on the
// test's private bus, with the setup stand-in and a decoder stand-in, its
// standard output in a file; readings are published through the decoder.
#ifndef QV_TESTS_SERVER_FIXTURE_H_
#define QV_TESTS_SERVER_FIXTURE_H_

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "tests/bus_test_support.h"

namespace qv {

// A decoder in use; readings into daily log files under `LogFolder`.
inline QByteArray SetupFile(const char* log_folder) {
  return QByteArray(R"(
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
LogFolder = )") +
         log_folder + R"(
FileNamePicture = yyyymmdd.log
TimedSensors = *
RealtimeSensors = *
[Values]
SetupLoad = OK
[Station STN1]
Enabled = YES
[Sensor STN1:WL]
Enable = TRUE
)";
}

inline std::string RunProgram(const QString& program, const QStringList& args, int* code,
                              int timeout_ms = 30000) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(timeout_ms);
  *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput().toStdString() +
         process.readAllStandardError().toStdString();
}

class TServerTest : public ::testing::Test {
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
                const std::string& ready = "Data storage thread started.",
                const QStringList& decoder_args = {"--stay"}) {
    QFile setup(dir_.filePath("qvsetup.ini"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(SetupFile(log_folder));
    setup.close();
    Start(setup_, StandInPath("qvsetup"), {"--file", dir_.filePath("qvsetup.ini")},
          "net.quvanet.QVSetup");
    Start(decoder_, StandInPath("qvdecode"), decoder_args, "net.quvanet.QVDecode");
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

}  // namespace qv

#endif  // QV_TESTS_SERVER_FIXTURE_H_
