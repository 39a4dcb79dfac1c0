// The parts of a new, minimal workbook that spreadsheet programs open:
// content types, package and workbook relationships, the workbook with one
// worksheet "Sheet1", that worksheet (empty) and the default styles.
#ifndef QV_PLATFORM_WORKBOOK_NEW_WORKBOOK_H_
#define QV_PLATFORM_WORKBOOK_NEW_WORKBOOK_H_

#include <vector>

#include "platform/workbook/zip_archive.h"

namespace qv {

// The parts, named as in the archive.
std::vector<TZipPart> NewWorkbookParts();
// The content of an empty worksheet part.
const char* EmptyWorksheetXml();

// Namespaces and types used when parts are added.
inline constexpr const char* kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kWorksheetRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* kWorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

}  // namespace qv

#endif  // QV_PLATFORM_WORKBOOK_NEW_WORKBOOK_H_
