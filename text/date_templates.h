// The date and time templates of the scanner and formatter, built from the
// locale's date and time separators. Dates are always month/day/year.
#ifndef QV_TEXT_DATE_TEMPLATES_H_
#define QV_TEXT_DATE_TEMPLATES_H_

#include <string>

namespace qv {

struct TDateTemplates {
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ScanTime;       // %w:%w:%w
  std::string ScanDate;       // %w/%w/%w
  std::string ScanDateTime;   // scan date, one blank, scan time
  std::string PrintTime;      // %02w:%02w:%02w
  std::string PrintDate;      // %02w/%02w/%04w
  std::string PrintDateTime;  // print date, one blank, print time
};

// The templates in force; built with "/" and ":" until changed.
const TDateTemplates& CurrentDateTemplates();

// Rebuilds the templates from the given separators. Call once at start-up,
// before any other thread scans or formats.
void SetDateTimeSeparators(char date_separator, char time_separator);

}  // namespace qv

#endif  // QV_TEXT_DATE_TEMPLATES_H_
