// The date and time templates of the scanner and formatter, built from the
// locale's date and time separators. Dates are always month/day/year.
#ifndef QV_TEXT_DATE_TEMPLATES_H_
#define QV_TEXT_DATE_TEMPLATES_H_

#include <string>

namespace qv {

struct TDateTemplates {
  char date_separator = '/';
  char time_separator = ':';
  std::string scan_time;        // %w:%w:%w
  std::string scan_date;        // %w/%w/%w
  std::string scan_date_time;   // scan date, one blank, scan time
  std::string print_time;       // %02w:%02w:%02w
  std::string print_date;       // %02w/%02w/%04w
  std::string print_date_time;  // print date, one blank, print time
};

// The templates in force; built with "/" and ":" until changed.
const TDateTemplates& CurrentDateTemplates();

// Rebuilds the templates from the given separators. Call once at start-up,
// before any other thread scans or formats.
void SetDateTimeSeparators(char date_separator, char time_separator);

}  // namespace qv

#endif  // QV_TEXT_DATE_TEMPLATES_H_
