// The spreadsheet export of the day data file store on real files, every
// workbook read back by openpyxl.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/env/posix_env.h"
#include "platform/workbook/ooxml_workbook.h"
#include "storage/files/file_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/workbook_readers.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The STN1 file definition that SetUp opens: start 12/31/2003 00:00:00, a 00:15:00 step and
// sensors STN1.WL and STN1.RAIN. The reads below show WL with two decimals ("1.50") and RAIN with
// one ("7.0").
const char kStn1[] = "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1";

TimeValue At(int year, int month, int day, int hour = 0, int minute = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, 0);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A sorted set of file names, not recursive, so two listings compare equal whatever order the
// directory gives them in.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Each test gets its own temporary tree, named by process id and test name, holding the DATA
// folder the store writes into.
class DatfileExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("qv_datx_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    folder_ = base_ / "DATA";
    fs::create_directories(folder_);
    for (const char* sensor : {"WL", "RAIN"}) lookup_->SetSensor("STN1", sensor, "Enable", "TRUE");
    auto context = std::make_shared<TStorageContext>();
    // The context keeps a pointer to workbooks_; store_ is declared after it, so store_ is
    // destroyed first.
    context->Services = {.Env = PosixEnv(), .Workbooks = &workbooks_};
    context->Lookup = lookup_;
    context->DataFolder = folder_.string();
    context->GoesQualityLog = {base_.string() + "/LOG/", "QLyymmdd.Log"};
    context->RtuQualityLog = {base_.string() + "/LOG/", "RTUQLyymmdd.Log"};
    TRuraDodudGroupSetup setup;
    setup.StoreType = kStoreVardex;
    store_ = std::make_unique<TFileServer>(setup, context);
    std::string error;
    ASSERT_TRUE(store_->Connect("qvruradodud", error)) << error;
    ASSERT_EQ(store_->OpenDataFile("STN1", kStn1, true), 1);
  }
  // The store is released before the tree is removed, so it is gone before its files are deleted.
  void TearDown() override {
    store_.reset();
    fs::remove_all(base_);
  }

  // Stores one STN1 value under the source "$GOESRANDOM". A failed ASSERT here returns only from
  // this helper, not from the test.
  void Store(const std::string& sensor, TimeValue t, const std::string& value) {
    std::string info;
    std::string error;
    ASSERT_TRUE(store_->StoreDataValue("STN1", sensor, "$GOESRANDOM", FormatText("%j", t), value,
                                       false, info, error))
        << error;
  }
  // Clearing info_ and error_ first leaves error_ with only this call's message. A request is a
  // range, optionally followed by ">" and a workbook target.
  bool Read(const std::string& request, TTransferRequest& transfer) {
    info_.clear();
    error_.clear();
    return store_->ReadFileData("STN1", request, transfer, info_, error_);
  }
  // Rows are keyed by row number in the given sheet. On a read failure the test is marked failed,
  // and the empty result trips the callers' size checks.
  TSheetRows Book(const std::string& name, int sheet = 0) {
    TSheetRows rows;
    std::string error;
    EXPECT_TRUE(ReadWithOpenpyxl((folder_ / name).string(), rows, error, sheet)) << error;
    return rows;
  }

  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  fs::path base_;
  fs::path folder_;
  TOoxmlWorkbookProvider workbooks_;
  std::unique_ptr<TFileServer> store_;
  std::string info_;
  std::string error_;
};

// The text block's lines as cells: an empty value is "-" in a workbook.
std::vector<std::vector<std::string>> BlockCells(const std::string& block) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(block);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    // Drops a CR so lines ending in CRLF split the same as LF lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    // The extra comma keeps a trailing empty field. For example, "t,7.0,#NAME?," splits to t, 7.0,
    // #NAME? and -, where getline alone would drop the empty last field.
    std::istringstream fields(line + ",");
    while (std::getline(fields, cell, ',')) cells.push_back(cell.empty() ? "-" : cell);
    lines.push_back(cells);
  }
  return lines;
}

