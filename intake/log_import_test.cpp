/*
 * Tests the log import against real files in a temporary folder of its own: each fixture test
 * writes a file, runs ImportFile with a status sink that keeps every line, then pops the queued
 * records to check their station, sensor, value, kind, data type and source. Env wrappers take
 * over file access to make the open or a later read fail. Separate tests pin the import-source
 * choice order, the ".LOG" renaming and FindImportFile's lookup of the one other letter case.
 */
#include "intake/log_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/posix_env.h"
#include "text/time_value.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Keeps each status line with its level, so a test can check both the exact text and that nothing
// was reported at all.
class Lines : public IStatusSink {
 public:
  void AddStatusLine(std::string_view text, TMessageLevel level) override {
    lines.emplace_back(text);
    levels.push_back(level);
  }
  int DetailLevel() const override { return detail; }
  std::vector<std::string> lines;
  std::vector<TMessageLevel> levels;
  // Medium detail by default; the high-detail test raises it so the import echoes each line it
  // reads.
  int detail = kDetailMed;
};

class LogImportTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so status_ and event_ are declared before queue_ and
  // intake_, which take them; the folder name carries the process id so test runs in parallel
  // processes do not share files.
  LogImportTest() : queue_(nullptr, event_), intake_(status_, queue_, event_, not_ready_) {
    folder_ = fs::temp_directory_path() / ("qv-import-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  // Removes the folder with every file and subfolder written into it.
  ~LogImportTest() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& content) {
    // Binary mode, so "\r\n" line ends and an embedded '\0' reach the file byte for byte.
    std::ofstream(folder_ / name, std::ios::binary) << content;
    return (folder_ / name).string();
  }
  // Pops until the queue is empty, oldest first, so the vector's order is the order in which the
  // import queued the records.
  std::vector<std::unique_ptr<TInputSensorItem>> Records() {
    std::vector<std::unique_ptr<TInputSensorItem>> records;
    std::unique_ptr<TInputSensorItem> record;
    while (queue_.Pop(record)) records.push_back(std::move(record));
    return records;
  }

  fs::path folder_;
  Lines status_;
  TDataAvailableEvent event_;
  TInputStationSensorBuffer queue_;
  std::atomic<bool> not_ready_{true};  // an import is not refused while not ready
  TReadingIntake intake_;
};

// The header line and the garbage line both fail to scan as a date and time, so they are skipped
// silently, and the status log stays empty; two lines make records, three of them, as the first
// line holds two station.sensor,value triples.
TEST_F(LogImportTest, HeaderLineAlarmAndUnscannableLine) {
  const std::string file = Write("site1.LOG",
                                 "Date,Station.Sensor,Value\r\n"
                                 "01/02/2003 04:05:06,STN1.WL,12.5,STN1.TA,-3\r\n"
                                 "garbage that does not scan\r\n"
                                 "01/02/2003 04:05:06,STN1.WL:2,HIGH\r\n");
  TImportRequest request{file, false, false};
  EXPECT_EQ(ImportFile(*PosixEnv(), request, rsDecode, intake_, status_, event_), 2);
  const auto records = Records();
  ASSERT_EQ(records.size(), 3u);
  // The leading "01/02/2003" is month first: January 2, 2003, at 04:05:06.
  const TimeValue t = EncodeTimeValue(2003, 1, 2, 4, 5, 6);
  EXPECT_EQ(records[0]->Station + "." + records[0]->Sensor + "=" + records[0]->Value,
            "STN1.WL=12.5");
  EXPECT_EQ(records[0]->Kind, rkData);
  EXPECT_EQ(records[0]->DataType, "$TIMETAG");
  EXPECT_EQ(records[0]->Source, rsDecode);
  EXPECT_EQ(records[0]->TimeTag, t);
  // The second triple of the first line keeps that line's station, time and data type.
  EXPECT_EQ(records[1]->Sensor + "=" + records[1]->Value, "TA=-3");
  // The ":2" mark is cut from the sensor name; the record becomes an alarm instead.
  EXPECT_EQ(records[2]->Sensor, "WL");
  EXPECT_EQ(records[2]->Value, "HIGH");
  EXPECT_EQ(records[2]->Kind, rkAlarm);
  EXPECT_EQ(records[2]->DataType, "$REALTIME");
  EXPECT_EQ(records[2]->Source, rsDecode);
  EXPECT_FALSE(records[0]->SkipLastUpdate);
  EXPECT_TRUE(status_.lines.empty());
}

