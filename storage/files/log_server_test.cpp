/*
 * Exercises the text log store against real files in a temporary folder, with setup answers from
 * an in-memory lookup and a clock the test can set. The fixture gives each test its own folder and
 * makes it the current directory, so the store's relative log folders resolve inside it. Each test
 * builds a store through MakeStore, writes readings through Store or the store's own calls, then
 * reads the files back from disk. Expected messages and file contents are compared as exact
 * strings, so any change to wording, separators or line endings fails here.
 */
#include "storage/files/log_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Fills the unnamed hour, minute and second with zero, so a case names only the parts of the time
// it cares about.
TimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, second);
}

// The time tag readings carry; PeriodSwitching builds its expected lines from it, so it must be
// the same text the store writes at the start of each line.
std::string Tag(TimeValue time) { return FormatText("%j", time); }

// Binary mode keeps each "\r\n" as two bytes for the comparisons; a file that does not exist comes
// back as an empty string, so the check fails on content rather than throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "S0", "S1", ... built without operator+ on a literal (GCC 12 warns
// wrongly about it).
std::string StationName(int i) {
  std::string name = "S";
  name += std::to_string(i);
  return name;
}

// Runs each test in a fresh folder of its own, so that the relative folder
// "LOG\" of the setup records lands there.
class LogServerTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so concurrent runs and different tests
  // never share a folder; remove_all first clears what a crashed earlier run left. Every listed
  // station and sensor pair is enabled, so readings are not filtered out unless a test changes the
  // lookup; "../x" is enabled for the folder escape test.
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("qv_log_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    for (const char* sensor : {"WL", "Stage", "Q"}) {
      for (const char* station : {"STN1", "Pump1", "PUMP1", "../x"}) {
        lookup_->SetSensor(station, sensor, "Enable", "TRUE");
      }
    }
  }
  // The old directory is restored before the folder is removed, so the process is never left
  // inside a deleted directory.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  // StoreType is forced to the logger whatever the caller passed. Prepare runs before Connect, and
  // the error is seeded with text so the check proves Connect clears it on success.
  std::unique_ptr<TLOGServer> MakeStore(TRuraDodudGroupSetup setup = {}) {
    setup.StoreType = kStoreLogger;
    auto store = std::make_unique<TLOGServer>(setup, MakeContext(lookup_, {.Env = &clock_}));
    store->Prepare();
    std::string error = "stale";
    EXPECT_TRUE(store->Connect("qvruradodud", error));
    EXPECT_EQ(error, "");
    return store;
  }

  // info_ and error_ are cleared first, so each check sees only the messages of this one call.
  bool Store(TLOGServer& store, const std::string& station, const std::string& sensor,
             TimeValue time, const std::string& value = "1") {
    info_.clear();
    error_.clear();
    return store.StoreDataValue(station, sensor, "$GOESRANDOM", Tag(time), value, false, info_,
                                error_);
  }

  // Shared with the store's context, so a test can change enabled sensors or reachability after
  // the store exists.
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  // The real clock until a test sets one.
  TFaultyEnv clock_{PosixEnv()};
  fs::path previous_;
  fs::path folder_;
  std::string info_;
  std::string error_;
};

// The setup folder is written with a backslash; on disk it must become the folder LOG, while
// DataLogFileName still reports the backslash form.
TEST_F(LogServerTest, LineLayoutAndBackslashFolder) {
  auto store = MakeStore();
  EXPECT_TRUE(store->IsConnected());
  EXPECT_TRUE(Store(*store, "Pump1", "Stage", At(2003, 12, 31, 10), "12.5"));
  EXPECT_EQ(info_, "Logged data values for: \"Pump1\" for 12/31/2003 10:00:00");
  EXPECT_EQ(error_, "");
  EXPECT_EQ(ReadFile("LOG/20031231.log"), "12/31/2003 10:00:00,Pump1.Stage,12.5\r\n");
  EXPECT_FALSE(fs::exists("LOG\\20031231.log")) << "a backslash is a folder separator";
  EXPECT_EQ(store->GetLastLine(), "12/31/2003 10:00:00,Pump1.Stage,12.5");
  EXPECT_EQ(store->DataLogFileName(), "LOG\\20031231.log");
}

