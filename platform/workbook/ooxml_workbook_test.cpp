/*
 * Exercises TOoxmlWorkbook end to end through TOoxmlWorkbookProvider. Each test builds an archive
 * in memory from NewWorkbookParts with RewriteZip and writes it into a temporary folder for this
 * process using the POSIX environment. The test then opens, edits and saves the workbook, reads
 * parts back out of the saved archive with TZipReader, and compares their exact XML text. SetUp
 * empties the folder before each test and TearDown removes it. Reopening a saved file checks that
 * it loads again with the expected rows.
 */
#include "platform/workbook/ooxml_workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/env/posix_env.h"
#include "platform/workbook/new_workbook.h"
#include "platform/workbook/zip_archive.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const char* kSheetStart =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

// A workbook archive whose first worksheet part is `sheet`, with `extra`
// parts beside the usual ones.
std::string ArchiveWith(const std::string& sheet, std::vector<TZipPart> extra = {}) {
  // The part named "xl/worksheets/sheet1.xml" gets `sheet` as its content and the extra parts go
  // at the end. A zip failure is recorded without stopping the test.
  std::vector<TZipPart> parts = NewWorkbookParts();
  for (TZipPart& part : parts) {
    if (part.first == "xl/worksheets/sheet1.xml") part.second = sheet;
  }
  parts.insert(parts.end(), extra.begin(), extra.end());
  std::string archive, error;
  EXPECT_TRUE(RewriteZip({}, parts, archive, error)) << error;
  return archive;
}

// Failures are recorded as non-fatal, and the returned text is then empty.
std::string PartOf(const std::string& archive, const std::string& name) {
  TZipReader reader;
  std::string error, text;
  EXPECT_TRUE(reader.Open(archive, error)) << error;
  EXPECT_TRUE(reader.Read(name, text, error)) << error;
  return text;
}

class OoxmlWorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent runs apart; removing the folder first drops
    // leftovers.
    folder_ = fs::temp_directory_path() / ("qv_ooxml_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const char* name) const { return (folder_ / name).string(); }
  void WriteFile(const std::string& path, const std::string& bytes) {
    // ASSERT inside a void helper ends only the helper, not the calling test.
    ASSERT_TRUE(PosixEnv()->WriteFileAtomic(path, bytes));
  }
  std::string ReadFile(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(PosixEnv()->ReadWholeFile(path, bytes));
    return bytes;
  }
  std::unique_ptr<IWorkbook> OpenBook(const std::string& path) {
    std::string error;
    auto book = provider_.Open(PosixEnv(), path, error);
    EXPECT_TRUE(book) << error;
    return book;
  }

  fs::path folder_;
  TOoxmlWorkbookProvider provider_;
};

// A new workbook reports LastRow 1, so rows land at 2 and 3; the saved sheet holds inline cell B3
// and a dimension grown to A1:B3.
TEST_F(OoxmlWorkbookTest, NewWorkbookTakesRowsFromRowTwoAndReopens) {
  auto book = provider_.Create();
  ASSERT_TRUE(book);
  EXPECT_EQ(book->SheetCount(), 1);
  EXPECT_EQ(book->LastRow(0), 1);
  std::string error;
  ASSERT_TRUE(book->AppendRow(0, {"DATE_TIME", "STN1.WL"}, error)) << error;
  ASSERT_TRUE(book->AppendRow(0, {"01/02/2003 04:05:06", "12.5"}, error)) << error;
  EXPECT_EQ(book->LastRow(0), 3);
  const std::string path = Path("book.xlsx");
  ASSERT_TRUE(book->Save(PosixEnv(), path, error)) << error;

  auto again = OpenBook(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->LastRow(0), 3);
  const std::string sheet = PartOf(ReadFile(path), "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"B3\" t=\"inlineStr\"><is><t>12.5</t></is></c>"), std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("<dimension ref=\"A1:B3\"/>"), std::string::npos) << sheet;
}

TEST_F(OoxmlWorkbookTest, PartsOfOtherProducersStayAsTheyWere) {
  // The custom part, blanks included, must come back byte for byte, and the styles must match a
  // fresh archive's, because only the sheet part changed.
  const std::string custom = "<custom keep=\"exactly\">  spaced  </custom>";
  const std::string path = Path("other.xlsx");
  WriteFile(path, ArchiveWith(std::string(kSheetStart) + "<sheetData/></worksheet>",
                              {{"docProps/custom.xml", custom}}));
  auto book = OpenBook(path);
  ASSERT_TRUE(book);
  std::string error;
  ASSERT_TRUE(book->AppendRow(0, {"A"}, error));
  ASSERT_TRUE(book->Save(PosixEnv(), path, error)) << error;
  const std::string archive = ReadFile(path);
  EXPECT_EQ(PartOf(archive, "docProps/custom.xml"), custom);
  EXPECT_EQ(PartOf(archive, "xl/styles.xml"), PartOf(ArchiveWith("<worksheet/>"), "xl/styles.xml"));
}