TEST_F(DatfileExportTest, TheWorkbookHoldsTheValuesOfTheTextBlock) {
  Store("WL", At(2003, 12, 31, 0, 0), "1.5");
  Store("WL", At(2003, 12, 31, 0, 15), "-2.25");
  Store("RAIN", At(2003, 12, 31, 0, 30), "7");
  Store("WL", At(2003, 12, 31, 1, 0), "4");
  // From 00:00 to 01:00 at 15 minutes, both ends included, gives five rows. The columns are RAIN,
  // a NONE column and WL named in lower case.
  const std::string range =
      "12/31/2003 00:00:00,12/31/2003 01:00:00,00:15:00,STN1.RAIN,NONE,stn1.wl";
  TTransferRequest text;
  ASSERT_TRUE(Read(range, text));
  const auto expected = BlockCells(text.Buffer);
  ASSERT_EQ(expected.size(), 5u);
  // Row is where the first written line lands, and Column is how many empty cells precede the
  // values. Heading sets NoTimeColumn and expects a heading row first.
  struct Case {
    const char* Target;
    bool Heading;
    int64_t Row;  // of the first line
    size_t Column;
  };
  // R1C1 writes data from row 2, and R5C3 from row 5 after two empty cells. Lower-case r3c2 puts
  // the heading at row 3 after one empty cell. The APP and EXCEL prefixes both work.
  for (const Case& c :
       {Case{"APP|FLOWS.XLSX!R1C1", false, 2, 0}, Case{"APP|FLOWS.XLSX!R5C3", false, 5, 2},
        Case{"EXCEL|Heads.xlsx!r3c2", true, 3, 1}}) {
    TTransferRequest transfer;
    transfer.NoTimeColumn = c.Heading;
    ASSERT_TRUE(Read(range + ">" + c.Target, transfer)) << c.Target << ": " << error_;
    // For "APP|FLOWS.XLSX!R1C1", '|' is at 3 and '!' at 14, so substr(4, 10) gives "FLOWS.XLSX".
    const std::string name = std::string(c.Target).substr(
        std::string(c.Target).find('|') + 1,
        std::string(c.Target).find('!') - std::string(c.Target).find('|') - 1);
    const TSheetRows rows = Book(name);
    std::vector<std::vector<std::string>> lines = expected;
    if (c.Heading) lines.insert(lines.begin(), {"Date/Time", "STN1.RAIN", "NONE", "stn1.wl"});
    ASSERT_EQ(rows.size(), lines.size()) << c.Target;
    int64_t row = c.Row;
    for (const auto& line : lines) {
      ASSERT_EQ(rows.count(row), 1u) << c.Target << " row " << row;
      std::vector<std::string> want(c.Column, "");
      want.insert(want.end(), line.begin(), line.end());
      EXPECT_EQ(rows.at(row), want) << c.Target << " row " << row;
      ++row;
    }
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(SheetNamesWithOpenpyxl((folder_ / name).string(), sheets, error)) << error;
    EXPECT_EQ(sheets, std::vector<std::string>{name});
  }
  // The text block itself: RAIN is empty, NONE shows "#NAME?" and WL has two decimals.
  EXPECT_EQ(expected[0], (std::vector<std::string>{"12/31/2003 00:00:00", "-", "#NAME?", "1.50"}));
  EXPECT_EQ(expected[2], (std::vector<std::string>{"12/31/2003 00:30:00", "7.0", "#NAME?", "-"}));
}

// A period of kExportMaxRows rows goes on in a second worksheet after row
// kExportSheetRows of the first; a longer period (up to ten years of
// quarter hours) is refused before anything is written.
TEST_F(DatfileExportTest, AnExportOfMoreRowsThanItsLimitIsRefused) {
  Store("WL", At(2003, 12, 31), "3");
  // Adding kExportMaxRows - 1 steps of 900 makes 00:00 to last, both ends included, exactly
  // kExportMaxRows quarter-hour rows.
  const TimeValue last = At(2003, 12, 31) + static_cast<TimeValue>((kExportMaxRows - 1) * 900);
  const std::string prefix = "Unable to export " + folder_.string() + "\\STN1.DAT to a workbook: ";
  // One row past the limit and a ten-year period are both refused before MORE.XLSX is created.
  for (const std::string& end :
       {FormatText("%j", last + 900), std::string("12/31/2013 00:00:00")}) {
    TTransferRequest transfer;
    EXPECT_FALSE(Read("12/31/2003 00:00:00," + end + ">APP|MORE.XLSX!R1C1", transfer)) << end;
    EXPECT_EQ(error_, prefix + "more than 100000 rows") << end;
    EXPECT_FALSE(fs::exists(folder_ / "MORE.XLSX")) << end;
  }
  TTransferRequest transfer;
  ASSERT_TRUE(
      Read("12/31/2003 00:00:00," + FormatText("%j", last) + ">APP|BIG.XLSX!R1C1", transfer))
      << error_;
  std::vector<std::string> sheets;
  std::string error;
  ASSERT_TRUE(SheetNamesWithOpenpyxl((folder_ / "BIG.XLSX").string(), sheets, error)) << error;
  EXPECT_EQ(sheets, (std::vector<std::string>{"BIG.XLSX", "BIG.XLSX2"}));
  const TSheetRows first = Book("BIG.XLSX", 0);
  const TSheetRows second = Book("BIG.XLSX", 1);
  // Data starts at row 2, as with R1C1 above. So the first sheet holds kExportSheetRows - 1 rows,
  // and the second sheet, named with "2" appended, holds the rest from its own row 2.
  const int64_t in_first = kExportSheetRows - 1;  // rows 2 to kExportSheetRows
  ASSERT_EQ(static_cast<int64_t>(first.size()), in_first);
  ASSERT_EQ(static_cast<int64_t>(second.size()), kExportMaxRows - in_first);
  EXPECT_EQ(first.begin()->first, 2);
  EXPECT_EQ(first.rbegin()->first, kExportSheetRows);
  EXPECT_EQ(first.at(2), (std::vector<std::string>{"12/31/2003 00:00:00", "3.00", "-"}));
  EXPECT_EQ(second.begin()->first, 2);
  EXPECT_EQ(second.rbegin()->second.at(0), FormatText("%j", last));
}

