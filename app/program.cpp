/*
 * Parses the command line and runs one start action: usage, desktop registration, the status
 * command, or the server. The server reaches the family bus and either claims the single-instance
 * name or asks the running instance to restore its window. It then registers the built-in stores,
 * fills the shell options and runs the headless runner or the main window under the Qt event loop,
 * releasing the name afterwards. SIGTERM and SIGINT stop the runner or close the window without
 * confirmation.
 */
#include "app/program.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_runner.h"
#include "app/main_window.h"
#include "app/platform_services.h"
#include "app/registration.h"
#include "app/single_instance.h"
#include "app/status_command.h"
#include "platform/bus/bus_connection.h"
#include "platform/bus/qt_family_bus.h"
#include "platform/signals/unix_signal_bridge.h"
#include "storage/builtin_stores.h"

namespace qv {
namespace {

// An unset variable reads as an empty string, which the callers take as absent.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Say(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "qvruradodud: %s\n", text.c_str());
}

// When the process was made (its exec), on the steady clock: the kernel's
// start time of the process against the time since boot. Now when either
// cannot be read.
std::chrono::steady_clock::time_point ProcessStart() {
  const auto now = std::chrono::steady_clock::now();
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (name) state ...": the start time is field 22, the 20th after the
  // name (the state is the 1st).
  const size_t close = text.rfind(')');
  timespec boot{};
  // The process name may hold spaces or ')', so fields are split only after its last ')'; a
  // missing ')' or an unreadable boot clock falls back to now.
  if (close == std::string::npos || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return now;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Discards the 19 fields from the state on, leaving the start time as the next read.
  for (int i = 0; i < 19 && fields >> field; ++i) {
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return now;
  // The start time counts clock ticks since boot; dividing by ticks per second gives seconds, e.g.
  // 250000 ticks at 100 per second is 2500 s.
  const double started = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double since_boot = static_cast<double>(boot.tv_sec) + boot.tv_nsec / 1e9;
  const double age = since_boot > started ? since_boot - started : 0;
  // E.g. 2600 s since boot and a start at 2500 s give an age of 100 s, so the result is now minus
  // 100 s; a negative age is clamped to 0.
  return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(age));
}

std::string ProgramFile(const char* argv0) {
  std::error_code ec;
  // The link gives the running file; when it cannot be read, argv0 is made absolute against the
  // working folder, and a failure there yields an empty path.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.string();
}

// Every path written or removed is printed, also when a later step fails; the exit code is 0 or 1.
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
  // A shell object that cannot be published is reported on stderr and the start goes on without
  // it.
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
  if (!view.Shell().CacheObject().Publish(connection)) {
    Say(stderr, "the cache interface cannot be published");
  }
  if (!view.Shell().HealthObject().Publish(connection)) {
    Say(stderr, "the health snapshot cannot be published");
  }
  view.StartUp();
  // A shutdown ordered during start-up has already run.
  const int code = view.Shell().IsShutDown() ? 0 : QCoreApplication::exec();
  return code;
}

// Returns 1 when the bus cannot be reached or the name cannot be claimed; a second start returns
// HandOver's result instead of running.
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
  // The store classes beyond the log files, and the environment and
  // providers every store works through.
  RegisterBuiltinStores();
  // Services() hands out pointers into platform, which lives until RunServer returns and so
  // outlasts the view.
  TPlatformServices platform;
  TShellOptions options;
  options.Services = platform.Services();
  options.DetailLevel = command_line.DetailLevel;
  options.StatusLogFile = command_line.StatusLogFile;
  options.StopDrainTime = std::chrono::seconds(command_line.StopDrainSeconds);
  options.JournalOn = command_line.Journal;
  options.JournalFolder = command_line.JournalFolder;
  // Megabytes to bytes by a shift of 20 in 64 bits: 4096 MB gives 4294967296, beyond a 32-bit
  // value.
  options.JournalSizeBound = static_cast<uint64_t>(command_line.JournalSizeMB) << 20;
  options.StaleSeconds = command_line.StaleSeconds;
  options.StartedAt = ProcessStart();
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

// A command line that does not parse gives 2 with the usage on stderr; otherwise the chosen
// action's code is returned.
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
      // The core application lives only while the status command runs.
      QCoreApplication application(argc, argv);
      return RunStatusCommand(command_line);
    }
    case TStartAction::kRun:
      break;
  }
  // The display check decides the application class, which must exist before the window or runner
  // is built.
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