TEST_F(LogServerTest, LinesAreOnDiskWhenTheCallReturns) {
  auto store = MakeStore();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10, i), std::to_string(i)));
    // Each line here is 31 bytes: 19 for the time, a comma, 7 for "STN1.WL", a comma, one digit
    // and "\r\n". So the size after write i is (i + 1) * 31, which holds only if every line is on
    // disk before the next write.
    EXPECT_EQ(ReadFile("LOG/20031231.log").size(), static_cast<size_t>(i + 1) * 31);
  }
  EXPECT_TRUE(store->DataLogOpen());
}

// The setup application cannot be reached and never said whether the
// sensor is enabled: the reading is reported as not stored, not dropped in
// silence; a backup log, whose store has reported it, writes it.
TEST_F(LogServerTest, ReadingsTheSetupCannotDecideAreReported) {
  auto store = MakeStore();
  lookup_->SetUnreachable(true);
  EXPECT_FALSE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10), "4.5"));
  EXPECT_EQ(error_,
            "Error 661: QV Setup cannot be reached and the setup of \"STN1.WL\" is not known: "
            "data for 12/31/2003 10:00:00 not stored");
  EXPECT_FALSE(fs::exists("LOG/20031231.log"));

  // With undecided readings let through, the same reading that was refused is now written.
  store->SetWritesUndecided(true);
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10), "4.5")) << error_;
  EXPECT_EQ(ReadFile("LOG/20031231.log"), "12/31/2003 10:00:00,STN1.WL,4.5\r\n");

  // A sensor the setup application said is not enabled stays filtered out.
  lookup_->SetUnreachable(false);
  // A sensor set to "FALSE" returns true with no error and adds no line, unlike the undecided case
  // above.
  lookup_->SetSensor("STN1", "Off", "Enable", "FALSE");
  EXPECT_TRUE(Store(*store, "STN1", "Off", At(2003, 12, 31, 11), "1"));
  EXPECT_EQ(error_, "");
  EXPECT_EQ(ReadFile("LOG/20031231.log"), "12/31/2003 10:00:00,STN1.WL,4.5\r\n");
}

// One file name picture and two reading times, with the file each time must land in.
struct SwitchCase {
  const char* picture;
  TimeValue first;
  TimeValue second;
  const char* first_file;
  const char* second_file;  // same as first_file: no switch
};

TEST_F(LogServerTest, PeriodSwitching) {
  // Cases: the last second of a day against the next midnight, which switches files; a picture
  // whose expected names put 05:59 in the file ending "00" and 06:00 in the one ending "06"; a
  // picture with only the day of the month, so a month later is the same file; and a picture with
  // no date field at all.
  const SwitchCase cases[] = {
      {"yyyymmdd.log", At(2003, 12, 31, 23, 59, 59), At(2004, 1, 1), "LOG/20031231.log",
       "LOG/20040101.log"},
      {"yymmddhh#06.log", At(2003, 12, 31, 5, 59), At(2003, 12, 31, 6), "LOG/03123100.log",
       "LOG/03123106.log"},
      {"dd.log", At(2004, 1, 5, 10), At(2004, 2, 5, 10), "LOG/05.log", "LOG/05.log"},
      {"data.log", At(2004, 1, 5), At(2005, 6, 7), "LOG/data.log", "LOG/data.log"},
  };
  for (const SwitchCase& c : cases) {
    // Cleared per case, so the directory count below sees only this case's files.
    fs::remove_all("LOG");
    TRuraDodudGroupSetup setup;
    setup.FileNamePicture = c.picture;
    auto store = MakeStore(setup);
    ASSERT_TRUE(Store(*store, "STN1", "WL", c.first, "1")) << c.picture << error_;
    ASSERT_TRUE(Store(*store, "STN1", "WL", c.second, "2")) << c.picture << error_;
    const std::string first_line = Tag(c.first) + ",STN1.WL,1\r\n";
    const std::string second_line = Tag(c.second) + ",STN1.WL,2\r\n";
    if (std::string(c.first_file) == c.second_file) {
      EXPECT_EQ(ReadFile(c.first_file), first_line + second_line) << c.picture;
    } else {
      EXPECT_EQ(ReadFile(c.first_file), first_line) << c.picture;
      EXPECT_EQ(ReadFile(c.second_file), second_line) << c.picture;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("LOG"), fs::directory_iterator()),
              std::string(c.first_file) == c.second_file ? 1 : 2)
        << c.picture;
  }
}

