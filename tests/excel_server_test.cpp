// The spreadsheet store on real files, every workbook read back by openpyxl
// (and in a few cases by LibreOffice), and workbooks of both programs as
// inputs the store appends to.
#include "storage/files/excel_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "env/testing/faulty_env.h"
#include "intake/reading_intake.h"
#include "intake/source_ids.h"
#include "intake/work_thread.h"
#include "platform/env/posix_env.h"
#include "platform/workbook/new_workbook.h"
#include "platform/workbook/ooxml_workbook.h"
#include "platform/workbook/zip_archive.h"
#include "storage/builtin_stores.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/workbook_readers.h"
#include "text/formatter.h"

namespace qv {
namespace {

// The program's workbook layer.
TOoxmlWorkbookProvider g_workbooks;

namespace fs = std::filesystem;
using Rows = TSheetRows;

TimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, second);
}

std::string Tag(TimeValue time) { return FormatText("%j", time); }

// "S0", "S1", ... built without operator+ on a literal (GCC 12 warns
// wrongly about it).
std::string StationName(int i) {
  std::string name = "S";
  name += std::to_string(i);
  return name;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Rows ReadBook(const fs::path& path, int sheet = 0) {
  Rows rows;
  std::string error;
  EXPECT_TRUE(ReadWithOpenpyxl(path.string(), rows, error, sheet)) << error;
  return rows;
}

// Fails every atomic replace from the `fail_from`-th on (counting from 1)
// for `failures` calls.
class FailingSaves : public TEnvWrapper {
 public:
  FailingSaves(int fail_from, int failures)
      : TEnvWrapper(PosixEnv()), fail_from_(fail_from), failures_(failures) {}
  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    ++calls_;
    if (calls_ >= fail_from_ && calls_ < fail_from_ + failures_) return false;
    return TEnvWrapper::WriteFileAtomic(path, data);
  }

 private:
  int fail_from_;
  int failures_;
  int calls_ = 0;
};

class ExcelServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("qv_excel_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    for (const char* sensor : {"WL", "TA", "Q"}) {
      for (const char* station : {"STN1", "STN2", "../x", "a/b"}) {
        lookup_->SetSensor(station, sensor, "Enable", "TRUE");
      }
    }
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  std::unique_ptr<TExcelServer> MakeStore(TRuraDodudGroupSetup setup = {}, TEnv* files = nullptr) {
    setup.StoreType = kStoreExcel;
    auto store = std::make_unique<TExcelServer>(
        setup, MakeContext(lookup_,
                           {.Env = files != nullptr ? files : &clock_, .Workbooks = &g_workbooks}));
    store->Prepare();
    std::string error = "stale";
    EXPECT_TRUE(store->Connect("qvruradodud", error));
    EXPECT_EQ(error, "");
    return store;
  }

  bool Store(TExcelServer& store, const std::string& station, const std::string& sensor,
             TimeValue time, const std::string& value) {
    info_.clear();
    error_.clear();
    return store.StoreDataValue(station, sensor, "$GOESRANDOM", Tag(time), value, false, info_,
                                error_);
  }

  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  // The real clock until a test sets one.
  TFaultyEnv clock_{PosixEnv()};
  fs::path previous_;
  fs::path folder_;
  std::string info_;
  std::string error_;
};

const TimeValue kT1 = At(2003, 12, 31, 10, 0, 0);
const TimeValue kT2 = At(2003, 12, 31, 10, 15, 0);

