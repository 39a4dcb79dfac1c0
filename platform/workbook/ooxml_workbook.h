// TOoxmlWorkbook: an Office Open XML workbook (.xlsx) held in memory. The
// archive read or last saved is kept as it is; a save writes a complete
// new archive in which only the parts that changed (the worksheets written
// to, and the workbook parts when sheets were added or renamed) are new and
// every other part of any producer is copied unchanged.
#ifndef QV_PLATFORM_WORKBOOK_OOXML_WORKBOOK_H_
#define QV_PLATFORM_WORKBOOK_OOXML_WORKBOOK_H_

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/workbook/zip_archive.h"
#include "storage/files/workbook.h"

namespace qv {

class TOoxmlWorkbook : public IWorkbook {
 public:
  // Reads the workbook in `archive`; false, with `error`, when the bytes
  // are not a zip archive or it has no readable worksheet.
  bool Load(std::string archive, std::string& error);

  int SheetCount() const override { return static_cast<int>(sheets_.size()); }
  int64_t LastRow(int sheet) const override;
  bool AppendRow(int sheet, const std::vector<std::string>& cells, std::string& error) override;
  bool AddSheet(const std::string& name, std::string& error) override;
  bool RenameSheet(int sheet, const std::string& name, std::string& error) override;
  bool Save(TEnv* env, const std::string& path, std::string& error) override;
  bool Revert(std::string& error) override;

  // The archive as last loaded or saved (tests, the benchmark).
  const std::string& Archive() const { return archive_; }

 private:
  struct TSheet {
    pugi::xml_node Entry;  // its <sheet> in the workbook part
    std::string Part;
    std::unique_ptr<pugi::xml_document> Doc;
    pugi::xml_node Data;       // <sheetData>
    pugi::xml_node Dimension;  // <dimension>, when the sheet has one
    std::string Prefix;        // namespace prefix of its elements ("x:" or "")
    int64_t LastRow = 1;
    bool Changed = false;
  };

  bool LoadPackage(const TZipReader& reader, std::string& error);
  bool LoadSheets(const TZipReader& reader, std::string& error);
  static bool LoadSheet(const TZipReader& reader, TSheet& sheet, std::string& error);
  pugi::xml_node RowAt(TSheet& sheet, int64_t row);
  static void ExtendDimension(TSheet& sheet, int64_t row, size_t columns);
  bool CheckSheetName(const std::string& name, int except, std::string& error) const;
  std::string NewSheetPart() const;
  std::string NewRelationshipId() const;
  std::vector<TZipPart> ChangedParts() const;

  std::string archive_;
  pugi::xml_document content_types_;
  pugi::xml_document workbook_;
  pugi::xml_document workbook_rels_;
  std::string workbook_part_;
  std::string workbook_rels_part_;
  bool workbook_changed_ = false;
  std::vector<TSheet> sheets_;
};

// Opens and creates TOoxmlWorkbooks.
class TOoxmlWorkbookProvider : public IWorkbookProvider {
 public:
  std::unique_ptr<IWorkbook> Open(TEnv* env, const std::string& path, std::string& error) override;
  std::unique_ptr<IWorkbook> Create() override;
};

}  // namespace qv

#endif  // QV_PLATFORM_WORKBOOK_OOXML_WORKBOOK_H_