// An earlier reading is written to its own day's file even after a later day's file was opened,
// and the next later reading appends to the later file again.
TEST_F(LogServerTest, EarlierReadingGoesBackToItsFile) {
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 2, 1), "a"));
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 1, 23), "b"));
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 1, 2, 2), "c"));
  EXPECT_EQ(ReadFile("LOG/20040101.log"), "01/01/2004 23:00:00,STN1.WL,b\r\n");
  EXPECT_EQ(ReadFile("LOG/20040102.log"),
            "01/02/2004 01:00:00,STN1.WL,a\r\n01/02/2004 02:00:00,STN1.WL,c\r\n");
}

// The station goes in front of the whole name of a relative folder, and
// stays in the name after a change of period.
TEST_F(LogServerTest, FileNameModes) {
  struct ModeCase {
    int mode;
    const char* file;
    const char* next_file;
  };
  // Mode 7 is out of range and leaves the name as the picture gives it, as mode 0 does.
  const ModeCase cases[] = {
      {0, "LOG/20031231.log", "LOG/20040101.log"},
      {1, "PUMP1 LOG/20031231.log", "PUMP1 LOG/20040101.log"},
      {2, "LOG/20031231.log PUMP1", "LOG/20040101.log PUMP1"},
      {3, "PUMP1 LOG/20031231.log PUMP1", "PUMP1 LOG/20040101.log PUMP1"},
      {7, "LOG/20031231.log", "LOG/20040101.log"},
  };
  for (const ModeCase& c : cases) {
    // Both possible folders are cleared, since mode 0 and mode 1 write into different ones.
    for (const char* folder : {"LOG", "PUMP1 LOG"}) fs::remove_all(folder);
    TRuraDodudGroupSetup setup;
    setup.FileNameMode = static_cast<uint8_t>(c.mode);
    auto store = MakeStore(setup);
    ASSERT_TRUE(Store(*store, "PUMP1", "WL", At(2003, 12, 31, 10), "a")) << error_;
    ASSERT_TRUE(Store(*store, "PUMP1", "WL", At(2004, 1, 1, 10), "b")) << error_;
    EXPECT_EQ(ReadFile(c.file), "12/31/2003 10:00:00,PUMP1.WL,a\r\n") << c.mode;
    EXPECT_EQ(ReadFile(c.next_file), "01/01/2004 10:00:00,PUMP1.WL,b\r\n") << c.mode;
  }
}

// An absolute folder keeps its root: the station goes before the file's
// own name inside it.
TEST_F(LogServerTest, FileNameModesInAnAbsoluteFolder) {
  TRuraDodudGroupSetup setup;
  // A setup-style folder ends in a backslash; with mode 3 the station lands both before and after
  // the file's own name inside ABS.
  setup.LogFolder = (folder_ / "ABS").string() + "\\";
  setup.FileNameMode = 3;
  auto store = MakeStore(setup);
  ASSERT_TRUE(Store(*store, "PUMP1", "WL", At(2003, 12, 31, 10), "a")) << error_;
  EXPECT_EQ(ReadFile(folder_ / "ABS" / "PUMP1 20031231.log PUMP1"),
            "12/31/2003 10:00:00,PUMP1.WL,a\r\n");
}