TEST_F(OoxmlWorkbookTest, LastRowIsTheLastRowWithACell) {
  // Cases: empty data gives 1. A row 7 with a cell gives 7. Row 5 with a cell and empty row 9 give
  // 5, and row 6 goes before 9. Two unnumbered rows count as 1 and 2. A lone empty row 3 gives 1,
  // and row 2 is prepended before it.
  const struct {
    std::string data;
    int64_t last_row;
    std::string new_row_before;  // the row element the appended row precedes
  } cases[] = {
      {"<sheetData/>", 1, ""},
      {"<sheetData><row r=\"7\"><c r=\"A7\"><v>1</v></c></row></sheetData>", 7, ""},
      {"<sheetData><row r=\"5\"><c r=\"A5\"/></row><row r=\"9\" ht=\"20\"/></sheetData>", 5,
       "<row r=\"9\""},
      {"<sheetData><row><c><v>1</v></c></row><row><c><v>2</v></c></row></sheetData>", 2, ""},
      {"<sheetData><row r=\"3\"/></sheetData>", 1, "<row r=\"3\""},
  };
  for (const auto& c : cases) {
    const std::string path = Path("rows.xlsx");
    WriteFile(path, ArchiveWith(kSheetStart + c.data + "</worksheet>"));
    auto book = OpenBook(path);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->LastRow(0), c.last_row) << c.data;
    std::string error;
    ASSERT_TRUE(book->AppendRow(0, {"x"}, error));
    ASSERT_TRUE(book->Save(PosixEnv(), path, error)) << error;
    const std::string sheet = PartOf(ReadFile(path), "xl/worksheets/sheet1.xml");
    const std::string made = "<row r=\"" + std::to_string(c.last_row + 1) + "\"><c r=\"A" +
                             std::to_string(c.last_row + 1) + "\"";
    const size_t at = sheet.find(made);
    ASSERT_NE(at, std::string::npos) << sheet;
    if (!c.new_row_before.empty()) {
      // The existing row must appear after the new one in the saved text.
      EXPECT_GT(sheet.find(c.new_row_before), at) << sheet;
    }
    // Reopening confirms that the appended row is counted.
    EXPECT_EQ(OpenBook(path)->LastRow(0), c.last_row + 1);
  }
}

// With an x:-prefixed sheet, the appended row, cell, is and t elements all carry "x:".
TEST_F(OoxmlWorkbookTest, PrefixedElementsGetTheSamePrefix) {
  const std::string path = Path("prefixed.xlsx");
  WriteFile(path, ArchiveWith("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/"
                              "spreadsheetml/2006/main\"><x:sheetData/></x:worksheet>"));
  auto book = OpenBook(path);
  ASSERT_TRUE(book);
  std::string error;
  ASSERT_TRUE(book->AppendRow(0, {"x"}, error));
  ASSERT_TRUE(book->Save(PosixEnv(), path, error));
  EXPECT_NE(PartOf(ReadFile(path), "xl/worksheets/sheet1.xml")
                .find("<x:row r=\"2\"><x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>x</x:t>"),
            std::string::npos);
}

TEST_F(OoxmlWorkbookTest, WhatIsNotAWorkbookIsRefusedAndLeftAlone) {
  // The third part is replaced by a workbook whose <sheets> is empty.
  std::vector<TZipPart> no_sheets = NewWorkbookParts();
  no_sheets[2].second = "<workbook xmlns=\"x\"><sheets/></workbook>";
  std::string no_sheets_archive, error;
  ASSERT_TRUE(RewriteZip({}, no_sheets, no_sheets_archive, error));
  const std::string valid = ArchiveWith(std::string(kSheetStart) + "<sheetData/></worksheet>");
  // The inputs are plain log text, half an archive, nothing, a workbook without sheets, a
  // worksheet without sheetData, row 0, a row one past the limit, and unterminated XML. Each must
  // be refused with a reason and leave the file's bytes as they were.
  const std::string inputs[] = {
      "12/31/2003 10:00:00,Pump1.Stage,12.5\r\n",  // a log file of the same name
      valid.substr(0, valid.size() / 2),           // a cut-off archive
      "",
      no_sheets_archive,
      ArchiveWith(std::string(kSheetStart) + "</worksheet>"),
      ArchiveWith(std::string(kSheetStart) + "<sheetData><row r=\"0\"/></sheetData></worksheet>"),
      ArchiveWith(std::string(kSheetStart) +
                  "<sheetData><row r=\"1048577\"/></sheetData></worksheet>"),
      ArchiveWith("<worksheet><sheetData>"),
  };
  for (const std::string& input : inputs) {
    const std::string path = Path("not.xlsx");
    WriteFile(path, input);
    std::string why;
    EXPECT_FALSE(provider_.Open(PosixEnv(), path, why)) << input.size();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadFile(path), input);
  }
  std::string why;
  // A file that does not exist is refused too.
  EXPECT_FALSE(provider_.Open(PosixEnv(), Path("missing.xlsx"), why));
}

