// Appends that fail half-way (a full disk) through the fault-injecting file
// layer: no store may leave half a line that the next line runs into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "storage/db/backup_log.h"
#include "storage/exchange/csv_store.h"
#include "storage/exchange/shef_store.h"
#include "storage/exchange/zrxp_store.h"
#include "storage/files/log_file.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each carriage return, so the tests can check the line ends byte for byte.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test runs in a fresh temporary folder named by process id and test name, made the current
// folder so that the relative names the stores build resolve inside it; the lookup enables sensor
// WL of STN1 with the codes the SHEF and quality stores need.
class LogFileFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("qv_logfault_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Stores open relative paths such as "LOG/…", so the current folder must be the test folder;
    // TearDown restores the previous one before removing it.
    fs::current_path(folder_);
    auto lookup = std::make_shared<TMemorySetupLookup>();
    lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
    lookup->Set(SetupKey("STATION", "STN1", "", "SHEF_ID"), "STN1");
    lookup->Set(SetupKey("STATION", "STN1", "", "TZONE_CODE"), "UTC");
    lookup->SetSensor("STN1", "WL", "SHEF_PE_CODE", "HG");
    lookup->SetSensor("STN1", "WL", "UNITS", "m");
    auto context = std::make_shared<TStorageContext>();
    context->Lookup = lookup;
    // Every store built on `context_` does its file work through `disk_`, so setting DiskFull
    // there reaches all of them at once.
    context->Services.Env = &disk_;
    context_ = context;
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  // A logger store writing to `folder`, one file per day named by the picture, with all sensors
  // selected for timed and real-time readings.
  TRuraDodudGroupSetup Setup(const std::string& folder) {
    TRuraDodudGroupSetup setup;
    setup.StoreType = kStoreLogger;
    setup.LogFolder = folder;
    setup.FileNamePicture = "yyyymmdd.log";
    setup.TimedSensors = "*";
    setup.RealtimeSensors = "*";
    return setup;
  }

  // The fault layer wraps the real POSIX environment; the tests toggle its DiskFull flag between
  // stores.
  TFaultyEnv disk_{PosixEnv()};
  TStorageContextPtr context_;
  fs::path previous_, folder_;
};

// The expected file names of both tests carry this day in the picture's form.
const TimeValue kNoon = EncodeTimeValue(2026, 3, 4, 12, 0, 0);

// Each text store writes a line, fails one on a full disk (reporting the
// reading), and writes again once space returns: the file holds the two
// complete lines and nothing of the failed one.
TEST_F(LogFileFaultsTest, AFailedAppendLeavesNoHalfLine) {
  struct TCase {
    const char* name;
    // Stores reading `value` at noon; false when it was not kept.
    std::function<bool(const std::string& value, std::string& error)> store;
    fs::path file;
    const char* reported;  // what the error text names of the reading not kept
  };
  // The data log, its quality logs and the backup log all share `context_`, and with it the faulty
  // disk.
  auto log = std::make_unique<TLOGServer>(Setup("LOG\\"), context_);
  log->Prepare();
  std::string ignored;
  ASSERT_TRUE(log->Connect("test", ignored));
  TBackupLog backup;
  backup.Rebuild(Setup("LOG\\SQL\\"), context_, "test", ignored);
  ASSERT_TRUE(backup.IsPresent());
  // A "%j" tag that StoreDataValue reads as exact, so the line is written with this text as its
  // time.
  const std::string tag = FormatText("%j", kNoon);
  // For the data and backup logs the error must name the value (message 624 quotes the line
  // tried); for the quality log it names the station and time (message 613).
  const TCase cases[] = {
      {"data log",
       [&](const std::string& value, std::string& error) {
         std::string info;
         return log->StoreDataValue("STN1", "WL", "$TIMETAG", tag, value, false, info, error);
       },
       "LOG/20260304.log", "2.5-LONG-VALUE-THAT-FAILS"},
      {"quality log",
       [&](const std::string& value, std::string& error) {
         std::string info;
         return log->StoreGoesQuality("STN1", "$QUALITY", tag, value, info, error);
       },
       "LOG/QL260304.Log", "STN1 at \"03/04/2026 12:00:00\""},
      {"backup log",
       [&](const std::string& value, std::string& error) {
         std::string info;
         return backup.Write("QV_DATA1", "STN1", "WL", "$TIMETAG", tag, value, false, info, error);
       },
       "LOG/SQL/20260304.log", "2.5-LONG-VALUE-THAT-FAILS"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The first line is kept, the second fails while the disk is full, the third is kept after;
    // only the first and third may appear in the file.
    ASSERT_TRUE(c.store("1.5", error)) << error;
    disk_.DiskFull = true;
    error.clear();
    EXPECT_FALSE(c.store("2.5-LONG-VALUE-THAT-FAILS", error));
    EXPECT_NE(error.find(c.reported), std::string::npos)
        << "the reading not kept is reported: " << error;
    disk_.DiskFull = false;
    error.clear();
    ASSERT_TRUE(c.store("3.5", error)) << error;
    const std::string text = ReadFile(c.file);
    // The failed value carries the words FAILS and LONG so that any fragment of it left in the
    // file is found here.
    EXPECT_EQ(text.find("FAILS"), std::string::npos) << text;
    EXPECT_EQ(text.find("LONG"), std::string::npos) << text;
    std::istringstream lines(text);
    int count = 0;
    // getline splits on the line feed, so each complete "\r\n" line leaves a trailing '\r'; a
    // fragment would lack it, and a count of exactly 2 rules out an extra partial line.
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_EQ(line.back(), '\r') << "every line complete: " << line;
    }
    EXPECT_EQ(count, 2) << text;
  }
}