// An export replaces a workbook of its name and nothing else: the store's
// own files (data files, rebuilds, archives, backups) are never taken, and
// a file that is not a workbook is left as it is.
TEST_F(DatfileExportTest, AnExportReplacesOnlyAWorkbook) {
  Store("WL", At(2003, 12, 31), "3");
  const std::string range = "12/31/2003 00:00:00,12/31/2003 00:15:00>APP|";
  std::ofstream(folder_ / "NOTES.XLSX") << "my notes";
  std::ofstream(folder_ / "STN1.OLD") << "archive";
  // Kept to show that the data file comes through byte for byte unchanged.
  const std::string data = ReadBytes(folder_ / "STN1.DAT");
  const std::string prefix = "Unable to export " + folder_.string() + "\\STN1.DAT to a workbook: ";
  const std::set<std::string> before = Listing(folder_);
  struct Case {
    const char* Name;
    const char* Why;
  };
  // Names are refused whatever their case ("stn1.dat") and whether or not the file exists: NEW.Bak
  // and STN1.NEW are never created.
  const Case cases[] = {
      {"STN1.DAT", "the name is that of a data file, an archive or a backup"},
      {"stn1.dat", "the name is that of a data file, an archive or a backup"},
      {"STN1.OLD", "the name is that of a data file, an archive or a backup"},
      {"NEW.Bak", "the name is that of a data file, an archive or a backup"},
      {"STN1.NEW", "the name is that of a data file, an archive or a backup"},
      {"NOTES.XLSX", "NOTES.XLSX exists and is not a workbook"},
  };
  for (const Case& c : cases) {
    TTransferRequest transfer;
    EXPECT_FALSE(Read(range + c.Name + "!R1C1", transfer)) << c.Name;
    EXPECT_EQ(error_, prefix + c.Why) << c.Name;
  }
  EXPECT_EQ(Listing(folder_), before);
  EXPECT_EQ(ReadBytes(folder_ / "STN1.DAT"), data);
  EXPECT_EQ(ReadBytes(folder_ / "NOTES.XLSX"), "my notes");
  // A workbook of the name is replaced by the new one.
  TTransferRequest transfer;
  // The second export, of 00:15 alone, replaces OUT.XLSX, leaving one row at row 2.
  ASSERT_TRUE(Read(range + "OUT.XLSX!R1C1", transfer)) << error_;
  ASSERT_TRUE(Read("12/31/2003 00:15:00,12/31/2003 00:15:00>APP|OUT.XLSX!R1C1", transfer))
      << error_;
  const TSheetRows rows = Book("OUT.XLSX");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(2).at(0), "12/31/2003 00:15:00");
}

// The workbook is a plain file name in the general data folder; any other
// target is refused with the operation's message and writes nothing.
TEST_F(DatfileExportTest, TargetsOutsideTheDataFolderAreRefused) {
  const std::set<std::string> before = Listing(folder_);
  const std::set<std::string> around = Listing(base_);
  // Refused targets: parent and subfolder paths with either slash, absolute and drive-prefixed
  // paths, an empty name, row or column 0, no column, no "APP|" prefix, and column 99999.
  for (const char* target :
       {"APP|../OUT.XLSX!R1C1", "APP|..!R1C1", "APP|SUB/OUT.XLSX!R1C1", "APP|SUB\\OUT.XLSX!R1C1",
        "APP|/tmp/OUT.XLSX!R1C1", "APP|C:OUT.XLSX!R1C1", "APP|!R1C1", "APP|OUT.XLSX!R0C1",
        "APP|OUT.XLSX!R1C0", "APP|OUT.XLSX!R1", "OUT.XLSX!R1C1", "APP|OUT.XLSX!R1C99999"}) {
    TTransferRequest transfer;
    EXPECT_FALSE(Read(std::string("12/31/2003 00:00:00,12/31/2003 01:00:00>") + target, transfer))
        << target;
    // rfind at position 0 checks that error_ starts with the export prefix.
    EXPECT_EQ(
        error_.rfind("Unable to export " + folder_.string() + "\\STN1.DAT to a workbook: ", 0), 0u)
        << target << ": " << error_;
  }
  EXPECT_EQ(Listing(folder_), before);
  EXPECT_EQ(Listing(base_), around);
  EXPECT_FALSE(fs::exists("/tmp/OUT.XLSX"));
}

}  // namespace
}  // namespace qv
