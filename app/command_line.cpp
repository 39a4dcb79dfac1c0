/*
 * Turns the argument list into a TCommandLine, one argument at a time. Every argument must be a
 * switch. SwitchName strips the switch's prefix and upper-cases it, ApplyFlag handles switches
 * without values, and ApplyValue handles those that take one, given either after "=" or as the
 * next argument. The first bad argument stops parsing with a message in `error`, and fields set by
 * earlier switches stay set. UsageText and DisplayAvailable are separate start-up helpers.
 */
#include "app/command_line.h"

#include "platform/http/http_endpoint.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// The switch's name without its leading "/", "-" or "--", upper-cased;
// empty when the argument is not a switch.
std::string SwitchName(const std::string& arg) {
  size_t skip = 0;
  // rfind at position 0 tests the prefix. "--" is tried before "-", so "--help" loses both dashes.
  if (arg.rfind("--", 0) == 0) {
    skip = 2;
  } else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
    skip = 1;
  }
  // A bare "/", "-" or "--", or a plain word, gives an empty name, which the caller reports as a
  // stray argument.
  if (skip == 0 || arg.size() == skip) return std::string();
  // Upper-casing makes matching ignore case. Any "=value" part is upper-cased too, which is why
  // the caller takes the value from the original argument.
  return UpperCase(std::string_view(arg).substr(skip));
}

bool DetailByWord(const std::string& word, int& level) {
  const std::string upper = UpperCase(word);
  // Accepts LOW, MED, MEDIUM or HIGH in any case; level is left untouched when this returns false.
  if (upper == "LOW") {
    level = kDetailLow;
  } else if (upper == "MED" || upper == "MEDIUM") {
    level = kDetailMed;
  } else if (upper == "HIGH") {
    level = kDetailHigh;
  } else {
    return false;
  }
  return true;
}

// A whole number from `low` to `high` written in plain digits (no sign, no
// blanks), as the numeric options take it.
bool WholeNumberByText(const std::string& text, int low, int high, int& number) {
  // At most 9 digits, so value * 10 cannot overflow int; 999999999 is the largest value it can
  // build.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The range is checked after the digits, so "3601" fails for 0..3600. number is left untouched
  // when this returns false.
  if (value < low || value > high) return false;
  number = value;
  return true;
}

// Applies a switch that takes no value; false when `name` is not one.
bool ApplyFlag(const std::string& name, TCommandLine& command_line) {
  // Later switches override earlier ones: "--help --status" ends with kStatus.
  if (name == "REGSERVER" || name == "REGISTER") {
    command_line.Action = TStartAction::kRegister;
  } else if (name == "UNREGSERVER" || name == "UNREGISTER") {
    command_line.Action = TStartAction::kUnregister;
  } else if (name == "HELP" || name == "H" || name == "?") {
    command_line.Action = TStartAction::kHelp;
  } else if (name == "HEADLESS") {
    command_line.Headless = true;
  } else if (name == "PRINT-READINGS") {
    command_line.PrintReadings = true;
  } else if (name == "NO-JOURNAL") {
    command_line.Journal = false;
  } else if (name == "STATUS") {
    command_line.Action = TStartAction::kStatus;
  } else if (name == "JSON") {
    command_line.Action = TStartAction::kStatus;
    command_line.Json = true;
  } else {
    return false;
  }
  return true;
}