// Every station writes to its own file, however the readings interleave
// and across a change of period; the data logs close together.
TEST_F(LogServerTest, EachStationHasItsOwnFile) {
  // A1 and B2 are enabled here since SetUp covers only its own station list.
  for (const char* station : {"A1", "B2"}) lookup_->SetSensor(station, "WL", "Enable", "TRUE");
  TRuraDodudGroupSetup setup;
  setup.FileNameMode = 1;
  auto store = MakeStore(setup);
  ASSERT_TRUE(Store(*store, "A1", "WL", At(2003, 12, 31, 10), "1"));
  ASSERT_TRUE(Store(*store, "B2", "WL", At(2003, 12, 31, 10), "2"));
  ASSERT_TRUE(Store(*store, "A1", "WL", At(2003, 12, 31, 11), "3"));
  // Interleaved readings from two stations keep two files open, one per station.
  EXPECT_EQ(store->OpenDataLogCount(), 2u);
  ASSERT_TRUE(Store(*store, "B2", "WL", At(2004, 1, 1, 0), "4"));
  EXPECT_EQ(store->OpenDataLogCount(), 1u) << "a new period closes the old files";
  ASSERT_TRUE(Store(*store, "A1", "WL", At(2004, 1, 1, 1), "5"));
  EXPECT_EQ(ReadFile("A1 LOG/20031231.log"),
            "12/31/2003 10:00:00,A1.WL,1\r\n12/31/2003 11:00:00,A1.WL,3\r\n");
  EXPECT_EQ(ReadFile("B2 LOG/20031231.log"), "12/31/2003 10:00:00,B2.WL,2\r\n");
  EXPECT_EQ(ReadFile("B2 LOG/20040101.log"), "01/01/2004 00:00:00,B2.WL,4\r\n");
  EXPECT_EQ(ReadFile("A1 LOG/20040101.log"), "01/01/2004 01:00:00,A1.WL,5\r\n");
  // With mode 1 every file lives under a "<station> LOG" folder, so no plain LOG folder is ever
  // made.
  EXPECT_FALSE(fs::exists("LOG"));
  EXPECT_TRUE(store->Disconnect());
  EXPECT_EQ(store->OpenDataLogCount(), 0u);
}

// More stations than open files: the least recently written is closed and
// opened again when its station comes back; no line is lost or misfiled.
TEST_F(LogServerTest, OpenStationFilesAreBounded) {
  // Eight more stations than the cap, so every round must close files and open others.
  const int stations = static_cast<int>(TLOGServer::kMaxOpenDataLogs) + 8;
  for (int i = 0; i < stations; ++i) {
    lookup_->SetSensor(StationName(i), "WL", "Enable", "TRUE");
  }
  TRuraDodudGroupSetup setup;
  setup.FileNameMode = 2;
  auto store = MakeStore(setup);
  // The second round reopens files the first round closed; the expected text checks that the 11:00
  // line is appended after the 10:00 line and not in place of it.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < stations; ++i) {
      ASSERT_TRUE(
          Store(*store, StationName(i), "WL", At(2003, 12, 31, 10 + round), std::to_string(round)))
          << error_;
      EXPECT_LE(store->OpenDataLogCount(), TLOGServer::kMaxOpenDataLogs);
    }
  }
  for (int i = 0; i < stations; ++i) {
    const std::string station = StationName(i);
    const std::string lines = FormatText(
        "12/31/2003 10:00:00,%p.WL,0\r\n12/31/2003 11:00:00,%p.WL,1\r\n", station, station);
    // Mode 2 appends a blank and the station to the whole name, for example "20031231.log S0"
    // inside LOG.
    EXPECT_EQ(ReadFile(fs::path("LOG") / FormatText("20031231.log %p", station)), lines);
  }
}

