// Spreadsheet workbooks as the file stores see them: open an existing
// workbook or make a new one, append rows of text cells to a worksheet and
// save the whole file atomically. platform/workbook implements it over
// Office Open XML (libzip and pugixml); the stores include no library header.
//
// Cell texts are the system's 8-bit texts (Latin-1); the implementation
// writes them as Unicode. Every operation reports failure by its result and
// an error text, and never throws.
#ifndef QV_STORAGE_FILES_WORKBOOK_H_
#define QV_STORAGE_FILES_WORKBOOK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "env/env.h"

namespace qv {

// The largest row number and cell text a workbook holds.
inline constexpr int64_t kWorkbookMaxRows = 1048576;
inline constexpr size_t kWorkbookMaxCellChars = 32767;
inline constexpr size_t kWorkbookMaxColumns = 16384;

// One workbook in memory. Not thread-safe: its owner serializes the calls.
class IWorkbook {
 public:
  virtual ~IWorkbook() = default;

  // Number of worksheets (at least 1).
  virtual int SheetCount() const = 0;
  // Row number of the last row of worksheet `sheet` (0 = the first) that
  // holds a cell; 1 for an empty sheet, so the first row appended is 2.
  virtual int64_t LastRow(int sheet) const = 0;
  // Writes `cells` as text cells into the row below LastRow of `sheet`,
  // column A onwards. Refused, with nothing changed, past the last row or
  // column, or with a cell longer than kWorkbookMaxCellChars characters.
  virtual bool AppendRow(int sheet, const std::vector<std::string>& cells, std::string& error) = 0;
  // Adds an empty worksheet named `name` after the last one.
  virtual bool AddSheet(const std::string& name, std::string& error) = 0;
  // Renames worksheet `sheet`. Names are 1 to 31 characters without
  // []:*?/\ and unique ignoring case.
  virtual bool RenameSheet(int sheet, const std::string& name, std::string& error) = 0;
  // Writes the whole workbook to `path` with `env->WriteFileAtomic`: the
  // file holds either its old or its new content, never a part.
  virtual bool Save(TEnv* env, const std::string& path, std::string& error) = 0;
  // Drops every change since the last Open, Create or successful Save.
  virtual bool Revert(std::string& error) = 0;
};

// Makes workbooks. Implementations are stateless and may be shared.
class IWorkbookProvider {
 public:
  virtual ~IWorkbookProvider() = default;

  // Reads the workbook at `path` (any producer's); null, with `error` set,
  // when the file cannot be read or is not a workbook. The file itself is
  // never changed.
  virtual std::unique_ptr<IWorkbook> Open(TEnv* env, const std::string& path,
                                          std::string& error) = 0;
  // A new workbook of one empty worksheet "Sheet1", not yet saved.
  virtual std::unique_ptr<IWorkbook> Create() = 0;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_WORKBOOK_H_