TEST_F(ExcelServerTest, DataRowsAsOpenpyxlReadsThem) {
  struct Input {
    const char* Station;
    const char* Sensor;
    TimeValue Time;
    const char* Value;
  };
  const struct {
    const char* name;
    std::vector<Input> inputs;
    Rows rows;
  } cases[] = {
      {"plain values carry time and sensor, one header",
       {{"STN1", "WL", kT1, "12.5"}, {"STN1", "WL", kT2, "13"}},
       {{2, {"DATE_TIME", "STN1.WL"}},
        {3, {"12/31/2003 10:00:00", "12.5"}},
        {4, {"12/31/2003 10:15:00", "13"}}}},
      {"another station or sensor gets its header",
       {{"STN1", "WL", kT1, "1"}, {"STN2", "WL", kT1, "2"}, {"STN2", "TA", kT2, "3"}},
       {{2, {"DATE_TIME", "STN1.WL"}},
        {3, {"12/31/2003 10:00:00", "1"}},
        {4, {"DATE_TIME", "STN2.WL"}},
        {5, {"12/31/2003 10:00:00", "2"}},
        {6, {"DATE_TIME", "STN2.TA"}},
        {7, {"12/31/2003 10:15:00", "3"}}}},
      {"a value text gives its entries",
       {{"STN1", "WL", kT1, "01/02/2003 04:05:06,STN1.WL,12.5,STN1.TA,3.1"},
        {"STN1", "WL", kT1, "01/02/2003 04:10:00,STN1.WL,12.6,STN1.TA,3.2"}},
       {{2, {"DATE_TIME", "STN1.WL", "STN1.TA"}},
        {3, {"01/02/2003 04:05:06", "12.5", "3.1"}},
        {4, {"01/02/2003 04:10:00", "12.6", "3.2"}}}},
      {"a text value with commas stays one cell",
       {{"STN1", "Q", kT1, "open, then shut"}},
       {{2, {"DATE_TIME", "STN1.Q"}}, {3, {"12/31/2003 10:00:00", "open, then shut"}}}},
  };
  for (const auto& c : cases) {
    auto store = MakeStore();
    for (const Input& input : c.inputs) {
      ASSERT_TRUE(Store(*store, input.Station, input.Sensor, input.Time, input.Value))
          << c.name << ": " << error_;
    }
    EXPECT_EQ(ReadBook("LOG/20031231.log"), c.rows) << c.name;
    store.reset();
    fs::remove_all("LOG");
  }
}

TEST_F(ExcelServerTest, TextsAndState) {
  auto store = MakeStore();
  EXPECT_EQ(store->GetExtension(), ".log");
  EXPECT_FALSE(store->DataBookOpen());
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "12.5"));
  EXPECT_EQ(info_, "Logged data values for: \"STN1\" for 12/31/2003 10:00:00");
  EXPECT_EQ(error_, "");
  EXPECT_TRUE(store->DataBookOpen());
  EXPECT_EQ(store->GetLastStation(), "STN1");
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "01/02/2003 04:05:06,STN2.WL,1"));
  EXPECT_EQ(info_, "Logged data values for: \"STN2\" for 12/31/2003 10:00:00");
  EXPECT_EQ(store->GetLastStation(), "STN2");
  EXPECT_TRUE(store->StoreAlarmValue("STN1", "WL", "$ALARM", Tag(kT1), "1", false, info_, error_));
  EXPECT_EQ(ReadBook("LOG/20031231.log").size(), 4u);  // the alarm wrote nothing
  EXPECT_TRUE(store->Disconnect());
  EXPECT_FALSE(store->DataBookOpen());
  store->SetFileExtension(".xlsx");
  EXPECT_EQ(store->GetExtension(), ".xlsx");
}

TEST_F(ExcelServerTest, PausedOrFilteredWritesNothing) {
  auto store = MakeStore();
  store->SetPaused(true);
  EXPECT_TRUE(Store(*store, "STN1", "WL", kT1, "1"));
  store->SetPaused(false);
  lookup_->SetSensor("STN1", "OFF", "Enable", "FALSE");
  EXPECT_TRUE(Store(*store, "STN1", "OFF", kT1, "1"));
  EXPECT_EQ(info_ + error_, "");
  EXPECT_FALSE(fs::exists("LOG/20031231.log"));
}

TEST_F(ExcelServerTest, NewPeriodBeginsANewWorkbookWithAHeader) {
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 23, 59, 59), "1"));
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 1, 0, 0, 0), "2"));
  EXPECT_EQ(store->DataBookFileName(), "LOG\\20040101.log");
  EXPECT_EQ(ReadBook("LOG/20031231.log"),
            (Rows{{2, {"DATE_TIME", "STN1.WL"}}, {3, {"12/31/2003 23:59:59", "1"}}}));
  EXPECT_EQ(ReadBook("LOG/20040101.log"),
            (Rows{{2, {"DATE_TIME", "STN1.WL"}}, {3, {"01/01/2004 00:00:00", "2"}}}));
}