TEST_F(LogServerTest, StationCannotLeaveTheLogFolder) {
  TRuraDodudGroupSetup setup;
  setup.FileNameMode = 2;
  auto store = MakeStore(setup);
  // SafeNamePart turns "../x" into "_._x"; the count of 1 proves only the LOG folder was made
  // beside it.
  ASSERT_TRUE(Store(*store, "../x", "WL", At(2003, 12, 31, 10)));
  EXPECT_TRUE(fs::exists("LOG/20031231.log _._x"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(LogServerTest, EmptyTimeTagMeansNow) {
  // With an empty tag, the clock's time decides both the line's time and the day of the file.
  clock_.Clock = EncodeTimeValue(2004, 2, 29, 12, 0, 0);
  auto store = MakeStore();
  std::string info, error;
  ASSERT_TRUE(store->StoreDataValue("STN1", "WL", "$CURRENT", "", "7", false, info, error));
  EXPECT_EQ(ReadFile("LOG/20040229.log"), "02/29/2004 12:00:00,STN1.WL,7\r\n");
}

// A time tag that does not scan (also one past the last time a time value
// holds) is refused with the reading's text, never written under 1984 or a
// wrapped time.
TEST_F(LogServerTest, TimeTagsThatDoNotScanAreRefused) {
  auto store = MakeStore();
  // The error quotes the tag as received, followed by the rest of the reading's line.
  for (const char* tag : {"01/01/2060 00:00:00", "01/01/2170 00:00:00", "yesterday"}) {
    std::string info, error;
    EXPECT_FALSE(store->StoreDataValue("STN1", "WL", "$GOESRANDOM", tag, "7", false, info, error));
    EXPECT_EQ(error, FormatText("Error 611: Unable to decode date/time in STN1 data for data "
                                "\"%p,STN1.WL,7\"",
                                tag));
  }
  EXPECT_FALSE(fs::exists("LOG"));
}

// A tag that reads but is not the printed form of its time is written as
// the printed time, in the file of that time's day.
TEST_F(LogServerTest, TagsThatAreNotThePrintedTimeAreWrittenPrinted) {
  struct TCase {
    const char* Tag;
    const char* File;
    const char* Line;
  };
  // Cases: fields without leading zeros; a February 29 in a year without one, which rolls to March
  // 1; hour 24, which becomes midnight of the next day; and a real leap day, which stays.
  for (const TCase& c : {
           TCase{"1/2/2003 4:05:06", "LOG/20030102.log", "01/02/2003 04:05:06,STN1.WL,7\r\n"},
           TCase{"02/29/2003 10:00:00", "LOG/20030301.log", "03/01/2003 10:00:00,STN1.WL,7\r\n"},
           TCase{"12/31/2003 24:00:00", "LOG/20040101.log", "01/01/2004 00:00:00,STN1.WL,7\r\n"},
           TCase{"02/29/2004 10:00:00", "LOG/20040229.log", "02/29/2004 10:00:00,STN1.WL,7\r\n"},
       }) {
    auto store = MakeStore();
    std::string info, error;
    ASSERT_TRUE(store->StoreDataValue("STN1", "WL", "$GOESRANDOM", c.Tag, "7", false, info, error))
        << c.Tag;
    // The file is closed before LOG is removed for the next case.
    store->Disconnect();
    EXPECT_EQ(ReadFile(c.File), c.Line) << c.Tag;
    fs::remove_all("LOG");
  }
}

// Pausing, a station with no enabled sensor (STN9 is never set) and an empty station each return
// true with no message and no file.
TEST_F(LogServerTest, PausedOrFilteredStoresNothingAndSaysNothing) {
  auto store = MakeStore();
  store->SetPaused(true);
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  store->SetPaused(false);
  EXPECT_TRUE(Store(*store, "STN9", "WL", At(2003, 12, 31, 10))) << "sensor not enabled";
  EXPECT_TRUE(Store(*store, "", "WL", At(2003, 12, 31, 10)));
  EXPECT_EQ(info_ + error_, "");
  EXPECT_FALSE(fs::exists("LOG"));
}

TEST_F(LogServerTest, RoundedTimeIsLogged) {
  // A 15 minute round-off moves 10:08 to 10:15; both the written line and the info message use the
  // rounded time.
  lookup_->SetSensor("STN1", "WL", "RoundOffTime", "00:15:00");
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10, 8)));
  EXPECT_EQ(ReadFile("LOG/20031231.log"), "12/31/2003 10:15:00,STN1.WL,1\r\n");
  EXPECT_EQ(info_, "Logged data values for: \"STN1\" for 12/31/2003 10:15:00");
}

TEST_F(LogServerTest, WriteFailureIsMessage624AndRecovers) {
  { std::ofstream blocker("LOG"); }  // a file where the folder should be
  auto store = MakeStore();
  // A file named LOG blocks the folder, so the write fails with message 624, which quotes the file
  // in backslash form and the full line.
  EXPECT_FALSE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  EXPECT_EQ(error_,
            "Error 624: Unable to write to Log file - \"LOG\\20031231.log\" data for: "
            "\"12/31/2003 10:00:00,STN1.WL,1\"");
  EXPECT_FALSE(store->DataLogOpen());
  fs::remove("LOG");
  // After the blocker is removed the next write succeeds, so a failed write leaves the store able
  // to try again.
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 11)));
  EXPECT_EQ(ReadFile("LOG/20031231.log"), "12/31/2003 11:00:00,STN1.WL,1\r\n");
}

