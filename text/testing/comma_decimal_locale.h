// For tests of number conversions: switches the process's numeric locale to
// one whose decimal point is "," (German), as a Qt program running under such
// a LANG has it. The locale is built into a private folder with localedef.
#ifndef QV_TEXT_TESTING_COMMA_DECIMAL_LOCALE_H_
#define QV_TEXT_TESTING_COMMA_DECIMAL_LOCALE_H_

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace qv {

class TCommaDecimalLocale {
 public:
  // Builds (once per process) and selects the locale for LC_NUMERIC.
  TCommaDecimalLocale() {
    static const std::string folder = Build();
    if (folder.empty()) return;
    setenv("LOCPATH", folder.c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
              std::localeconv()->decimal_point[0] == ',';
  }
  // Back to the "C" numeric locale.
  ~TCommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }
  TCommaDecimalLocale(const TCommaDecimalLocale&) = delete;
  TCommaDecimalLocale& operator=(const TCommaDecimalLocale&) = delete;

  // False when the system cannot build the locale (no localedef or sources).
  bool Active() const { return active_; }

 private:
  static std::string Build() {
    static const std::string folder = "/tmp/qv-locale-" + std::to_string(getpid());
    const std::string command = "mkdir -p " + folder + " && localedef -i de_DE -f UTF-8 -c " +
                                folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    std::atexit([] { [[maybe_unused]] int rc = std::system(("rm -rf " + folder).c_str()); });
    return std::system(command.c_str()) == 0 ? folder : std::string();
  }

  bool active_ = false;
};

}  // namespace qv

#endif  // QV_TEXT_TESTING_COMMA_DECIMAL_LOCALE_H_