TEST_F(ExcelServerTest, ARestartAppendsBelowTheRowsOnDisk) {
  ASSERT_TRUE(Store(*MakeStore(), "STN1", "WL", kT1, "1"));
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT2, "2"));
  EXPECT_EQ(ReadBook("LOG/20031231.log"), (Rows{{2, {"DATE_TIME", "STN1.WL"}},
                                                {3, {"12/31/2003 10:00:00", "1"}},
                                                {4, {"DATE_TIME", "STN1.WL"}},
                                                {5, {"12/31/2003 10:15:00", "2"}}}));
}

TEST_F(ExcelServerTest, QualityRowsAfterRowSevenOfALibreOfficeWorkbook) {
  WriteFile("made.csv", "q1,a\nq2,b\nq3,c\nq4,d\nq5,e\nq6,f\nq7,g\n");
  std::string error;
  fs::create_directories("LOG");
  ASSERT_TRUE(ConvertCsvWithLibreOffice("made.csv", "LOG/QL031231.Log", error)) << error;
  auto store = MakeStore();
  ASSERT_TRUE(store->StoreGoesQuality("STN1", "$GOESQUALITY", Tag(kT1), "A,B,C", info_, error_))
      << error_;
  EXPECT_EQ(info_, "Inserted Quality data: \" - STN1\" at 12/31/2003 10:00:00");
  Rows rows = ReadBook("LOG/QL031231.Log");
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[7], (std::vector<std::string>{"q7", "g"}));
  EXPECT_EQ(rows[8], (std::vector<std::string>{"A", "B", "C"}));
  std::vector<std::vector<std::string>> csv;
  ASSERT_TRUE(ReadWithLibreOffice("LOG/QL031231.Log", csv, error)) << error;
  ASSERT_EQ(csv.size(), 8u);
  EXPECT_EQ(csv[7], (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ExcelServerTest, RtuQualityRowsInANewWorkbook) {
  auto store = MakeStore();
  ASSERT_TRUE(
      store->StoreRtuQuality("STN1", "$RTUQUALITY", Tag(kT1), "STN1,OK,12,", info_, error_));
  EXPECT_EQ(info_, "Logged RTU Quality data: \"STN1\" at \"12/31/2003 10:00:00\"");
  ASSERT_TRUE(store->StoreRtuQuality("STN2", "$RTUQUALITY", Tag(kT2), "STN2,FAIL", info_, error_));
  EXPECT_EQ(ReadBook("LOG/RTUQL031231.Log"),
            (Rows{{2, {"STN1", "OK", "12"}}, {3, {"STN2", "FAIL"}}}));
}

// A time tag that does not read would file the reading in a workbook of
// 1984: data values and quality texts are refused with 611 and nothing is
// written.
TEST_F(ExcelServerTest, ATimeTagThatDoesNotReadIsRefusedWith611) {
  auto store = MakeStore();
  EXPECT_FALSE(
      store->StoreDataValue("STN1", "WL", "$GOESRANDOM", "soon", "1.5", false, info_, error_));
  EXPECT_EQ(error_,
            "Error 611: Unable to decode date/time in STN1 data for data \"soon,STN1.WL,1.5\"");
  EXPECT_FALSE(store->StoreGoesQuality("STN1", "$GOESQUALITY", "12/31/2003", "A,B", info_, error_));
  EXPECT_EQ(error_,
            "Error 611: Unable to decode date/time in STN1 data for data \"12/31/2003,A,B\"");
  EXPECT_FALSE(store->StoreRtuQuality("STN1", "$RTUQUALITY", "later", "C", info_, error_));
  EXPECT_EQ(error_, "Error 611: Unable to decode date/time in STN1 data for data \"later,C\"");
  EXPECT_FALSE(fs::exists("LOG"));
}

TEST_F(ExcelServerTest, OpenpyxlWorkbookIsAppendedToAndKeepsItsOtherSheet) {
  std::string error;
  fs::create_directories("LOG");
  ASSERT_TRUE(MakeWithOpenpyxl("LOG/20031231.log", {"title", "x|y", "z"}, error)) << error;
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "12.5")) << error_;
  EXPECT_EQ(ReadBook("LOG/20031231.log"), (Rows{{1, {"title"}},
                                                {2, {"x", "y"}},
                                                {3, {"z"}},
                                                {4, {"DATE_TIME", "STN1.WL"}},
                                                {5, {"12/31/2003 10:00:00", "12.5"}}}));
  EXPECT_EQ(ReadBook("LOG/20031231.log", 1), (Rows{{2, {"", "kept"}}}));
  std::vector<std::string> names;
  ASSERT_TRUE(SheetNamesWithOpenpyxl("LOG/20031231.log", names, error));
  EXPECT_EQ(names, (std::vector<std::string>{"Made", "Second"}));
}

