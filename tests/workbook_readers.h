// Independent readers of workbooks for the suites: openpyxl (through
// workbook_reader.py) and LibreOffice headless. Both also make workbooks
// that the stores then append to.
#ifndef QV_TESTS_WORKBOOK_READERS_H_
#define QV_TESTS_WORKBOOK_READERS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Row number -> its cells from column A on, as UTF-8 ("" for a gap).
using TSheetRows = std::map<int64_t, std::vector<std::string>>;

// The rows with a value of worksheet `sheet` (0 = the first) as openpyxl
// reads them, "_xHHHH_" escapes decoded. False, with `error`, when
// openpyxl cannot read the file.
bool ReadWithOpenpyxl(const std::string& path, TSheetRows& rows, std::string& error, int sheet = 0);
// The worksheet names as openpyxl reads them.
bool SheetNamesWithOpenpyxl(const std::string& path, std::vector<std::string>& names,
                            std::string& error);
// A new workbook made by openpyxl: first sheet "Made" with `rows` (cells
// separated by "|") from row 1, and a sheet "Second" with "kept" in B2.
bool MakeWithOpenpyxl(const std::string& path, const std::vector<std::string>& rows,
                      std::string& error);

// The first worksheet as LibreOffice exports it to CSV (UTF-8), one entry
// per line from row 1, trailing empty cells dropped.
bool ReadWithLibreOffice(const std::string& path, std::vector<std::vector<std::string>>& rows,
                         std::string& error);
// Converts the CSV file `csv_path` into the workbook `xlsx_path` with
// LibreOffice.
bool ConvertCsvWithLibreOffice(const std::string& csv_path, const std::string& xlsx_path,
                               std::string& error);

// An 8-bit text (Latin-1) as UTF-8.
std::string Latin1ToUtf8(std::string_view text);

}  // namespace qv

#endif  // QV_TESTS_WORKBOOK_READERS_H_