// The exchange stores likewise: a record that fails half-way on a full disk
// is reported and cut back; the next record follows the last whole one.
TEST_F(LogFileFaultsTest, AFailedExchangeRecordLeavesNoHalfRecord) {
  const std::string tag = FormatText("%j", kNoon);
  const struct {
    uint8_t type;
    const char* file;
  } cases[] = {
      {kStoreCsv, "EX/20260304.csv"},
      {kStoreZrxp, "EX/20260304.zrx"},
      {kStoreShef, "EX/20260304.shef"},
  };
  // Each exchange store is built directly from the same setup with only its type changed; the
  // expected names show each store adds its own extension to the "yyyymmdd" picture.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TRuraDodudGroupSetup setup = Setup("EX/");
    setup.StoreType = c.type;
    setup.FileNamePicture = "yyyymmdd";
    std::unique_ptr<TGenServer> store;
    if (c.type == kStoreCsv) store = std::make_unique<TCsvStore>(setup, context_);
    if (c.type == kStoreZrxp) store = std::make_unique<TZrxpStore>(setup, context_);
    if (c.type == kStoreShef) store = std::make_unique<TShefStore>(setup, context_);
    store->Prepare();
    std::string info, error;
    ASSERT_TRUE(store->Connect("test", error));
    ASSERT_TRUE(store->StoreDataValue("STN1", "WL", "$TIMETAG", tag, "1.5", false, info, error))
        << error;
    disk_.DiskFull = true;
    EXPECT_FALSE(store->StoreDataValue("STN1", "WL", "$TIMETAG", tag, "2.500000000000000000001",
                                       false, info, error));
    EXPECT_NE(error.find("it cannot be written"), std::string::npos) << error;
    disk_.DiskFull = false;
    ASSERT_TRUE(store->StoreDataValue("STN1", "WL", "$TIMETAG", tag, "3.5", false, info, error))
        << error;
    const std::string text = ReadFile(c.file);
    // No trace of the failed record may remain, while the records on either side of it must both
    // be present.
    EXPECT_EQ(text.find("2.5"), std::string::npos) << text;
    EXPECT_NE(text.find("1.5"), std::string::npos) << text;
    EXPECT_NE(text.find("3.5"), std::string::npos) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.back(), '\r') << "every line complete: " << line;
    }
  }
}

// A file that a crash left with an unfinished last line is cut back to its
// last complete line when it is opened, before anything is appended.
TEST_F(LogFileFaultsTest, AnUnfinishedLastLineIsCutAtOpen) {
  // The cases cover an empty file, a lone fragment, a complete line, a fragment after complete
  // lines, and a fragment longer than one read step: "one\r\n" plus 9000 bytes is 9005 bytes, read
  // back as 4909..9005 and 813..4909 with no line feed, then 0..813 finds it at index 4, so the
  // file is cut to 5 bytes.
  const struct {
    std::string before, after;
  } cases[] = {
      {"", "NEW\r\n"},
      {"half", "NEW\r\n"},
      {"one\r\n", "one\r\nNEW\r\n"},
      {"one\r\ntwo\r\nhal", "one\r\ntwo\r\nNEW\r\n"},
      {"one\r\n" + std::string(9000, 'x'), "one\r\nNEW\r\n"},
  };
  for (const auto& c : cases) {
    { std::ofstream(folder_ / "x.log", std::ios::binary) << c.before; }
    TLogFile file;
    file.UseEnv(&disk_);
    ASSERT_TRUE(file.Open("x.log"));
    ASSERT_TRUE(file.WriteLine("NEW"));
    file.Close();
    // Only the first 20 bytes name the case, since the last one is over 9000 bytes long.
    EXPECT_EQ(ReadFile(folder_ / "x.log"), c.after) << c.before.substr(0, 20);
  }
}

}  // namespace
}  // namespace qv