TEST_F(ExcelServerTest, LibreOfficeReadsTheDataWorkbook) {
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "12.5"));
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT2, "a \"quoted\" <b>&amp;</b>"));
  std::vector<std::vector<std::string>> csv;
  std::string error;
  ASSERT_TRUE(ReadWithLibreOffice("LOG/20031231.log", csv, error)) << error;
  EXPECT_EQ(csv, (std::vector<std::vector<std::string>>{
                     {},
                     {"DATE_TIME", "STN1.WL"},
                     {"12/31/2003 10:00:00", "12.5"},
                     {"12/31/2003 10:15:00", "a \"quoted\" <b>&amp;</b>"}}));
}

// Whatever the bytes of a field, the cell holds the same text (8-bit texts
// read as Latin-1), or the write is refused.
TEST_F(ExcelServerTest, FieldsOfAnyBytesAreTheSameTextInTheCell) {
  std::string every_byte;
  for (int c = 1; c < 256; ++c) {
    if (c != ',') every_byte.push_back(static_cast<char>(c));
  }
  const std::string fields[] = {
      "tab\tcr\rlf\nbell\x07",
      "\x80\x9f\xa0\xe9\xff",
      "\"quoted\" 'single' <tag attr=\"1\">&amp;</tag> ]]>",
      "_x0041_ stays as written",
      "  leading and trailing blanks  ",
      std::string("nul\0inside", 10),
      every_byte,
      std::string(32767, 'w'),
  };
  auto store = MakeStore();
  for (const std::string& field : fields) ASSERT_TRUE(Store(*store, "STN1", "Q", kT1, field));
  Rows rows = ReadBook("LOG/20031231.log");
  int64_t row = 3;
  for (const std::string& field : fields) {
    ASSERT_EQ(rows[row].size(), 2u) << row;
    EXPECT_EQ(rows[row][1], Latin1ToUtf8(field)) << row;
    ++row;
  }
  std::vector<std::vector<std::string>> csv;
  std::string error;
  ASSERT_TRUE(ReadWithLibreOffice("LOG/20031231.log", csv, error)) << error;
  ASSERT_GE(csv.size(), 5u);
  EXPECT_EQ(csv[3][1], Latin1ToUtf8(fields[1]));
  EXPECT_EQ(csv[4][1], Latin1ToUtf8(fields[2]));
}

TEST_F(ExcelServerTest, TooLongACellIsRefusedAndTheWorkbookStaysValid) {
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "1"));
  const std::string before = ReadFile("LOG/20031231.log");
  EXPECT_FALSE(Store(*store, "STN1", "WL", kT2, std::string(40000, 'x')));
  EXPECT_EQ(error_, "Unable to write to Excel File: \"LOG\\20031231.log\" data for: STN1.WL");
  EXPECT_FALSE(store->DataBookOpen());
  EXPECT_EQ(ReadFile("LOG/20031231.log"), before);
  EXPECT_FALSE(store->StoreGoesQuality("STN1", "$GOESQUALITY", Tag(kT1),
                                       "a," + std::string(40000, 'y'), info_, error_));
  EXPECT_EQ(error_, "Unable to insert Quality data for  at 12/31/2003 10:00:00");
  EXPECT_EQ(ReadBook("LOG/QL031231.Log"), Rows{});
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT2, "2"));
  EXPECT_EQ(ReadBook("LOG/20031231.log").size(), 4u);
}

TEST_F(ExcelServerTest, AFullWorksheetRefusesTheRowAndStaysValid) {
  std::vector<TZipPart> parts = NewWorkbookParts();
  parts[4].second =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData><row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>last</t></is></c>"
      "</row></sheetData></worksheet>";
  std::string archive, error;
  ASSERT_TRUE(RewriteZip({}, parts, archive, error)) << error;
  WriteFile("LOG/20031231.log", archive);
  auto store = MakeStore();
  EXPECT_FALSE(Store(*store, "STN1", "WL", kT1, "1"));
  EXPECT_EQ(error_, "Unable to write to Excel File: \"LOG\\20031231.log\" data for: STN1.WL");
  EXPECT_EQ(ReadFile("LOG/20031231.log"), archive);
  EXPECT_EQ(ReadBook("LOG/20031231.log"), (Rows{{1048576, {"last"}}}));
}