// Applies a switch with its value; false and `error` when the value is wrong
// or `name` is not such a switch.
bool ApplyValue(const std::string& name, const std::string& value, TCommandLine& command_line,
                std::string& error) {
  if (name == "DETAIL") {
    if (DetailByWord(value, command_line.DetailLevel)) return true;
    error = "--detail needs low, med or high";
  } else if (name == "STATUS-LOG") {
    // The field is assigned before the check, so an empty value both empties it and fails.
    command_line.StatusLogFile = value;
    if (!value.empty()) return true;
    error = "--status-log needs a file name";
  } else if (name == "STOP-DRAIN") {
    if (WholeNumberByText(value, 0, 3600, command_line.StopDrainSeconds)) return true;
    error = "--stop-drain needs a number of seconds from 0 to 3600";
  } else if (name == "JOURNAL") {
    command_line.JournalFolder = value;
    if (!value.empty()) return true;
    error = "--journal needs a folder";
  } else if (name == "JOURNAL-SIZE") {
    if (WholeNumberByText(value, 1, 65536, command_line.JournalSizeMB)) return true;
    error = "--journal-size needs a number of megabytes from 1 to 65536";
  } else if (name == "STALE-AFTER") {
    if (WholeNumberByText(value, 0, 604800, command_line.StaleSeconds)) return true;
    error = "--stale-after needs a number of seconds from 0 to 604800";
  } else if (name == "HTTP") {
    if (ParseHttpListenAddress(value, command_line.HttpAddress, command_line.HttpPort)) return true;
    error =
        "--http needs [ADDRESS:]PORT: an IPv4 address or an IPv6 one in brackets, and a "
        "port from 1 to 65535";
  } else if (name == "BUS") {
    command_line.Bus = value;
    if (!value.empty()) return true;
    error = "--bus needs session, system or a bus address";
  } else {
    // Reached for any name that is neither a flag nor a valued switch, including a flag given with
    // "=", such as "--headless=yes".
    error = "unknown switch: --" + name;
  }
  return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& command_line,
                      std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = SwitchName(args[i]);
    if (name.empty()) {
      error = "unexpected argument: " + args[i];
      return false;
    }
    const size_t equals = name.find('=');
    // A name containing "=" is never tried as a flag. "--headless=yes" becomes HEADLESS with a
    // value, and ApplyValue refuses it as unknown.
    if (equals == std::string::npos && ApplyFlag(name, command_line)) continue;
    std::string value;
    if (equals != std::string::npos) {
      // The value comes from the original argument, so it keeps its case and any later "=":
      // "--status-log=a=b.log" gives "a=b.log".
      value = args[i].substr(args[i].find('=') + 1);
      name.resize(equals);
    } else if (i + 1 < args.size()) {
      // Without "=", the next argument is consumed as the value even when it looks like a switch:
      // "--status-log --headless" logs to a file named "--headless".
      value = args[++i];
    }
    // At the end of the list the value is empty, so "--detail" alone fails inside ApplyValue.
    if (!ApplyValue(name, value, command_line, error)) return false;
  }
  return true;
}

std::string UsageText() {
  return "Usage: qvruradodud [options]\n"
         "  --headless            run without a window; status lines go to standard output\n"
         "  --detail low|med|high status detail level (default med)\n"
         "  --print-readings      headless: print the line of every reading at every detail\n"
         "                        level (otherwise only at high; the status log file has them)\n"
         "  --status-log FILE     append the status lines to FILE\n"
         "  --stop-drain SECONDS  at a stop, store queued readings for at most this long\n"
         "                        (default 10)\n"
         "  --journal FOLDER      the intake journal's folder (default journal, under the\n"
         "                        working folder)\n"
         "  --journal-size MB     the journal's size bound (default 64)\n"
         "  --no-journal          do not journal the readings\n"
         "  --bus session|system|ADDRESS\n"
         "                        the bus shared with the family's programs (default session)\n"
         "  --http [ADDRESS:]PORT serve /metrics (Prometheus), /health and a status page\n"
         "                        over HTTP on ADDRESS (default 127.0.0.1), read-only\n"
         "  --stale-after SECONDS a station silent this long is stale (default: three\n"
         "                        times its usual interval, learnt from its readings)\n"
         "  --status              print the running server's health read over the bus;\n"
         "                        exit 1 when an option fails or a station is stale\n"
         "  --json                the same as JSON\n"
         "  /REGSERVER, --register     install the bus service file and the desktop entry\n"
         "  /UNREGSERVER, --unregister remove them\n"
         "  --help                this text\n";
}

bool DisplayAvailable(const std::string& display, const std::string& wayland_display,
                      const std::string& qt_platform) {
  // Any one non-empty value is enough; nothing checks that a display can actually be opened.
  return !display.empty() || !wayland_display.empty() || !qt_platform.empty();
}

}  // namespace qv