// Quality text is written as given with "\r\n" appended, into files named by the two-digit year,
// month and day. A time one second past midnight starts the next day's file.
TEST_F(LogServerTest, QualityLogs) {
  auto store = MakeStore();
  std::string info, error;
  ASSERT_TRUE(
      store->StoreGoesQuality("STN1", "$QUALITY", "12/31/2003 10:00:00", "goes,q,1", info, error));
  EXPECT_EQ(info, "Logged Quality data: \" - STN1\" at \"12/31/2003 10:00:00\"");
  ASSERT_TRUE(
      store->StoreRtuQuality("STN1", "RTUQC", "12/31/2003 10:00:00", "rtu,q,2", info, error));
  EXPECT_EQ(info, "Logged RTU Quality data: \"STN1\" at \"12/31/2003 10:00:00\"");
  ASSERT_TRUE(
      store->StoreGoesQuality("STN1", "$QUALITY", "01/01/2004 00:00:01", "goes,q,3", info, error));
  EXPECT_EQ(ReadFile("LOG/QL031231.Log"), "goes,q,1\r\n");
  EXPECT_EQ(ReadFile("LOG/QL040101.Log"), "goes,q,3\r\n");
  EXPECT_EQ(ReadFile("LOG/RTUQL031231.Log"), "rtu,q,2\r\n");
  EXPECT_TRUE(store->Disconnect());
  EXPECT_TRUE(store->GoesQualityLogOpen()) << "Disconnect leaves the quality logs open";
  EXPECT_TRUE(store->RtuQualityLogOpen());
  store->Prepare();
  EXPECT_FALSE(store->GoesQualityLogOpen()) << "Prepare closes them";
  EXPECT_FALSE(store->RtuQualityLogOpen());
}

TEST_F(LogServerTest, QualityLogsFollowTheContext) {
  // A context built by hand, whose quality log folder and picture replace the default ones; the
  // store is never connected before storing quality data.
  auto context = std::make_shared<TStorageContext>();
  context->Services.Env = PosixEnv();
  context->Lookup = lookup_;
  context->GoesQualityLog = {"QUAL\\", "Gyyyymmdd.txt"};
  TLOGServer store(TRuraDodudGroupSetup{}, context);
  store.Prepare();
  std::string info, error;
  ASSERT_TRUE(store.StoreGoesQuality("STN1", "", "12/31/2003 10:00:00", "g", info, error));
  EXPECT_EQ(ReadFile("QUAL/G20031231.txt"), "g\r\n");
}

TEST_F(LogServerTest, QualityWriteFailureIsMessage613) {
  { std::ofstream blocker("LOG"); }
  auto store = MakeStore();
  std::string info, error;
  // Quality write failures report message 613 with the station and time, not the 624 message of
  // data lines.
  EXPECT_FALSE(store->StoreRtuQuality("STN1", "", "12/31/2003 10:00:00", "q", info, error));
  EXPECT_EQ(error, "Error 613: Unable to insert Quality data for STN1 at \"12/31/2003 10:00:00\"");
  fs::remove("LOG");
  EXPECT_TRUE(store->StoreRtuQuality("STN1", "", "12/31/2003 10:00:00", "q", info, error));
}

// The clock is nine in the morning of February 1 with KeepDays 10, so the January 21 file is
// deleted and the January 22 one is kept. With KeepDays 0 nothing is deleted, and all six files
// stay.
TEST_F(LogServerTest, PurgeByKeepDays) {
  clock_.Clock = EncodeTimeValue(2004, 2, 1, 9, 0, 0);
  fs::create_directories("LOG");
  for (const char* name : {"20040121.log", "20040122.log", "20040131.log", "20031201.LOG",
                           "QL040101.Log", "notes.txt"}) {
    std::ofstream(fs::path("LOG") / name) << "x\r\n";
  }
  TRuraDodudGroupSetup setup;
  setup.KeepDays = 0;
  auto keep_all = MakeStore(setup);
  std::string info, error;
  EXPECT_TRUE(keep_all->PurgeOldData(info, error));
  EXPECT_EQ(std::distance(fs::directory_iterator("LOG"), fs::directory_iterator()), 6);

  setup.KeepDays = 10;
  auto store = MakeStore(setup);
  // This write opens the data log, so the purge below has an open file to close.
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 2, 1, 8)));
  EXPECT_TRUE(store->PurgeOldData(info, error));
  EXPECT_EQ(error, "");
  EXPECT_NE(info.find("Deleted Log file - \"LOG\\20040121.log\""), std::string::npos) << info;
  // An uppercase ".LOG" extension is matched as a dated log too, while the quality file and
  // notes.txt are left alone.
  EXPECT_NE(info.find("Deleted Log file - \"LOG\\20031201.LOG\""), std::string::npos) << info;
  // Several deletions are reported in one info text joined by "\r\n".
  EXPECT_NE(info.find("\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("LOG/20040121.log"));
  EXPECT_FALSE(fs::exists("LOG/20031201.LOG"));
  for (const char* kept :
       {"20040122.log", "20040131.log", "20040201.log", "QL040101.Log", "notes.txt"}) {
    EXPECT_TRUE(fs::exists(fs::path("LOG") / kept)) << kept;
  }
  EXPECT_FALSE(store->DataLogOpen()) << "a deletion closes the data log";
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2004, 2, 1, 9)));
  // After the purge closed it, the next reading reopens the day's file and appends to the line
  // already there.
  EXPECT_EQ(ReadFile("LOG/20040201.log"),
            "02/01/2004 08:00:00,STN1.WL,1\r\n02/01/2004 09:00:00,STN1.WL,1\r\n");
}