TEST_F(ExcelServerTest, AFileThatIsNoWorkbookIsLeftByteForByte) {
  const std::string log_lines =
      "12/31/2003 10:00:00,STN1.WL,12.5\r\n12/31/2003 10:15:00,STN1.WL,13\r\n";
  std::string cut;
  {
    auto store = MakeStore();
    ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "1"));
    cut = ReadFile("LOG/20031231.log");
    cut.resize(cut.size() - 40);
  }
  for (const std::string& content : {log_lines, cut}) {
    WriteFile("LOG/20031231.log", content);
    auto store = MakeStore();
    EXPECT_FALSE(Store(*store, "STN1", "WL", kT2, "2"));
    EXPECT_EQ(error_, "Unable to write to Excel File: \"LOG\\20031231.log\" data for: STN1.WL");
    EXPECT_FALSE(store->DataBookOpen());
    EXPECT_EQ(ReadFile("LOG/20031231.log"), content);
  }
  WriteFile("LOG/QL031231.Log", log_lines);
  auto store = MakeStore();
  EXPECT_FALSE(store->StoreGoesQuality("STN1", "$GOESQUALITY", Tag(kT1), "A,B", info_, error_));
  EXPECT_EQ(ReadFile("LOG/QL031231.Log"), log_lines);
}

TEST_F(ExcelServerTest, StationNamesNeverLeaveTheFolder) {
  const struct {
    int mode;
    const char* station;
    const char* file;
  } cases[] = {
      {2, "STN1", "LOG/20031231.log STN1"},
      {1, "STN1", "STN1 LOG/20031231.log"},
      {2, "../x", "LOG/20031231.log _._x"},
      {2, "a/b", "LOG/20031231.log a_b"},
  };
  for (const auto& c : cases) {
    TRuraDodudGroupSetup setup;
    setup.FileNameMode = static_cast<uint8_t>(c.mode);
    auto store = MakeStore(setup);
    ASSERT_TRUE(Store(*store, c.station, "WL", kT1, "1")) << c.station << ": " << error_;
    EXPECT_TRUE(fs::exists(c.file)) << c.file;
    EXPECT_EQ(ReadBook(c.file).size(), 2u) << c.file;
  }
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("LOG/x"));
}

TEST_F(ExcelServerTest, EachStationHasItsOwnWorkbookUnderAFileNameMode) {
  TRuraDodudGroupSetup setup;
  setup.FileNameMode = 2;
  auto store = MakeStore(setup);
  for (int i = 0; i < 10; ++i) lookup_->SetSensor(StationName(i), "WL", "Enable", "TRUE");
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Store(*store, StationName(i), "WL", kT1, "1"));
    ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, std::to_string(i)));
  }
  EXPECT_LE(store->OpenDataBookCount(), TExcelServer::kMaxOpenDataBooks);
  EXPECT_EQ(ReadBook("LOG/20031231.log STN1").size(), 11u);
  EXPECT_EQ(ReadBook("LOG/20031231.log S9").size(), 2u);
}

TEST_F(ExcelServerTest, PurgeByKeepDays) {
  clock_.Clock = At(2004, 2, 1, 12, 0, 0);
  for (const char* name : {"20040121.log", "20040122.log", "notes.log", "QL040101.Log"}) {
    WriteFile(fs::path("LOG") / name, "x");
  }
  TRuraDodudGroupSetup setup;
  auto keep_all = MakeStore(setup);
  EXPECT_TRUE(keep_all->PurgeOldData(info_, error_));
  EXPECT_EQ(info_ + error_, "");
  setup.KeepDays = 10;
  auto store = MakeStore(setup);
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 2, 1, 10, 0, 0), "1"));
  EXPECT_TRUE(store->PurgeOldData(info_, error_));
  EXPECT_EQ(info_, "Deleted Excel file - \"LOG\\20040121.log\"");
  EXPECT_EQ(error_, "");
  EXPECT_FALSE(fs::exists("LOG/20040121.log"));
  for (const char* name : {"20040122.log", "notes.log", "QL040101.Log", "20040201.log"}) {
    EXPECT_TRUE(fs::exists(fs::path("LOG") / name)) << name;
  }
  EXPECT_FALSE(store->DataBookOpen());  // the purge closed it; the next value reopens
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 2, 1, 10, 5, 0), "2"));
}