// The first line scans but IgnoreFirstLine drops it, so only STN2's line counts; SkipLastUpdate
// reaches each record.
TEST_F(LogImportTest, OptionsSkipTheFirstLineAndMarkTheRecords) {
  const std::string file = Write("a.LOG",
                                 "01/02/2003 04:05:06,HEAD.ER,1\n"
                                 "01/02/2003 04:05:07,STN2.WL,2\n");
  TImportRequest request{file, true, true};
  EXPECT_EQ(ImportFile(*PosixEnv(), request, rsRtu, intake_, status_, event_), 1);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->Station, "STN2");
  EXPECT_TRUE(records[0]->SkipLastUpdate);
}

TEST_F(LogImportTest, MissingFileReportsError101) {
  // A missing file makes no records and one error line naming the path exactly as requested.
  TImportRequest request{(folder_ / "none.LOG").string(), false, false};
  EXPECT_EQ(ImportFile(*PosixEnv(), request, rsRtu, intake_, status_, event_), 0);
  ASSERT_EQ(status_.lines.size(), 1u);
  EXPECT_EQ(status_.lines[0], "Error 101: Unable to read file " + request.FileName);
  EXPECT_EQ(status_.levels[0], mlError);
}

// The file is read through the env: one that cannot open it reports 101
// for a file that is there.
TEST_F(LogImportTest, TheFileIsReadThroughTheEnv) {
  // Passes every call through to the POSIX env except opening for reading, which gets no file
  // although the file exists.
  struct TNoReads : TEnvWrapper {
    using TEnvWrapper::TEnvWrapper;
    std::unique_ptr<TRandomFile> OpenForReading(const std::string&) override { return nullptr; }
  } no_reads(PosixEnv());
  const std::string file = Write("r.LOG", "01/02/2003 04:05:06,STN1.WL,1\n");
  EXPECT_EQ(ImportFile(no_reads, {file, false, false}, rsRtu, intake_, status_, event_), 0);
  ASSERT_EQ(status_.lines.size(), 1u);
  EXPECT_EQ(status_.lines[0], "Error 101: Unable to read file " + file);
}

// A read error part-way stops the import with 101 after the lines before it.
TEST_F(LogImportTest, AReadErrorPartWayReportsError101) {
  // Reads succeed only at offset 0, so the second chunk's read fails while Size still gives the
  // whole file.
  class TFirstChunkOnly : public TRandomFile {
   public:
    explicit TFirstChunkOnly(std::unique_ptr<TRandomFile> file) : file_(std::move(file)) {}
    bool ReadAt(uint64_t offset, size_t size, std::string& out) override {
      return offset == 0 && file_->ReadAt(offset, size, out);
    }
    bool WriteAt(uint64_t, std::string_view) override { return false; }
    bool Truncate(uint64_t) override { return false; }
    int64_t Size() override { return file_->Size(); }
    bool Sync() override { return true; }
    bool Close() override { return file_->Close(); }

   private:
    std::unique_ptr<TRandomFile> file_;
  };
  struct TFailingReads : TEnvWrapper {
    using TEnvWrapper::TEnvWrapper;
    std::unique_ptr<TRandomFile> OpenForReading(const std::string& path) override {
      auto file = TEnvWrapper::OpenForReading(path);
      return file ? std::make_unique<TFirstChunkOnly>(std::move(file)) : nullptr;
    }
  } failing(PosixEnv());
  std::string content;
  // About 125 KB, more than one chunk, so some lines are imported before the failing read: 0 <
  // imported < 4000 and the error comes last.
  for (int n = 0; n < 4000; ++n)
    content += "01/02/2003 04:05:06,STN1.WL," + std::to_string(n) + "\n";
  const std::string file = Write("cut.LOG", content);
  const int imported = ImportFile(failing, {file, false, false}, rsRtu, intake_, status_, event_);
  EXPECT_GT(imported, 0);
  EXPECT_LT(imported, 4000);
  ASSERT_FALSE(status_.lines.empty());
  EXPECT_EQ(status_.lines.back(), "Error 101: Unable to read file " + file);
}