// A station's digits never count as a date: yesterday's station file is
// kept, the old station files are deleted wherever the mode puts them, and
// nothing else is touched: not even the plain dated name, which this
// option never writes.
TEST_F(LogServerTest, PurgeOfStationFiles) {
  // With the clock on the 13th and KeepDays 10, the station file of the 12th is kept and that of
  // the 1st is deleted. info names exactly one file, so neither the plain dated name in LOG nor
  // the file in OLD was deleted.
  clock_.Clock = EncodeTimeValue(2026, 12, 13, 9, 0, 0);
  const fs::path absolute = folder_ / "ABS7";
  for (const fs::path& name :
       {fs::path("PUMP7 LOG/20261212.log"), fs::path("PUMP7 LOG/20261201.log"),
        fs::path("LOG/20261130.log"), fs::path("LOG/QL261101.Log"), fs::path("PUMP7 LOG/notes.log"),
        fs::path("OLD/20261101.log"), absolute / "PUMP7 20261212.log",
        absolute / "PUMP7 20261101.log"}) {
    fs::create_directories(name.parent_path());
    std::ofstream(name) << "x\r\n";
  }
  TRuraDodudGroupSetup setup;
  setup.KeepDays = 10;
  setup.FileNameMode = 1;
  auto store = MakeStore(setup);
  std::string info, error;
  EXPECT_TRUE(store->PurgeOldData(info, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(info, "Deleted Log file - \"PUMP7 LOG\\20261201.log\"");
  for (const char* kept : {"PUMP7 LOG/20261212.log", "LOG/20261130.log", "LOG/QL261101.Log",
                           "PUMP7 LOG/notes.log", "OLD/20261101.log"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }

  // With an absolute folder the station goes before the file's own name, and the purge finds those
  // files there too.
  setup.LogFolder = absolute.string() + "\\";
  auto absolute_store = MakeStore(setup);
  EXPECT_TRUE(absolute_store->PurgeOldData(info, error));
  EXPECT_TRUE(fs::exists(absolute / "PUMP7 20261212.log"));
  EXPECT_FALSE(fs::exists(absolute / "PUMP7 20261101.log"));
}

// A file that begins as a workbook or an XML document is another store's
// (a workbook option, an XML option on the same picture): the log store
// neither cuts it at its last line feed nor appends to it, and says why.
TEST_F(LogServerTest, NoLineGoesIntoAnotherStoresFile) {
  struct Case {
    std::string head;
    const char* kind;
  };
  const Case cases[] = {
      {std::string("PK\x03\x04\x14\x00\x06\x00\n[Content_Types].xml", 28), "a workbook"},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), "a workbook"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\n", 9), "a workbook"},
      {"<?xml version=\"1.0\"?>\r\n<QV_DATA>\r\n</QV_DATA>\r\n", "an XML document"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<QV_DATA/>", "an XML document"},
  };
  fs::create_directories("LOG");
  for (const Case& c : cases) {
    // The same head is written to the data file and to the quality file the store will pick for
    // this time.
    std::ofstream(fs::path("LOG/20031231.log"), std::ios::binary) << c.head;
    std::ofstream(fs::path("LOG/QL031231.Log"), std::ios::binary) << c.head;
    auto store = MakeStore();
    // The store refuses with message 624 followed by 681, which says what the file begins as.
    EXPECT_FALSE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
    EXPECT_EQ(
        error_,
        std::string("Error 624: Unable to write to Log file - \"LOG\\20031231.log\" data for: "
                    "\"12/31/2003 10:00:00,STN1.WL,1\"\r\nError 681: \"LOG\\20031231.log\" "
                    "begins as ") +
            c.kind + ", not as a text log: no line is written into it");
    EXPECT_EQ(ReadFile("LOG/20031231.log"), c.head);
    std::string info, error;
    EXPECT_FALSE(
        store->StoreGoesQuality("STN1", "$QUALITY", "12/31/2003 10:00:00", "a,b", info, error));
    EXPECT_EQ(error,
              std::string("Error 613: Unable to insert Quality data for STN1 at \"12/31/2003 "
                          "10:00:00\"\r\nError 681: \"LOG\\QL031231.Log\" begins as ") +
                  c.kind + ", not as a text log: no line is written into it");
    EXPECT_EQ(ReadFile("LOG/QL031231.Log"), c.head);
  }
  // A log whose last line a crash cut short is still the store's own.
  std::ofstream(fs::path("LOG/20031231.log"), std::ios::binary) << "PK1,half";
  auto store = MakeStore();
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10))) << error_;
  EXPECT_EQ(ReadFile("LOG/20031231.log"), "12/31/2003 10:00:00,STN1.WL,1\r\n");
}