TEST_F(ExcelServerTest, ObjectExistsAndRemoveFileByBareName) {
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "1"));
  EXPECT_TRUE(store->ObjectExists("20031231.log"));
  EXPECT_FALSE(store->ObjectExists("20031230.log"));
  EXPECT_FALSE(store->RemoveFile("20031230.log", true));
  EXPECT_TRUE(store->RemoveFile("20031231.log", true));
  EXPECT_FALSE(fs::exists("LOG/20031231.log"));
}

TEST_F(ExcelServerTest, ReadingTextsWithThisStoresTexts) {
  auto store = MakeStore();
  EXPECT_FALSE(
      store->StoreItemValueAt("STN1", "$GOESTIMED", "not a time,WL,1", false, info_, error_));
  EXPECT_EQ(error_, "Unable to decode timetag data from station STN1 for data \"not a time,WL,1\"");
  EXPECT_FALSE(store->StoreWildcardValue("STN1", "$GOESRANDOM", "bad", true, false, info_, error_));
  EXPECT_EQ(error_, "Unable to decode wildcard realtime data for data \"bad\"");
  ASSERT_TRUE(store->StoreItemValueAt("STN1", "$GOESTIMED", "12/31/2003 10:00:00,WL,1,TA,2", false,
                                      info_, error_))
      << error_;
  EXPECT_EQ(info_,
            "Logged data values for: \"STN1\" for 12/31/2003 10:00:00\r\n"
            "Logged data values for: \"STN1\" for 12/31/2003 10:00:00");
  ASSERT_TRUE(store->StoreWildcardValue("STN2", "$GOESRANDOM", "12/31/2003 10:15:00,any.WL,3",
                                        false, false, info_, error_));
  EXPECT_EQ(ReadBook("LOG/20031231.log").size(), 6u);

  // A pair that cannot be written: its own line follows the store's text.
  WriteFile("LOG/20040101.log", "not a workbook");
  EXPECT_FALSE(store->StoreItemValueAt("STN1", "$GOESTIMED", "01/01/2004 10:00:00,WL,1", false,
                                       info_, error_));
  EXPECT_EQ(error_,
            "Unable to write to Excel File: \"LOG\\20040101.log\" data for: STN1.WL\r\n"
            "Unable to decode timetag data \"STN1.WL\"");
  EXPECT_FALSE(store->StoreWildcardValue("STN1", "$GOESRANDOM", "01/01/2004 10:00:00,P.WL,1", false,
                                         false, info_, error_));
  EXPECT_EQ(error_,
            "Unable to write to Excel File: \"LOG\\20040101.log\" data for: STN1.WL\r\n"
            "Unable to decode wildcard timetag data for \"P.WL\"");
}

TEST_F(ExcelServerTest, ItemValueFailureNamesTheItem) {
  clock_.Clock = At(2004, 2, 1, 12, 0, 0);
  auto store = MakeStore();
  const std::string today = FormatText("%j", clock_.Now()).substr(0, 10);
  const std::string name =
      "LOG/" + today.substr(6, 4) + today.substr(0, 2) + today.substr(3, 2) + ".log";
  WriteFile(name, "not a workbook");
  EXPECT_FALSE(store->StoreItemValue("STN1.WL", "$GOESRANDOM", "1", false, info_, error_));
  EXPECT_NE(error_.find("\r\nUnable to decode realtime data \"STN1.WL\""), std::string::npos)
      << error_;
}

TEST_F(ExcelServerTest, RegisteredAsStoreTypeFive) {
  RegisterBuiltinStores();
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreExcel;
  auto store = CreateStore(setup, MakeContext(lookup_, {.Workbooks = &g_workbooks}));
  EXPECT_NE(dynamic_cast<TExcelServer*>(store.get()), nullptr);
}

