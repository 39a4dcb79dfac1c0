// qvsetup: stand-in of the family's setup application. Owns
// net.quvanet.QVSetup and serves the records and single values of a setup
// file; a second invocation with a command flag talks to the running one.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "platform/bus/bus_connection.h"
#include "platform/bus/bus_names.h"
#include "platform/bus/bus_values.h"
#include "platform/signals/unix_signal_bridge.h"
#include "setup_adaptor.h"
#include "setup_control_adaptor.h"
#include "setup_control_proxy.h"
#include "text/family_programs.h"
#include "tools/bus_watch.h"
#include "tools/setup_service.h"

namespace {

using qv::FamilyBusName;
using qv::TFamilyApp;

void Print(FILE* stream, const QString& text) {
  std::fprintf(stream, "qvsetup: %s\n", text.toLocal8Bit().constData());
}

// The setup file: --file, else $QVSETUP_FILE, else qvsetup.ini in the
// current folder when it exists; empty for the defaults.
QString SetupFilePath(const QCommandLineParser& args, bool& required) {
  required = true;
  if (args.isSet("file")) return args.value("file");
  QString from_environment = qEnvironmentVariable("QVSETUP_FILE");
  if (!from_environment.isEmpty()) return from_environment;
  required = false;
  return QFileInfo::exists("qvsetup.ini") ? QStringLiteral("qvsetup.ini") : QString();
}

int RunServer(QDBusConnection bus, const QCommandLineParser& args) {
  const QString name = FamilyBusName(TFamilyApp::kSetup);
  if (qv::NameOwned(bus, name)) {
    Print(stderr, QStringLiteral("%1 is owned already: another setup application runs; this one "
                                 "ends")
                      .arg(name));
    return 1;
  }
  bool required = false;
  QString path = SetupFilePath(args, required);
  auto* service =
      new qv::TSetupService(path, args.value("load-delay").toInt(), QCoreApplication::instance());
  QString error = service->LoadFile();
  if (!error.isEmpty()) {
    Print(stderr, error);
    return 1;
  }
  if (path.isEmpty()) Print(stderr, "no setup file; serving the defaults");
  new TSetupAdaptor(service);
  new TSetupControlAdaptor(service);
  if (!bus.registerObject(qv::BusObjectPath(name), service) || !bus.registerService(name)) {
    Print(stderr,
          QStringLiteral("cannot own %1 (is another setup application running?)").arg(name));
    return 1;
  }
  QObject::connect(service, &qv::TSetupService::QuitRequested, QCoreApplication::instance(),
                   &QCoreApplication::quit, Qt::QueuedConnection);
  auto* signals_bridge =
      new qv::TUnixSignalBridge({SIGINT, SIGTERM, SIGHUP}, QCoreApplication::instance());
  QObject::connect(signals_bridge, &qv::TUnixSignalBridge::Arrived, service,
                   [service](int signal_number) {
                     if (signal_number == SIGHUP) {
                       QString reload_error = service->Reload();
                       if (!reload_error.isEmpty()) Print(stderr, reload_error);
                     } else {
                       QCoreApplication::quit();
                     }
                   });
  qv::WatchBusConnection(bus, [] { QCoreApplication::quit(); });
  return QCoreApplication::exec();
}

// Waits for a call's reply; false (and the message printed) on an error.
bool Done(QDBusPendingCall call) {
  call.waitForFinished();
  if (call.isError()) Print(stderr, call.error().message());
  return !call.isError();
}

// Sends one command to the running stand-in; false when it failed.
bool Command(TSetupControlProxy& control, const QCommandLineParser& args) {
  const QString source = args.isSet("source")
                             ? args.value("source")
                             : qv::ToBusText(qv::FamilyAppIdentity(TFamilyApp::kSetup).InterfaceId);
  if (args.isSet("reload") || args.isSet("refresh")) {
    QDBusReply<QString> reply = control.Reload();
    if (!reply.isValid() || !reply.value().isEmpty()) {
      Print(stderr, reply.isValid() ? reply.value() : reply.error().message());
      return false;
    }
  }
  for (const QString& setting : args.values("set")) {
    qsizetype equals = setting.indexOf('=');
    if (equals < 0) {
      Print(stderr, "--set takes KEY=VALUE");
      return false;
    }
    if (!Done(control.SetValue(setting.left(equals), setting.mid(equals + 1)))) return false;
  }
  int event = args.isSet("refresh") ? 1 : args.isSet("shutdown") ? 3 : args.value("event").toInt();
  if (event != 0 &&
      !Done(control.RaiseEvent(event, source, args.value("type"), args.value("text")))) {
    return false;
  }
  if (args.isSet("shutdown") || args.isSet("quit")) return Done(control.Quit());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("qvsetup");
  QCommandLineParser args;
  args.setApplicationDescription(
      "Stand-in of the Quvanet setup application: owns net.quvanet.QVSetup and serves the\n"
      "records and values of a setup file (docs/setup-file.md). With a command option it\n"
      "sends that command to the running stand-in instead.");
  args.addHelpOption();
  args.addOptions({
      {"bus", "Bus to use: session (default), system or an address.", "bus", "session"},
      {"file", "Setup file (default: $QVSETUP_FILE, else ./qvsetup.ini if present).", "path"},
      {"load-delay", "Answer SetupLoad with LOADING for this long after start.", "ms", "0"},
      {"reload", "Command: read the setup file again."},
      {"refresh", "Command: read the setup file again and raise Refresh (dispatch ID 1)."},
      {"shutdown", "Command: raise Shutdown (dispatch ID 3), then end the stand-in."},
      {"event", "Command: raise the event of this dispatch ID (1 to 5).", "id"},
      {"source", "Source ID the event carries (default: the setup application's).", "id"},
      {"type", "Data type tag of a Data event (5).", "tag"},
      {"text", "Reading text of a Data event (5).", "text"},
      {"set", "Command: set a single value, KEY=VALUE (repeatable).", "key=value"},
      {"quit", "Command: end the running stand-in."},
  });
  args.process(app);

  QString error;
  QDBusConnection bus = qv::OpenFamilyBus(args.value("bus"), error);
  if (!bus.isConnected()) {
    Print(stderr, error);
    return 1;
  }
  const bool command = args.isSet("reload") || args.isSet("refresh") || args.isSet("shutdown") ||
                       args.isSet("event") || args.isSet("set") || args.isSet("quit");
  if (!command) return RunServer(bus, args);
  const QString name = FamilyBusName(TFamilyApp::kSetup);
  TSetupControlProxy control(name, qv::BusObjectPath(name), bus);
  return Command(control, args) ? 0 : 1;
}
