/*
 * Supplies the parts of a minimal spreadsheet package: one workbook with one empty sheet named
 * Sheet1 and one default style. NewWorkbookParts pairs each part's path in the package with its
 * XML, every one prefixed by the same XML declaration; EmptyWorksheetXml gives the sheet's XML
 * without that declaration. The parts refer to each other by path and relationship id, so a
 * renamed or added part needs matching entries in the content types and relationship parts.
 */
#include "platform/workbook/new_workbook.h"

namespace qv {
namespace {

constexpr const char* kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Every part needs a content type: the Default entries cover relationship parts and other XML by
// extension, the Override entries give the workbook, sheet and styles their own types by exact
// path.
constexpr const char* kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

// The package's root relationship points to xl/workbook.xml, the part a reader starts from.
constexpr const char* kPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"xl/workbook.xml\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\"/>"
    "</Relationships>";

// r:id="rId1" names the relationship in xl/_rels/workbook.xml.rels whose target is the sheet.
constexpr const char* kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// Targets are relative to xl/, the workbook's folder; rId2 links the styles part.
constexpr const char* kWorkbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>"
    "<Relationship Id=\"rId2\" Target=\"styles.xml\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\"/>"
    "</Relationships>";

// An empty sheetData with dimension A1 makes a sheet with no cells.
constexpr const char* kWorksheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<dimension ref=\"A1\"/><sheetData/></worksheet>";

// Each count attribute equals the number of entries that follow it; cellXfs entry 0 uses font,
// fill and border 0 and is the style of a cell that names none.
constexpr const char* kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
    "xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

std::string WithDeclaration(const char* body) { return std::string(kDeclaration) + body; }

}  // namespace

std::vector<TZipPart> NewWorkbookParts() {
  return {
      {"[Content_Types].xml", WithDeclaration(kContentTypes)},
      {"_rels/.rels", WithDeclaration(kPackageRelationships)},
      {"xl/workbook.xml", WithDeclaration(kWorkbook)},
      {"xl/_rels/workbook.xml.rels", WithDeclaration(kWorkbookRelationships)},
      {"xl/worksheets/sheet1.xml", WithDeclaration(kWorksheet)},
      {"xl/styles.xml", WithDeclaration(kStyles)},
  };
}

// The same sheet XML as in NewWorkbookParts, but without the declaration.
const char* EmptyWorksheetXml() { return kWorksheet; }

}  // namespace qv