TEST_F(OoxmlWorkbookTest, LimitsRefuseTheRowAndChangeNothing) {
  const std::string path = Path("full.xlsx");
  // A sheet whose row 1048576 already holds a cell is full, so the append is refused with the
  // limit named in the message.
  WriteFile(path, ArchiveWith(std::string(kSheetStart) +
                              "<sheetData><row r=\"1048576\"><c r=\"A1048576\"/></row>"
                              "</sheetData></worksheet>"));
  auto full = OpenBook(path);
  ASSERT_TRUE(full);
  std::string error;
  EXPECT_FALSE(full->AppendRow(0, {"x"}, error));
  EXPECT_NE(error.find("1048576"), std::string::npos) << error;
  EXPECT_EQ(full->LastRow(0), kWorkbookMaxRows);

  auto book = provider_.Create();
  // One past the cell-length or column limit is refused with LastRow left at 1; exactly the length
  // limit is accepted.
  EXPECT_FALSE(book->AppendRow(0, {"a", std::string(kWorkbookMaxCellChars + 1, 'x')}, error));
  EXPECT_FALSE(book->AppendRow(0, std::vector<std::string>(kWorkbookMaxColumns + 1, "c"), error));
  EXPECT_EQ(book->LastRow(0), 1);
  EXPECT_TRUE(book->AppendRow(0, {std::string(kWorkbookMaxCellChars, 'x')}, error));
  EXPECT_EQ(book->LastRow(0), 2);
}

TEST_F(OoxmlWorkbookTest, RevertDropsUnsavedRows) {
  const std::string path = Path("revert.xlsx");
  // Revert goes back to the last save: the unsaved row and the added sheet both go, leaving
  // LastRow 2 and one sheet.
  auto book = provider_.Create();
  std::string error;
  ASSERT_TRUE(book->AppendRow(0, {"saved"}, error));
  ASSERT_TRUE(book->Save(PosixEnv(), path, error));
  ASSERT_TRUE(book->AppendRow(0, {"unsaved"}, error));
  ASSERT_TRUE(book->AddSheet("Other", error));
  ASSERT_TRUE(book->Revert(error)) << error;
  EXPECT_EQ(book->LastRow(0), 2);
  EXPECT_EQ(book->SheetCount(), 1);
}

// An environment whose atomic write always fails; every other call goes through to the POSIX
// environment.
class FailingSaves : public TEnvWrapper {
 public:
  FailingSaves() : TEnvWrapper(PosixEnv()) {}
  bool WriteFileAtomic(const std::string&, std::string_view) override { return false; }
};

TEST_F(OoxmlWorkbookTest, FailedSaveLeavesTheFileAndTheRowsUnsaved) {
  const std::string path = Path("failing.xlsx");
  auto book = provider_.Create();
  std::string error;
  ASSERT_TRUE(book->Save(PosixEnv(), path, error));
  const std::string before = ReadFile(path);
  ASSERT_TRUE(book->AppendRow(0, {"x"}, error));
  FailingSaves failing;
  // The failed save leaves the file as it was and the row pending.
  EXPECT_FALSE(book->Save(&failing, path, error));
  EXPECT_EQ(ReadFile(path), before);
  ASSERT_TRUE(book->Save(PosixEnv(), path, error));  // still pending, so written now
  EXPECT_EQ(OpenBook(path)->LastRow(0), 2);
}

TEST_F(OoxmlWorkbookTest, SheetsAreAddedAndRenamed) {
  auto book = provider_.Create();
  std::string error;
  ASSERT_TRUE(book->RenameSheet(0, "Readings", error)) << error;
  // A name with bytes above 0x7F is accepted; the workbook part below shows it in stored form.
  ASSERT_TRUE(book->AddSheet("STN1 \xE9t\xE9", error)) << error;
  ASSERT_TRUE(book->AppendRow(1, {"second"}, error));
  for (const char* bad :
       {"", "a/b", "[x]", "'q'", "readings", "0123456789012345678901234567890x"}) {
    EXPECT_FALSE(book->AddSheet(bad, error)) << bad;
  }
  // Sheet 1 may not take sheet 0's name in another case, but sheet 0 may recase its own.
  EXPECT_FALSE(book->RenameSheet(1, "READINGS", error));
  EXPECT_TRUE(book->RenameSheet(0, "READINGS", error));
  const std::string path = Path("sheets.xlsx");
  ASSERT_TRUE(book->Save(PosixEnv(), path, error)) << error;
  auto again = OpenBook(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->SheetCount(), 2);
  EXPECT_EQ(again->LastRow(1), 2);
  EXPECT_EQ(again->LastRow(0), 1);
  const std::string workbook = PartOf(ReadFile(path), "xl/workbook.xml");
  EXPECT_NE(workbook.find("name=\"READINGS\""), std::string::npos) << workbook;
  // sheetId 2 is one above the existing 1, and rId3 is the first relationship id the new workbook
  // leaves free.
  EXPECT_NE(workbook.find("name=\"STN1 \xC3\xA9t\xC3\xA9\" sheetId=\"2\" r:id=\"rId3\""),
            std::string::npos)
      << workbook;
}

}  // namespace
}  // namespace qv
