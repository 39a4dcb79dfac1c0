// Fuzzes the workbook layer's open path with any file: it may not crash,
// hang or write anything while opening; a file it refuses gets a reason. A
// workbook it accepts takes a row, saves, and opens again one row longer.
//
// Input layout: byte 0 even: the rest is the first worksheet's XML inside
// an otherwise valid workbook; odd: the rest is the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/workbook/new_workbook.h"
#include "platform/workbook/ooxml_workbook.h"
#include "platform/workbook/zip_archive.h"

namespace {

// One file in memory; every other call fails.
class MemoryFile : public qv::TEnvWrapper {
 public:
  MemoryFile() : qv::TEnvWrapper(nullptr) {}
  bool ReadWholeFile(const std::string&, std::string& out) override {
    out = Content;
    return true;
  }
  bool WriteFileAtomic(const std::string&, std::string_view data) override {
    Content.assign(data);
    ++Writes;
    return true;
  }
  bool Exists(const std::string&) override { return true; }

  std::string Content;
  int Writes = 0;
};

std::string WorkbookWithSheet(std::string_view sheet) {
  std::vector<qv::TZipPart> parts = qv::NewWorkbookParts();
  for (qv::TZipPart& part : parts) {
    if (part.first == "xl/worksheets/sheet1.xml") part.second.assign(sheet);
  }
  std::string archive, error;
  if (!qv::RewriteZip({}, parts, archive, error)) std::abort();
  return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  MemoryFile file;
  file.Content = data[0] % 2 == 0 ? WorkbookWithSheet(rest) : std::string(rest);
  const std::string before = file.Content;
  qv::TOoxmlWorkbookProvider provider;
  std::string error;
  auto book = provider.Open(&file, "book.xlsx", error);
  if (file.Writes != 0 || file.Content != before) std::abort();
  if (!book) {
    if (error.empty()) std::abort();
    return 0;
  }
  const int64_t last = book->LastRow(0);
  if (last < 1 || last > qv::kWorkbookMaxRows) std::abort();
  const bool appended = book->AppendRow(0, {"fuzz", std::string(rest.substr(0, 40))}, error);
  if (!book->Save(&file, "book.xlsx", error)) std::abort();
  auto again = provider.Open(&file, "book.xlsx", error);
  if (!again || again->LastRow(0) != last + (appended ? 1 : 0)) std::abort();
  return 0;
}