// A save that fails leaves the workbook on disk as it was; the row left
// over is written when the workbook is closed, once.
TEST_F(ExcelServerTest, FailedSaveKeepsTheOldWorkbookAndTheRowIsWrittenOnce) {
  FailingSaves files(3, 1);  // the new workbook, one row, then the failing save
  auto store = MakeStore({}, &files);
  ASSERT_TRUE(Store(*store, "STN1", "WL", kT1, "1"));
  EXPECT_FALSE(Store(*store, "STN1", "WL", kT2, "2"));
  EXPECT_EQ(error_, "Unable to write to Excel File: \"LOG\\20031231.log\" data for: STN1.WL");
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 11, 0, 0), "3"));
  EXPECT_EQ(ReadBook("LOG/20031231.log"), (Rows{{2, {"DATE_TIME", "STN1.WL"}},
                                                {3, {"12/31/2003 10:00:00", "1"}},
                                                {4, {"12/31/2003 10:15:00", "2"}},
                                                {5, {"DATE_TIME", "STN1.WL"}},
                                                {6, {"12/31/2003 11:00:00", "3"}}}));
}

TEST_F(ExcelServerTest, EveryFailingSaveLeavesAReadableWorkbook) {
  for (int fail_at = 1; fail_at <= 5; ++fail_at) {
    fs::remove_all("LOG");
    FailingSaves files(fail_at, 2);
    auto store = MakeStore({}, &files);
    int stored = 0;
    for (int i = 0; i < 4; ++i) {
      stored += Store(*store, "STN1", i % 2 ? "WL" : "TA", kT1 + i, std::to_string(i)) ? 1 : 0;
    }
    EXPECT_LT(stored, 4);
    if (!fs::exists("LOG/20031231.log")) continue;
    const Rows rows = ReadBook("LOG/20031231.log");
    for (const auto& [number, cells] : rows) {
      EXPECT_TRUE(cells[0] == "DATE_TIME" || cells[0].rfind("12/31/2003", 0) == 0);
    }
  }
}