TEST_F(LogServerTest, PurgeOfAMissingFolderFindsNothing) {
  TRuraDodudGroupSetup setup;
  setup.KeepDays = 3;
  setup.LogFolder = "NOWHERE\\";
  auto store = MakeStore(setup);
  std::string info = "stale", error = "stale";
  // A folder that does not exist is no error: both texts are cleared and the call returns true.
  EXPECT_TRUE(store->PurgeOldData(info, error));
  EXPECT_EQ(info + error, "");
}

// ObjectExists and RemoveFile take a bare file name and look for it in the log folder. Removing a
// file that is not there returns false; removing the open data log also closes it.
TEST_F(LogServerTest, FilesByBareName) {
  auto store = MakeStore();
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10)));
  EXPECT_TRUE(store->ObjectExists("20031231.log"));
  EXPECT_FALSE(store->ObjectExists("20031230.log"));
  EXPECT_FALSE(store->RemoveFile("20031230.log", true));
  EXPECT_TRUE(store->RemoveFile("20031231.log", true));
  EXPECT_FALSE(fs::exists("LOG/20031231.log"));
  EXPECT_FALSE(store->DataLogOpen());
}

TEST_F(LogServerTest, PrepareTakesTheExtension) {
  // The extension is the text from the last dot on, only if that dot is in the file's own name:
  // "a.b\yyyymmdd" has its only dot in the folder, so there is none, and "x.y.TXT" gives ".TXT".
  const std::pair<const char*, const char*> cases[] = {
      {"yyyymmdd.log", ".log"}, {"yyyymmdd", ""}, {"a.b\\yyyymmdd", ""}, {"x.y.TXT", ".TXT"}};
  for (const auto& [picture, extension] : cases) {
    TRuraDodudGroupSetup setup;
    setup.FileNamePicture = picture;
    auto store = MakeStore(setup);
    EXPECT_EQ(store->GetExtension(), extension) << picture;
  }
}

TEST_F(LogServerTest, ReadingTextsGoThroughTheLog) {
  auto store = MakeStore();
  std::string info, error;
  // The text holds one time followed by sensor and value pairs; each pair is written as its own
  // line with the station in front of the sensor.
  ASSERT_TRUE(store->StoreItemValueAt("STN1", "$GOESTIMED", "12/31/2003 10:00:00,WL,1.5,Q,2", false,
                                      info, error));
  EXPECT_EQ(ReadFile("LOG/20031231.log"),
            "12/31/2003 10:00:00,STN1.WL,1.5\r\n12/31/2003 10:00:00,STN1.Q,2\r\n");
}

}  // namespace
}  // namespace qv
