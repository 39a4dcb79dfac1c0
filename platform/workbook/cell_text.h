// Cell texts of Office Open XML worksheets: the system's 8-bit texts
// (Latin-1) as the UTF-8 text of an inline string, with the characters XML
// cannot carry written as "_xHHHH_", the way spreadsheet programs do.
#ifndef QV_PLATFORM_WORKBOOK_CELL_TEXT_H_
#define QV_PLATFORM_WORKBOOK_CELL_TEXT_H_

#include <string>
#include <string_view>

namespace qv {

// `text` (Latin-1) as UTF-8 for a cell: control characters other than tab
// and line feed become "_xHHHH_" (carriage return too, which XML readers
// would turn into a line feed), and an "_" that would start such an escape
// by itself becomes "_x005F_". Markup characters are left to the XML writer.
std::string CellXmlText(std::string_view text);

// The column letters of 1-based column `column` ("A", "Z", "AA", ...).
std::string ColumnLetters(size_t column);

}  // namespace qv

#endif  // QV_PLATFORM_WORKBOOK_CELL_TEXT_H_