// Lines are read a chunk at a time: a file of many chunks, with "\r\n" line
// ends and a last line without one, gives every line once.
TEST_F(LogImportTest, LargeFileGivesEveryLineOnce) {
  constexpr int kLines = 5000;  // about 180 KB, several read chunks
  std::string content;
  for (int n = 0; n < kLines; ++n) {
    content += "01/02/2003 04:05:06,STN" + std::to_string(n) + ".WL," + std::to_string(n);
    // No line end after the last line, so the final, unterminated line must still be taken.
    if (n + 1 < kLines) content += "\r\n";
  }
  const std::string file = Write("big.LOG", content);
  EXPECT_EQ(ImportFile(*PosixEnv(), {file, false, false}, rsRtu, intake_, status_, event_), kLines);
  const std::vector<std::unique_ptr<TInputSensorItem>> records = Records();
  ASSERT_EQ(records.size(), static_cast<size_t>(kLines));
  EXPECT_EQ(records.front()->Station, "STN0");
  EXPECT_EQ(records.back()->Station, "STN" + std::to_string(kLines - 1));
}

// At high detail each line is echoed with its data type; the test pins the exact text, double
// space and trailing space included, and "QV RTU" even for a decoder source.
TEST_F(LogImportTest, HighDetailShowsTheLinesAndTheRealtimeSourceText) {
  status_.detail = kDetailHigh;
  const std::string file = Write("b.LOG", "01/02/2003 04:05:06,STN1.WL:2,HIGH\n");
  ImportFile(*PosixEnv(), {file, false, false}, rsDecode, intake_, status_, event_);
  ASSERT_FALSE(status_.lines.empty());
  EXPECT_EQ(status_.lines[0],
            "Received data from  QV RTU:  $REALTIME - 01/02/2003 04:05:06,STN1.WL:2,HIGH ");
}

// A '\0' inside a line does not end it, and a line of empty fields or of the date and time alone
// still counts, since its date and time scan: 3 lines, at least 3 records.
TEST_F(LogImportTest, LinesWithZerosAndOddContentEnd) {
  std::string content = "01/02/2003 04:05:06,STN1.WL,1,";
  content += '\0';
  content += ",STN1.X,2\n01/02/2003 04:05:06,,,,,\n01/02/2003 04:05:06\n";
  const std::string file = Write("c.LOG", content);
  EXPECT_EQ(ImportFile(*PosixEnv(), {file, false, false}, rsRtu, intake_, status_, event_), 3);
  EXPECT_GE(Records().size(), 3u);
}

// Fields run Decode, Rtu, MBRtu connected, then the same three in use; a connected one wins over
// any in-use flag (row 3: only MBRtu connected gives rsMBRtu), and with none connected the first
// in use wins (row 4 gives rsDecode).
TEST(ImportSource, ChoiceOrder) {
  EXPECT_EQ(ChooseImportSource({true, true, true, false, false, false}), rsDecode);
  EXPECT_EQ(ChooseImportSource({false, true, true, true, false, false}), rsRtu);
  EXPECT_EQ(ChooseImportSource({false, false, true, true, true, true}), rsMBRtu);
  EXPECT_EQ(ChooseImportSource({false, false, false, true, true, false}), rsDecode);
  EXPECT_EQ(ChooseImportSource({false, false, false, false, false, true}), rsMBRtu);
  EXPECT_EQ(ChooseImportSource({}), rsRtu);
}

// Only the last dot of the file's own name starts the extension.
TEST(ImportFileName, ReplacesTheExtension) {
  EXPECT_EQ(ImportFileName("C:\\data\\site1.txt"), "C:\\data\\site1.LOG");
  EXPECT_EQ(ImportFileName("site2"), "site2.LOG");
  // Only the file's own name: dots in folders stay, the last dot counts.
  EXPECT_EQ(ImportFileName("C:\\data.v2\\site1"), "C:\\data.v2\\site1.LOG");
  EXPECT_EQ(ImportFileName("/srv/logs.old/20261212.log"), "/srv/logs.old/20261212.LOG");
  EXPECT_EQ(ImportFileName("site.2026.txt"), "site.2026.LOG");
}

