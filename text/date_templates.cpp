#include "text/date_templates.h"

namespace qv {
namespace {

TDateTemplates Build(char d, char t) {
  TDateTemplates tt;
  tt.date_separator = d;
  tt.time_separator = t;
  tt.scan_time = std::string("%w") + t + "%w" + t + "%w";
  tt.scan_date = std::string("%w") + d + "%w" + d + "%w";
  tt.scan_date_time = tt.scan_date + " " + tt.scan_time;
  tt.print_time = std::string("%02w") + t + "%02w" + t + "%02w";
  tt.print_date = std::string("%02w") + d + "%02w" + d + "%04w";
  tt.print_date_time = tt.print_date + " " + tt.print_time;
  return tt;
}

TDateTemplates& Templates() {
  static TDateTemplates templates = Build('/', ':');
  return templates;
}

}  // namespace

const TDateTemplates& CurrentDateTemplates() { return Templates(); }

void SetDateTimeSeparators(char date_separator, char time_separator) {
  Templates() = Build(date_separator, time_separator);
}

}  // namespace qv
