// The program's command line: the Windows-style registration switches and
// the operator's start-up choices.
#ifndef QV_APP_COMMAND_LINE_H_
#define QV_APP_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "text/status_sink.h"

namespace qv {

// What a start of the program does.
enum class TStartAction {
  kRun,         // the server, with its window or headless
  kRegister,    // /REGSERVER, --register: install the bus service and desktop entry
  kUnregister,  // /UNREGSERVER, --unregister: remove them
  kHelp,        // --help: print the usage
  kStatus,      // --status, --json: print the running server's health
};

struct TCommandLine {
  TStartAction Action = TStartAction::kRun;
  // --headless: no window (also chosen when no display is available).
  bool Headless = false;
  // --detail low|med|high: the status detail level at start.
  int DetailLevel = kDetailMed;
  // --status-log FILE: log the status lines to FILE from the start.
  std::string StatusLogFile;
  // --bus session|system|ADDRESS: the bus the family shares.
  std::string Bus;
  // --stop-drain SECONDS: how long a stop goes on storing queued readings
  // (0 to 3600; default 10).
  int StopDrainSeconds = 10;
  // --no-journal: readings are not journalled; --journal FOLDER: the intake
  // journal's folder (default "journal" under the working folder);
  // --journal-size MB: its size bound (1 to 65536; default 64).
  bool Journal = true;
  std::string JournalFolder = "journal";
  int JournalSizeMB = 64;
  // --http [ADDRESS:]PORT: the HTTP endpoint (metrics, status page,
  // health) on ADDRESS (127.0.0.1 when not given); HttpPort 0: none.
  std::string HttpAddress = "127.0.0.1";
  uint16_t HttpPort = 0;
  // --print-readings: headless, the lines about single readings go to
  // standard output at every detail level (otherwise only at High).
  bool PrintReadings = false;
  // --json: the status as JSON (implies --status).
  bool Json = false;
  // --stale-after SECONDS: silence after which a station is stale (0 to
  // 604800; 0, the default, learns three times its usual interval).
  int StaleSeconds = 0;
};

// Reads the arguments after the program name. Switches are matched ignoring
// case; "/X", "-X" and "--X" are the same switch. False and `error` for an
// unknown switch, a missing or wrong value, or a stray argument.
bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& command_line,
                      std::string& error);

// The usage text printed by --help and after a command-line error.
std::string UsageText();

// True when a window can be shown: a display or Wayland socket is named, or
// a Qt platform plug-in is chosen explicitly. The three values are those of
// DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (empty when unset).
bool DisplayAvailable(const std::string& display, const std::string& wayland_display,
                      const std::string& qt_platform);

}  // namespace qv

#endif  // QV_APP_COMMAND_LINE_H_
