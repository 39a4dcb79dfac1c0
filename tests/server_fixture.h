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
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

#include "platform/bus/bus_names.h"
#include "tests/bus_test_support.h"
#include "text/family_programs.h"

namespace qv {

// The section of storage option `key`: store type `type`, named `name`,
// daily files of the default picture under `folder`.
inline QByteArray OptionSection(const char* key, int type, const char* name, const char* folder) {
  return QByteArray("[StorageOption ") + key +
         "]\nEnabled = TRUE\nStoreType = " + QByteArray::number(type) + "\nDatabaseName = " + name +
         "\nLogFolder = " + folder +
         "\nFileNamePicture = yyyymmdd.log\nTimedSensors = *\nRealtimeSensors = *\n";
}

// A decoder in use, the storage options `sections` listed as
// `option_list` with `primary` the primary one, and the sensor STN1.WL.
inline QByteArray SetupWith(const char* option_list, const char* primary,
                            const QByteArray& sections) {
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
inline QByteArray SetupFile(const char* log_folder) {
  return SetupWith("LOG1", "QVLog", OptionSection("LOG1", 3, "QVLog", log_folder));
}

// Runs a program to its end: its standard output, then its standard error;
// its exit code in `code` (-1 when it did not end normally).
inline std::string RunProgram(const QString& program, const QStringList& args, int* code = nullptr,
                              int timeout_ms = 30000) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(timeout_ms);
  if (code != nullptr) {
    *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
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
    StartWith(SetupFile(log_folder), server_args, ready, decoder_args);
  }
  // The same with a setup file of the test's own.
  void StartWith(const QByteArray& setup_text, const QStringList& server_args,
                 const std::string& ready = "Data storage thread started.",
                 const QStringList& decoder_args = {"--stay"}) {
    StartStandIns(setup_text, decoder_args);
    StartServer(QStringList{"--headless", "--detail", "high"} + server_args);
    ASSERT_TRUE(WaitUntil([&] { return ServerSaid(ready); }, 20000)) << ServerOutput();
  }
  // The setup stand-in with `setup_text` as its setup file, and the decoder
  // stand-in.
  void StartStandIns(const QByteArray& setup_text, const QStringList& decoder_args = {"--stay"}) {
    QFile setup(dir_.filePath("qvsetup.ini"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(setup_text);
    setup.close();
    Start(setup_, StandInPath(Program(TFamilyApp::kSetup)),
          {"--file", dir_.filePath("qvsetup.ini")}, FamilyBusName(TFamilyApp::kSetup));
    Start(decoder_, StandInPath(Program(TFamilyApp::kDecode)), decoder_args,
          FamilyBusName(TFamilyApp::kDecode));
  }
  // The server with exactly `args`, in the test's folder, its standard
  // output in server.out; does not wait.
  void StartServer(const QStringList& args, const QProcessEnvironment& environment =
                                                QProcessEnvironment::systemEnvironment()) {
    server_.setProcessEnvironment(environment);
    server_.setWorkingDirectory(dir_.path());
    server_.setStandardOutputFile(dir_.filePath("server.out"));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QV_SERVER_PROGRAM, args);
  }
  // True once the server ended (within 20 s); its exit code in `code`.
  bool ServerEnds(int* code) {
    const bool ended = WaitUntil([&] { return server_.state() == QProcess::NotRunning; }, 20000);
    *code = server_.exitStatus() == QProcess::NormalExit ? server_.exitCode() : -1;
    return ended;
  }
  static bool Owned(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
  }
  static QString Owner(const QString& name) {
    return QDBusConnection::sessionBus().interface()->serviceOwner(name).value();
  }

  // The program file name of a family program's stand-in ("qvdecode").
  static QString Program(TFamilyApp app) { return QString::fromStdString(FamilyProgramName(app)); }
  void StopServer() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    server_.waitForFinished(20000);
  }

  void Start(QProcess& process, const QString& program, const QStringList& args,
             const QString& name) {
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    ASSERT_TRUE(WaitUntil([&] { return Owned(name); })) << program.toStdString();
  }

  std::string ServerOutput() const {
    QFile out(dir_.filePath("server.out"));
    if (!out.open(QIODevice::ReadOnly)) return std::string();
    return out.readAll().toStdString();
  }
  bool ServerSaid(const std::string& text) const {
    return ServerOutput().find(text) != std::string::npos;
  }
  // How often the server's output holds `text`.
  int ServerCount(const std::string& text) const {
    const std::string out = ServerOutput();
    int count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
  }
  // Publishes `text` through the decoder stand-in, with `tag`.
  void Publish(const QString& tag, const QString& text) {
    const QString decoder = FamilyBusName(TFamilyApp::kDecode);
    RunProgram("gdbus",
               {"call", "--session", "--dest", decoder, "--object-path", BusObjectPath(decoder),
                "--method", "net.quvanet.Acquisition.Control.Publish", tag, text});
  }
  void Publish(const QString& text) { Publish("$GOESTIMED", text); }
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
