/*
 * Keeps one process-wide set of scan and print templates, built from "/" and ":" on first use and
 * rebuilt whole by SetDateTimeSeparators; readers get a reference to that same object.
 */
#include "text/date_templates.h"

namespace qv {
namespace {

TDateTemplates Build(char d, char t) {
  TDateTemplates tt;
  tt.DateSeparator = d;
  tt.TimeSeparator = t;
  tt.ScanTime = std::string("%w") + t + "%w" + t + "%w";
  tt.ScanDate = std::string("%w") + d + "%w" + d + "%w";
  tt.ScanDateTime = tt.ScanDate + " " + tt.ScanTime;
  tt.PrintTime = std::string("%02w") + t + "%02w" + t + "%02w";
  tt.PrintDate = std::string("%02w") + d + "%02w" + d + "%04w";
  tt.PrintDateTime = tt.PrintDate + " " + tt.PrintTime;
  return tt;
}

TDateTemplates& Templates() {
  static TDateTemplates templates = Build('/', ':');
  return templates;
}

}  // namespace

const TDateTemplates& CurrentDateTemplates() { return Templates(); }

void SetDateTimeSeparators(char date_separator, char time_separator) {
  // Assigns over the static object, so references already returned by CurrentDateTemplates see the
  // new strings.
  Templates() = Build(date_separator, time_separator);
}

}  // namespace qv