// "name.LOG" itself first; else the one other case of it; several other
// cases or none leave "name.LOG" (which the dialog reports missing).
TEST_F(LogImportTest, FindImportFileTakesTheOneOtherCase) {
  // The folder's own dot checks that FindImportFile, like ImportFileName, leaves folder names
  // alone.
  const fs::path folder = folder_ / "find.v1";
  fs::create_directories(folder);
  const std::string base = folder.string() + "/";
  for (const char* name : {"20261212.log", "both.LOG", "both.log", "twice.Log", "twice.lOG"}) {
    std::ofstream(folder / name) << "\n";
  }
  fs::create_directories(folder / "dir.log");
  // "20261212.LOG" is absent and exactly one other case exists, so that file is taken.
  EXPECT_EQ(FindImportFile(*PosixEnv(), base + "20261212.txt"), base + "20261212.log");
  EXPECT_EQ(FindImportFile(*PosixEnv(), base + "20261212"), base + "20261212.log");
  // The exact "both.LOG" exists, so the other case is not looked at.
  EXPECT_EQ(FindImportFile(*PosixEnv(), base + "both.txt"), base + "both.LOG");
  // Two other cases make the choice ambiguous, so the name stays "twice.LOG".
  EXPECT_EQ(FindImportFile(*PosixEnv(), base + "twice"), base + "twice.LOG");
  EXPECT_EQ(FindImportFile(*PosixEnv(), base + "missing.log"), base + "missing.LOG");
  // "dir.log" is a folder, not a file, so it is not taken.
  EXPECT_EQ(FindImportFile(*PosixEnv(), base + "dir.txt"), base + "dir.LOG");
  EXPECT_EQ(FindImportFile(*PosixEnv(), folder_.string() + "/none/x.log"),
            folder_.string() + "/none/x.LOG");
}

// Only a sensor's ":2" makes a line "$REALTIME" and its triple an alarm; a
// time whose minutes or seconds are 20 to 29 does not.
TEST_F(LogImportTest, RealtimeOnlyForAlarmSensors) {
  // The 22 minutes and 25 seconds have a "2" after a ":" but in the time, not in a sensor; the
  // third line mixes a plain sensor and an alarm sensor; the fourth puts ":2" in the station.
  const std::string file = Write("times.LOG",
                                 "01/02/2003 04:22:00,STN1.WL,1\n"
                                 "01/02/2003 04:05:25,STN1.WL,2\n"
                                 "01/02/2003 04:05:06,STN1.TA,3,STN1.WL:2,HIGH\n"
                                 "01/02/2003 04:05:06,ST:2.WL,4\n");
  EXPECT_EQ(ImportFile(*PosixEnv(), {file, false, false}, rsDecode, intake_, status_, event_), 4);
  const auto records = Records();
  ASSERT_EQ(records.size(), 5u);
  // The mixed line makes both its records "$REALTIME", yet only the marked triple is an alarm.
  const std::pair<const char*, TRecordKind> expected[] = {{"$TIMETAG", rkData},
                                                          {"$TIMETAG", rkData},
                                                          {"$REALTIME", rkData},
                                                          {"$REALTIME", rkAlarm},
                                                          {"$TIMETAG", rkData}};
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->DataType, expected[i].first) << i;
    EXPECT_EQ(records[i]->Kind, expected[i].second) << i;
    EXPECT_EQ(records[i]->Source, rsDecode) << i;
  }
  // The seconds 25 are read whole, not cut at the "2".
  EXPECT_EQ(records[1]->TimeTag, EncodeTimeValue(2003, 1, 2, 4, 5, 25));
}

// A line dated past the last time that can be stored is reported with its
// text, not stored under a wrapped time; other lines go on.
TEST_F(LogImportTest, LinesPastTheLastTimeAreReported) {
  // The 2060 line lies past the last storable time, so it is reported and skipped; the 2003 line
  // after it is still stored.
  const std::string file = Write("late.LOG",
                                 "01/01/2060 00:00:00,STN1.WL,1\n"
                                 "01/02/2003 04:05:06,STN1.WL,2\n");
  EXPECT_EQ(ImportFile(*PosixEnv(), {file, false, false}, rsRtu, intake_, status_, event_), 1);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->Value, "2");
  ASSERT_EQ(status_.lines.size(), 1u);
  EXPECT_EQ(status_.lines[0],
            "Error 637: Reading time after 01/18/2053 03:14:07, the last time that can be "
            "stored; reading not stored: 01/01/2060 00:00:00,STN1.WL,1");
  EXPECT_EQ(status_.levels[0], mlError);
}

}  // namespace
}  // namespace qv