// A writer killed at any moment leaves the old or the new workbook: always
// one that opens.
TEST_F(ExcelServerTest, KilledWriterLeavesAReadableWorkbook) {
  for (int round = 0; round < 4; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = MakeStore();
      for (int i = 0;; ++i) Store(*store, "STN1", "WL", kT1 + i, std::to_string(i));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 97 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists("LOG/20031231.log"));
    const Rows rows = ReadBook("LOG/20031231.log");
    ASSERT_GE(rows.size(), 1u);
    int64_t last = 0;
    for (const auto& [number, cells] : rows) last = std::max(last, number);
    EXPECT_EQ(static_cast<size_t>(last - 1), rows.size());  // rows 2..last, no gap
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

class QuietStatus : public IStatusSink {
 public:
  void AddStatusLine(std::string_view, TMessageLevel) override {}
  int DetailLevel() const override { return kDetailMed; }
};

// A day of readings of two stations through the intake, the input queue and
// the storage worker into an Excel option: every value is a row with its
// time under a header that names its sensor, in openpyxl and in LibreOffice.
TEST_F(ExcelServerTest, ADayOfReadingsThroughTheWorkerNamesTimeAndSensorOfEveryValue) {
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreExcel;
  setup.DatabaseName = "EXCEL";
  TRuraDodudGroups groups;
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup = setup;
  item->Store =
      std::make_unique<TExcelServer>(setup, MakeContext(lookup_, {.Workbooks = &g_workbooks}));
  groups.Add(std::move(item));
  groups.PrimaryName = "EXCEL";
  std::string info, error;
  ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;

  QuietStatus status;
  TDataAvailableEvent event;
  TInputStationSensorBuffer input(nullptr, event);
  TOutputBuffer output(nullptr);
  std::atomic<bool> done{false};
  std::vector<std::string> errors;
  std::thread drainer([&] {
    while (!done) {
      std::string text;
      TMessageLevel level;
      while (output.Pop(text, level)) {
        if (level == mlError) errors.push_back(text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TWorkerShared shared;
  TWorkerContext worker_context;
  worker_context.Clock = PosixEnv();
  worker_context.Input = &input;
  worker_context.Output = &output;
  worker_context.DataAvailable = &event;
  worker_context.Groups = &groups;
  worker_context.Shared = &shared;
  worker_context.Lookup = lookup_;
  TWorkThread worker(worker_context);
  worker.Start();

  std::atomic<bool> not_ready{false};
  TReadingIntake intake(status, input, event, not_ready);
  std::map<std::string, int> sent;  // "time|sensor|value" -> count
  const TimeValue start = At(2003, 12, 31, 0, 0, 0);
  for (int i = 0; i < 96; ++i) {
    const std::string station = i % 2 ? "STN2" : "STN1";
    const TimeValue t = start + i * 900;
    intake.IntakeReading(std::string(kSourceIds[1].Id), "$REALTIME",
                         FormatText("%j,%p.WL,%i,%p.TA,-%i.5", t, station, i, station, i % 7));
    ++sent[Tag(t) + "|" + station + ".WL|" + std::to_string(i)];
    ++sent[Tag(t) + "|" + station + ".TA|-" + std::to_string(i % 7) + ".5"];
  }
  for (int i = 0; i < 4000 && input.HasItems(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.Stop();
  done = true;
  drainer.join();
  EXPECT_TRUE(errors.empty()) << errors.front();

  std::map<std::string, int> stored;
  std::string sensor;
  for (const auto& [number, cells] : ReadBook("LOG/20031231.log")) {
    ASSERT_EQ(cells.size(), 2u) << number;
    if (cells[0] == "DATE_TIME") {
      sensor = cells[1];
    } else {
      ASSERT_FALSE(sensor.empty()) << number;
      ++stored[cells[0] + "|" + sensor + "|" + cells[1]];
    }
  }
  EXPECT_EQ(stored, sent);
  std::vector<std::vector<std::string>> csv;
  ASSERT_TRUE(ReadWithLibreOffice("LOG/20031231.log", csv, error)) << error;
  EXPECT_EQ(csv.size(), 1 + 2 * sent.size());
  EXPECT_EQ(csv[1], (std::vector<std::string>{"DATE_TIME", "STN1.WL"}));
  EXPECT_EQ(csv[2], (std::vector<std::string>{"12/31/2003 00:00:00", "0"}));
}

// An Excel option and a log option on one folder and picture, set up in
// either order: the second is refused when the list connects, stores
// nothing and says so, and the first's file holds every reading in its own
// form (the workbook as openpyxl reads it, or the log's lines).
TEST_F(ExcelServerTest, ExcelAndLogOptionsOnOnePictureInEitherOrder) {
  RegisterBuiltinStores();
  for (const bool excel_first : {true, false}) {
    fs::remove_all("LOG");
    TRuraDodudGroups groups;
    for (const uint8_t type :
         {excel_first ? kStoreExcel : kStoreLogger, excel_first ? kStoreLogger : kStoreExcel}) {
      auto item = std::make_unique<TRuraDodudGroupItem>();
      item->Setup.Enabled = true;
      item->Setup.StoreType = type;
      item->Setup.DatabaseName = type == kStoreExcel ? "QVExcel" : "QVLog";
      item->Store = CreateStore(item->Setup, MakeContext(lookup_, {.Workbooks = &g_workbooks}));
      groups.Add(std::move(item));
    }
    const std::string first = excel_first ? "QVExcel" : "QVLog";
    const std::string second = excel_first ? "QVLog" : "QVExcel";
    groups.PrimaryName = first;
    std::string info, error;
    ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, error)) << error;
    EXPECT_EQ(error.rfind("Error 680: Storage option \"" + second + "\" (", 0), 0u) << error;
    EXPECT_NE(error.find("would be the data files of storage option \"" + first + "\""),
              std::string::npos)
        << error;
    std::string lines;
    for (int i = 0; i < 5; ++i) {
      const std::string time = Tag(At(2003, 12, 31, 10, i));
      EXPECT_TRUE(groups.StoreDataValue("STN1", "WL", "$GOESRANDOM", time, std::to_string(i), false,
                                        info, error));
      EXPECT_NE(error.find("Storage option \"" + second + "\" stores nothing"), std::string::npos)
          << error;
      lines += time + ",STN1.WL," + std::to_string(i) + "\r\n";
    }
    groups.DisconnectAll(info, error);
    if (excel_first) {
      const Rows rows = ReadBook("LOG/20031231.log");
      ASSERT_EQ(rows.size(), 6u) << "a header and five rows";
      int at = 0;
      for (const auto& [number, cells] : rows) {
        if (at > 0) {
          EXPECT_EQ(cells, (std::vector<std::string>{Tag(At(2003, 12, 31, 10, at - 1)),
                                                     std::to_string(at - 1)}));
        }
        ++at;
      }
    } else {
      EXPECT_EQ(ReadFile("LOG/20031231.log"), lines);
    }
  }
}

}  // namespace
}  // namespace qv
