#include "app/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_runner.h"
#include "app/main_window.h"
#include "app/registration.h"
#include "app/single_instance.h"
#include "app/status_command.h"
#include "platform/bus/bus_connection.h"
#include "platform/bus/qt_family_bus.h"
#include "platform/db/platform_db_provider.h"
#include "platform/signals/unix_signal_bridge.h"
#include "platform/workbook/ooxml_workbook.h"
#include "platform/xml/pugi_xml_document_check.h"
#include "storage/builtin_stores.h"

namespace qv {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Say(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "qvruradodud: %s\n", text.c_str());
}

std::string ProgramFile(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.string();
}

int Register(const TCommandLine& command_line, const char* argv0) {
  const std::string data_home = XdgDataHome(Environment("XDG_DATA_HOME"), Environment("HOME"));
  std::vector<std::string> paths;
  std::string error;
  const bool ok = command_line.Action == TStartAction::kRegister
                      ? RegisterServer(data_home, ProgramFile(argv0), paths, error)
                      : UnregisterServer(data_home, paths, error);
  const char* verb = command_line.Action == TStartAction::kRegister ? "installed " : "removed ";
  for (const std::string& path : paths) Say(stdout, verb + path);
  if (!ok) Say(stderr, error);
  return ok ? 0 : 1;
}

// The second start: the running instance restores its window.
int HandOver(QDBusConnection connection) {
  QString error;
  if (!RestoreRunningInstance(connection, error)) {
    Say(stderr, "another instance runs but does not answer: " + error.toStdString());
    return 1;
  }
  return 0;
}

// Shows the view and runs the event loop until the view shuts down.
template <typename View>
int RunView(View& view, QDBusConnection connection) {
  TInstanceControl instance;
  instance.Publish(connection);
  QObject::connect(&instance, &TInstanceControl::RestoreRequested, &instance,
                   [&view] { view.RestoreMainWindow(); });
  if (!view.Shell().Automation().Publish(connection)) {
    Say(stderr, "the automation object cannot be published");
  }
  if (!view.Shell().Dde().Publish(connection)) {
    Say(stderr, "the DDE service cannot be published");
  }
  if (!view.Shell().HealthObject().Publish(connection)) {
    Say(stderr, "the health snapshot cannot be published");
  }
  view.StartUp();
  // A shutdown ordered during start-up has already run.
  const int code = view.Shell().IsShutDown() ? 0 : QCoreApplication::exec();
  return code;
}

int RunServer(const TCommandLine& command_line, bool headless) {
  QString error;
  QDBusConnection connection = OpenFamilyBus(QString::fromStdString(command_line.Bus), error);
  if (!connection.isConnected()) {
    Say(stderr, "the bus cannot be reached: " + error.toStdString());
    return 1;
  }
  switch (ClaimInstance(connection, error)) {
    case TInstanceClaim::kOtherRuns:
      return HandOver(connection);
    case TInstanceClaim::kFailed:
      Say(stderr, "cannot own the bus name: " + error.toStdString());
      return 1;
    case TInstanceClaim::kFirst:
      break;
  }
  // The store classes beyond the log files, and the databases they open.
  InstallPlatformDbProvider();
  InstallXmlDocumentCheck();
  InstallPlatformWorkbooks();
  RegisterBuiltinStores();
  TShellOptions options;
  options.DetailLevel = command_line.DetailLevel;
  options.StatusLogFile = command_line.StatusLogFile;
  options.StopDrainTime = std::chrono::seconds(command_line.StopDrainSeconds);
  options.JournalOn = command_line.Journal;
  options.JournalFolder = command_line.JournalFolder;
  options.JournalSizeBound = static_cast<uint64_t>(command_line.JournalSizeMB) << 20;
  options.StaleSeconds = command_line.StaleSeconds;
  options.HttpAddress = command_line.HttpAddress;
  options.HttpPort = command_line.HttpPort;
  TQtFamilyBus bus(connection);
  TUnixSignalBridge termination({SIGTERM, SIGINT});
  int code = 0;
  if (headless) {
    THeadlessRunner runner(bus, options);
    runner.SetPrintReadings(command_line.PrintReadings);
    QObject::connect(&termination, &TUnixSignalBridge::Arrived, &runner, &THeadlessRunner::Stop);
    code = RunView(runner, connection);
  } else {
    TfrmRuraDodudMain window(bus, options);
    QObject::connect(&termination, &TUnixSignalBridge::Arrived, &window,
                     &TfrmRuraDodudMain::CloseWithoutConfirmation);
    code = RunView(window, connection);
  }
  ReleaseInstance(connection);
  return code;
}

}  // namespace

int RunQVRuraDodud(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  TCommandLine command_line;
  std::string error;
  if (!ParseCommandLine(args, command_line, error)) {
    Say(stderr, error);
    std::fputs(UsageText().c_str(), stderr);
    return 2;
  }
  switch (command_line.Action) {
    case TStartAction::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case TStartAction::kRegister:
    case TStartAction::kUnregister:
      return Register(command_line, argv[0]);
    case TStartAction::kStatus: {
      QCoreApplication application(argc, argv);
      return RunStatusCommand(command_line);
    }
    case TStartAction::kRun:
      break;
  }
  const bool headless = command_line.Headless ||
                        !DisplayAvailable(Environment("DISPLAY"), Environment("WAYLAND_DISPLAY"),
                                          Environment("QT_QPA_PLATFORM"));
  std::unique_ptr<QCoreApplication> application;
  if (headless) {
    application = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    application = std::make_unique<QApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("qvruradodud");
  QCoreApplication::setApplicationVersion(QV_PRODUCT_VERSION);
  return RunServer(command_line, headless);
}

}  // namespace qv
