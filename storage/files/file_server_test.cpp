/*
 * Exercises TFileServer, a store that keeps sensor values in per-station data files listed in a
 * directory, through its public calls: connecting to a list of files, storing and reading single
 * values, text and binary transfers, imports, quality logs, daily purges into an archive, and
 * rebuilding a file to a new layout. The FileServerTest fixture gives each test its own temporary
 * folder, a shared in-memory setup lookup in which sensors are enabled, and a clock the test can
 * set. Each test builds its store through MakeStore, which connects it before use. RebuildFaultEnv
 * wraps the platform environment so that file reads and renames can be made to fail during a
 * rebuild.
 */
#include "storage/files/file_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "env/testing/faulty_env.h"
#include "env/testing/random_file_wrapper.h"
#include "platform/env/posix_env.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Hour, minute and second default to zero, so At(2003, 12, 31) is midnight at the start of that
// day.
TimeValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeTimeValue(year, month, day, hour, minute, second);
}

// Gives the text form of a time that the store's time-tag arguments take.
std::string Tag(TimeValue t) { return FormatText("%j", t); }

// Reads the whole file in binary mode, so byte-for-byte comparisons also cover CR LF pairs and
// zero bytes. A file that cannot be opened yields an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A station definition: the station in quotes, the start date and time, a 15-minute interval, a
// flag, then each sensor followed by a number. The expected read texts show that number as the
// sensor's decimal places: WL with 2 reads back as 1.50 and RAIN with 1 as 0.5 or 8.0.
const char kStn1[] = "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1";

class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent test processes and the
    // tests of one run never share a folder.
    folder_ = fs::temp_directory_path() /
              ("qv_fsrv.d_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that crashed before TearDown, so every test starts
    // from an empty STORE folder.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "STORE");
    // Enables WL, RAIN, Q and X for STN1 and STN2 only. X has no column in any file, so storing it
    // fails with 621 rather than being skipped, and any other station, such as STN9, is treated as
    // not enabled.
    for (const char* station : {"STN1", "STN2"}) {
      for (const char* sensor : {"WL", "RAIN", "Q", "X"}) {
        lookup_->SetSensor(station, sensor, "Enable", "TRUE");
      }
    }
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A store whose general data folder is the test folder.
  std::unique_ptr<TFileServer> MakeStore(TRuraDodudGroupSetup setup = {}, TEnv* env = nullptr) {
    // Each store gets a fresh context whose data folder is the test folder and whose environment
    // is either the given one or the fixture's settable clock. The quality logs are placed under
    // LOG with yymmdd in their name patterns.
    auto context = std::make_shared<TStorageContext>();
    context->Lookup = lookup_;
    context->DataFolder = folder_.string();
    context->Services.Env = env != nullptr ? env : &clock_;
    context->GoesQualityLog = {folder_.string() + "/LOG/", "QLyymmdd.Log"};
    context->RtuQualityLog = {folder_.string() + "/LOG/", "RTUQLyymmdd.Log"};
    // Overwrites whatever StoreType the caller set, so every store made here is of the same type.
    setup.StoreType = kStoreVardex;
    auto store = std::make_unique<TFileServer>(setup, context);
    std::string error = "stale";
    // A failed connect is reported here but does not stop the test, which goes on with the
    // unconnected store.
    EXPECT_TRUE(store->Connect("qvruradodud", error));
    return store;
  }

  // Builds the name with a backslash separator, as the store reports and registers its files.
  // Reads from disk go through NativePath(Full(...)) or Path instead.
  std::string Full(const std::string& name) const { return folder_.string() + "\\" + name; }
  fs::path Path(const std::string& name) const { return folder_ / name; }

  // Clears info_ and error_ first, so a test reading them afterwards sees only this call's
  // messages. The result is returned rather than asserted, because several tests store values they
  // expect to be refused.
  bool Store(TFileServer& store, const std::string& station, const std::string& sensor, TimeValue t,
             const std::string& value) {
    info_.clear();
    error_.clear();
    return store.StoreDataValue(station, sensor, "$GOESRANDOM", Tag(t), value, false, info_,
                                error_);
  }
  std::string Value(TFileServer& store, const std::string& station, const std::string& sensor,
                    TimeValue t) {
    // Starts as "unset", so a read that does not write its output is visible in the comparison.
    std::string value = "unset";
    EXPECT_TRUE(
        store.ReadDataValue(station, sensor, "$GOESRANDOM", Tag(t), false, value, info_, error_));
    return value;
  }
  std::string ReadText(TFileServer& store, const std::string& request, bool skip_empty = false,
                       bool no_time = false, bool continued = false) {
    TTransferRequest transfer;
    transfer.SkipEmpty = skip_empty;
    transfer.NoTimeColumn = no_time;
    transfer.Continued = continued;
    // Streams the request into the failure message, so a failed case in a table names itself.
    EXPECT_TRUE(store.ReadFileData("STN1", request, transfer, info_, error_)) << request;
    return transfer.Buffer;
  }

  // Shared with every store's context, so sensors enabled after SetUp, as in the calendar test,
  // are seen by stores made later.
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  fs::path folder_;
  // The real clock until a test sets one.
  TFaultyEnv clock_{PosixEnv()};
  std::string info_;
  std::string error_;
};

TEST_F(FileServerTest, StoresAndReadsValuesThroughTheDirectory) {
  auto store = MakeStore();
  // The test expects 1 for the first open, which builds STN1.DAT from kStn1, and 3 when the same
  // station is opened again under a lower-case name. It expects 2 for an unknown name with an
  // empty definition and no create flag.
  EXPECT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  EXPECT_EQ(store->OpenDataFile("stn1", kStn1, true), 3);
  EXPECT_EQ(store->OpenDataFile("NONE", "", false), 2);
  // Only the name that was built is listed; the failed NONE open adds nothing.
  EXPECT_EQ(store->AuxFiles(), "STN1");
  EXPECT_TRUE(store->ObjectExists("STN1.WL"));
  EXPECT_TRUE(store->ObjectExists(Full("STN1.DAT")));
  ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 10), "1.5")) << error_;
  EXPECT_EQ(info_, "Inserted value: \"STN1.WL\" for 12/31/2003 10:00:00 is \"1.50\"");
  // The read at 10:05 falls inside the 10:00 to 10:15 slot of the 15-minute file, so it returns
  // the 10:00 value formatted with two decimals.
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 10, 5)), "1.50");
  ASSERT_TRUE(Store(*store, "STN1", "RAIN", At(2003, 12, 31, 10), "n/a"));
  // A value that does not read as a number is stored as missing and reads back as an empty string.
  EXPECT_EQ(Value(*store, "STN1", "RAIN", At(2003, 12, 31, 10)), "");
  EXPECT_FALSE(Store(*store, "STN1", "X", At(2003, 12, 31, 10), "1"));
  EXPECT_EQ(error_, "Error 621: No data file found to store STN1.X");
  // The result is true and the error empty, so a sensor that is not enabled is passed over quietly
  // instead of being an error.
  EXPECT_TRUE(Store(*store, "STN9", "WL", At(2003, 12, 31, 10), "1"));  // not enabled
  EXPECT_EQ(error_, "");
  // 12/30 is before the file's start of 12/31/2003, so the value is refused with 609.
  EXPECT_FALSE(Store(*store, "STN1", "WL", At(2003, 12, 30, 10), "1"));  // before the start
  EXPECT_NE(error_.find("Error 609: "), std::string::npos);
  std::string table;
  store->GetDataTableName("STN1", "RAIN", false, table);
  EXPECT_EQ(table, "STN1");
  TStringList list;
  std::string text;
  // The text form keeps each sensor's number after its name, while the list given by GetSensorList
  // carries the names alone.
  store->GetSensorListText("STN1", list, text);
  EXPECT_EQ(text, "STN1.WL,2,STN1.RAIN,1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], "STN1.RAIN,1");
  ASSERT_TRUE(store->GetStationList(false, list, error_));
  EXPECT_EQ(list, TStringList{"STN1"});
  EXPECT_TRUE(store->GetSensorList("STN1", false, list, error_));
  EXPECT_EQ(list, (TStringList{"STN1.WL", "STN1.RAIN"}));
}

TEST_F(FileServerTest, ConnectOpensTheListedFilesAndKeepsOtherSensorsOfADuplicate) {
  {
    // The inner scope ends this builder store before the real one connects, so A.DAT and B.DAT are
    // built while no other store has them open.
    TRuraDodudGroupSetup setup;
    setup.FileStoreName = (folder_ / "STORE").string();
    auto builder = MakeStore(setup);
    // Both files define STN1.WL, and B also defines STN1.Q, to check how a sensor defined in two
    // files is resolved.
    ASSERT_TRUE(TDataFile(PosixEnv(), (folder_ / "STORE/A.DAT").string(), "A").Build(kStn1));
    ASSERT_TRUE(TDataFile(PosixEnv(), (folder_ / "STORE/B.DAT").string(), "B")
                    .Build("\"STN1\",12/31/2003,00:00:00,01:00:00,NO,STN1.WL,1,STN1.Q,3"));
  }
  // A file with a .DAT name and text content, which the connect must name as unreadable and then
  // pass over.
  std::ofstream(folder_ / "STORE/BROKEN.DAT") << "not a data file";
  TRuraDodudGroupSetup setup;
  setup.FileStoreName = (folder_ / "STORE").string();
  // The spaces in the list are part of its text: the names are still found, and the text stays as
  // written when B is later removed.
  setup.AuxText1 = "A, BROKEN,B";
  auto store = MakeStore(setup);
  ASSERT_TRUE(store->IsConnected());
  std::string error;
  // Connect succeeds although BROKEN fails and WL is duplicated. Both problems are reported in the
  // error text, 604 for the header and a message naming the sensor.
  ASSERT_TRUE(store->Connect("qv", error));
  EXPECT_NE(error.find("Error 604: Unable to read header from file "), std::string::npos) << error;
  EXPECT_NE(error.find("Sensor \"STN1.WL\" of"), std::string::npos) << error;
  // STN1.WL stays with A; B's second sensor is registered all the same.
  TDataFile* q = store->FindFile("STN1.Q");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->ShortName(), "B");
  EXPECT_EQ(store->FindFile("STN1.WL")->ShortName(), "A");
  EXPECT_TRUE(Store(*store, "STN1", "Q", At(2003, 12, 31, 10), "3"));
  // With true, RemoveFile deletes B.DAT from disk as well as dropping it from the list and from
  // the sensor registry.
  EXPECT_TRUE(store->RemoveFile(setup.FileStoreName + "\\B.DAT", true));
  EXPECT_FALSE(fs::exists(folder_ / "STORE/B.DAT"));
  EXPECT_EQ(store->AuxFiles(), "A, BROKEN");
  EXPECT_FALSE(store->ObjectExists("STN1.Q"));
}

// Every damage the header check refuses, made on a good file.
struct Damage {
  // Used as the file's base name and as the short name when it is built.
  const char* name;
  // Byte offset where the replacement bytes are written. The replacement keeps the file's length.
  size_t at;
  // Replacement bytes; the same number of bytes is overwritten at the offset.
  std::string bytes;
  size_t keep;  // cut the file to this length (0: keep it whole)
};

// Builds on an intact file so that each case fails the header check for one reason only. The
// replace is a no-op for the entry whose bytes are empty.
void Damaged(const fs::path& path, const Damage& damage) {
  std::string bytes = ReadBytes(path);
  bytes.replace(damage.at, damage.bytes.size(), damage.bytes);
  if (damage.keep != 0) bytes.resize(damage.keep);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An empty entry of the file list ends nothing: the files after it open.
// A file that cannot be opened is named in the status log (the error text
// of the list's connect, whatever its result) and the others still open.
TEST_F(FileServerTest, ConnectSkipsEmptyEntriesAndNamesEveryDamagedFile) {
  // Two good files, A for STN1 and B for STN2, sit beside five damaged copies of a kStn1 file.
  const fs::path store = folder_ / "STORE";
  ASSERT_TRUE(TDataFile(PosixEnv(), (store / "A.DAT").string(), "A").Build(kStn1));
  ASSERT_TRUE(TDataFile(PosixEnv(), (store / "B.DAT").string(), "B")
                  .Build("\"STN2\",12/31/2003,00:00:00,01:00:00,NO,STN2.WL,1"));
  // Four entries overwrite bytes at a fixed offset, and CUT truncates the file to 200 bytes
  // instead.
  const Damage damages[] = {
      {"SIG", 2, std::string("\x02\x20", 2), 0},
      {"IV0", 42, std::string("\0\0\0\0", 4), 0},
      {"IVN", 42, std::string("\xF0\xFF\xFF\xFF", 4), 0},
      {"MANY", 56, std::string("\x00\x04", 2), 0},
      {"CUT", 0, "", 200},
  };
  for (const Damage& damage : damages) {
    const fs::path path = store / (std::string(damage.name) + ".DAT");
    ASSERT_TRUE(TDataFile(PosixEnv(), path.string(), damage.name).Build(kStn1));
    Damaged(path, damage);
  }
  // The lists put empty or blank entries in the middle, at the start and at the end. Only the last
  // list names the damaged files, mixed with empty entries before A and B.
  const char* lists[] = {"A,,B", "A, ,B", ",A,B", "A,,,B,", "SIG,IV0,,IVN, ,MANY,CUT,A,B"};
  for (const char* list : lists) {
    TRuraDodudGroups groups;
    groups.PrimaryName = "DAT";
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.DatabaseName = "DAT";
    item->Setup.Enabled = true;
    item->Setup.StoreType = kStoreVardex;
    item->Setup.FileStoreName = store.string();
    item->Setup.AuxText1 = list;
    auto context = std::make_shared<TStorageContext>();
    context->Services.Env = PosixEnv();
    context->Lookup = lookup_;
    context->DataFolder = folder_.string();
    item->Store = std::make_unique<TFileServer>(item->Setup, context);
    groups.Add(std::move(item));
    std::string info, connect_error, error;
    // The groups object connects its single item, and ConnectAll must return true even when files
    // in the list fail.
    ASSERT_TRUE(groups.ConnectAll("qvruradodud", info, connect_error)) << list;
    // Storing both STN2 and STN1 shows that A and B both opened, whatever came before them in the
    // list.
    EXPECT_TRUE(groups.StoreDataValue("STN2", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "2",
                                      false, info, error))
        << list << ": " << error;
    EXPECT_TRUE(groups.StoreDataValue("STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1",
                                      false, info, error))
        << list << ": " << error;
    // Lists without the damaged names must leave the connect error empty, so empty entries alone
    // produce no message.
    if (std::string(list).find("SIG") == std::string::npos) {
      EXPECT_EQ(connect_error, "") << list;
      continue;
    }
    // Every damaged file must be named with its full backslash path, not only the first one that
    // failed.
    for (const Damage& damage : damages) {
      EXPECT_NE(connect_error.find("Error 604: Unable to read header from file " + store.string() +
                                   "\\" + damage.name + ".DAT"),
                std::string::npos)
          << damage.name << ": " << connect_error;
    }
  }
}

TEST_F(FileServerTest, NamesThatLeaveTheFolderAreRefused) {
  auto store = MakeStore();
  EXPECT_EQ(store->OpenDataFile("..\\EVIL", kStn1, true), 2);
  EXPECT_EQ(store->OpenDataFile("x/../../EVIL", kStn1, true), 2);
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "EVIL.DAT"));
  TTransferRequest transfer;
  // Relative and absolute names outside the folder are both refused by reads too, and the
  // directory list stays empty.
  EXPECT_FALSE(store->ReadFileData("../EVIL", "TODAY,NOW", transfer, info_, error_));
  EXPECT_FALSE(store->ReadFileData("/etc/passwd", "TODAY,NOW", transfer, info_, error_));
  EXPECT_EQ(store->AuxFiles(), "");
}

TEST_F(FileServerTest, QualityLogsAreWrittenAndBothClosedAtDisconnect) {
  auto store = MakeStore();
  ASSERT_TRUE(store->StoreGoesQuality("STN1", "$GOESQUALITY", Tag(At(2003, 12, 31, 1)), "G1", info_,
                                      error_));
  EXPECT_EQ(info_, "Updated Quality data: \" - STN1\" at \"12/31/2003 01:00:00\"");
  ASSERT_TRUE(
      store->StoreRtuQuality("STN1", "$RTUQUALITY", Tag(At(2003, 12, 31, 1)), "R1", info_, error_));
  EXPECT_EQ(info_, "Logged RTU Quality data: \"STN1\" at \"12/31/2003 01:00:00\"");
  // The log names follow the yymmdd patterns set in MakeStore: 12/31/2003 gives QL031231.Log and
  // RTUQL031231.Log. Each line ends in CR LF.
  EXPECT_EQ(ReadBytes(folder_ / "LOG/QL031231.Log"), "G1\r\n");
  EXPECT_EQ(ReadBytes(folder_ / "LOG/RTUQL031231.Log"), "R1\r\n");
  EXPECT_TRUE(store->GoesQualityLogOpen());
  EXPECT_TRUE(store->RtuQualityLogOpen());
  // Disconnect must close both logs, not only the GOES one.
  EXPECT_TRUE(store->Disconnect());
  EXPECT_FALSE(store->GoesQualityLogOpen());
  EXPECT_FALSE(store->RtuQualityLogOpen());
}

TEST_F(FileServerTest, ReadingTextsAreFiledThroughTheDirectory) {
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  // The text is a time followed by name and value pairs, with names relative to the station. RAIN
  // is read back with its one decimal as 0.5.
  EXPECT_TRUE(store->StoreItemValueAt("STN1", "$RTU", "12/31/2003 01:00:00,WL,4.5,RAIN,0.5", false,
                                      info_, error_));
  EXPECT_EQ(Value(*store, "STN1", "RAIN", At(2003, 12, 31, 1)), "0.5");
  EXPECT_FALSE(
      store->StoreItemValueAt("STN1", "$RTU", "12/31/2003 01:00:00,ZZ,1", false, info_, error_));
  EXPECT_NE(error_.find("No data file to store timetag data from station STN1 for data \"ZZ\""),
            std::string::npos);
  EXPECT_FALSE(store->StoreWildcardValue("", "$X", "12/31/2003 02:00:00,STN1.WL,7,STN2.WL,1", false,
                                         false, info_, error_));
  EXPECT_NE(error_.find("Error 612: Unable to decode wildcard timetag data \"STN2.WL\""),
            std::string::npos)
      << error_;
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 2)), "7.00");
  // With the realtime flag set, text without a time is refused with 611 and the whole text is
  // quoted in the message.
  EXPECT_FALSE(store->StoreWildcardValue("", "$X", "garbage", true, false, info_, error_));
  EXPECT_EQ(error_,
            "Error 611: Unable to decode date/time in wildcard realtime data for data \"garbage\"");
}

TEST_F(FileServerTest, DailyPurgeKeepsThirtyDaysAndTheArchiveKeepsEveryArchivedDay) {
  const DayNumber start = EncodeDayNumber(2004, 1, 1);
  // The clock is 01:00 on day 40 counted from 01/01/2004. With KeepDays 30, the first purge must
  // move the file's start to day 10.
  clock_.Clock = static_cast<TimeValue>(start + 40) * 86400 + 3600;
  TRuraDodudGroupSetup setup;
  setup.KeepDays = 30;
  auto store = MakeStore(setup);
  ASSERT_EQ(store->OpenDataFile(
                "STN1", "\"STN1\",01/01/2004,00:00:00,01:00:00,NO,STN1.WL,2,STN1.RAIN,1", true),
            1);
  // One value a day at 02:00 for days 0 to 42. Days 41 and 42 lie after the clock, and their
  // results are not checked.
  for (int day = 0; day <= 42; ++day) {
    Store(*store, "STN1", "WL", static_cast<TimeValue>(start + day) * 86400 + 7200,
          std::to_string(day));
  }
  // Each run moves the clock one day ahead, so the start moves to day 10, 11 and then 12. Every
  // run reports archiving into the same file.
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(store->PurgeOldData(info_, error_));
    EXPECT_EQ(info_, "Archived data file - \"" + Full("STN1.DAT") + "\"") << run;
    EXPECT_EQ(error_, "");
    TDataFile* file = store->FindFile(Full("STN1.DAT"));
    EXPECT_EQ(file->StartDay(), start + 10 + run);
    clock_.Clock += 86400;
  }
  // The archive holds days 0 to 11, each with its value.
  TDataFile archive(PosixEnv(), Full("STN1.OLD"), "OLD");
  ASSERT_TRUE(archive.Open());
  EXPECT_EQ(archive.StartDay(), start);
  // After three purges the archive ends at midnight of day 12, one day after the last archived day
  // 11.
  EXPECT_EQ(archive.EndTime(), static_cast<TimeValue>(start + 12) * 86400);
  for (int day = 0; day < 12; ++day) {
    float value = 0;
    archive.ReadValue("WL", static_cast<TimeValue>(start + day) * 86400 + 7200, false, 1, value,
                      info_, error_);
    EXPECT_EQ(value, static_cast<float>(day)) << day;
  }
  // Day 12 is now the live file's first day, and its value is still readable through the store.
  EXPECT_EQ(Value(*store, "STN1", "WL", static_cast<TimeValue>(start + 12) * 86400 + 7200),
            "12.00");
  // Nothing older than thirty days left: no archive, no message.
  clock_.Clock -= 86400;
  // The clock is back at day 42, whose cutoff of 42 - 30 = 12 equals the current start, so the
  // purge succeeds with an empty info text.
  ASSERT_TRUE(store->PurgeOldData(info_, error_));
  EXPECT_EQ(info_, "");
}

// ---- Transfers ----

TEST_F(FileServerTest, TheSummaryDefinitionRebuildsTheSameLayout) {
  // Checks that the long summary of a station is a definition that builds a byte-identical file.
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  std::string line;
  ASSERT_TRUE(store->GetStationSummary("STN1", true, line));
  // The summary writes the flag as No, while kStn1 wrote NO, and the file built from it still
  // matches.
  EXPECT_EQ(line, "\"STN1\",12/31/2003,00:00:00,00:15:00,No,STN1.WL,2,STN1.RAIN,1");
  TDataFile copy(PosixEnv(), Full("COPY.DAT"), "COPY");
  ASSERT_TRUE(copy.Build(line));
  EXPECT_EQ(ReadBytes(Path("COPY.DAT")), ReadBytes(NativePath(Full("STN1.DAT"))));
  Store(*store, "STN1", "WL", At(2003, 12, 31, 0, 45), "1");
  ASSERT_TRUE(store->GetStationSummary("STN1", false, line));
  // The short summary holds the end time 01:00:00, one interval after the only record at 00:45.
  EXPECT_EQ(line, "\"STN1\",12/31/2003,12/31/2003 01:00:00,00:00:00,00:15:00,No,2");
  // An unknown station gives false and clears the line.
  EXPECT_FALSE(store->GetStationSummary("NONE", true, line));
  EXPECT_EQ(line, "");
}

// One text read: the request, the skip-empty and no-time-column flags, and the exact text
// expected.
struct TextCase {
  const char* request;
  bool skip_empty;
  bool no_time;
  const char* block;
};

TEST_F(FileServerTest, TextReadsGiveTheTableOfTheRequest) {
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  // Writes i at 15-minute steps from midnight but leaves out i = 2, so the 00:30 slot stays empty.
  // RAIN has only one value, 0.3 at 00:45.
  for (int i = 0; i < 8; ++i) {
    if (i != 2) Store(*store, "STN1", "WL", At(2003, 12, 31) + 900 * i, std::to_string(i));
  }
  Store(*store, "STN1", "RAIN", At(2003, 12, 31, 0, 45), "0.3");
  // Case one steps one hour, giving 00:00 with 0 and 01:00 with 4. Case two has no step and no
  // sensors, so it gives every sensor at the file's interval. Case three skips empty rows and
  // shows an unknown sensor as #NAME?. Case four drops the time column and keeps the requested
  // column order, RAIN before WL.
  const TextCase cases[] = {
      {"12/31/2003 00:00:00,12/31/2003 01:00:00,01:00:00,STN1.WL", false, false,
       "DATE/TIME,STN1.WL\r\n12/31/2003 00:00:00,0.00\r\n12/31/2003 01:00:00,4.00\r\n"},
      {"12/31/2003 00:15:00,12/31/2003 00:45:00", false, false,
       "DATE/TIME,STN1.WL,STN1.RAIN\r\n12/31/2003 00:15:00,1.00,\r\n12/31/2003 00:30:00,,\r\n"
       "12/31/2003 00:45:00,3.00,0.3\r\n"},
      {"12/31/2003 00:15:00,12/31/2003 00:45:00,00:15:00,STN1.RAIN,STN1.NONE", true, false,
       "DATE/TIME,STN1.RAIN,STN1.NONE\r\n12/31/2003 00:45:00,0.3,#NAME?\r\n"},
      {"12/31/2003 00:15:00,12/31/2003 00:45:00,00:15:00,STN1.RAIN,STN1.WL", false, true,
       ",1.00\r\n,\r\n0.3,3.00\r\n"},
      // Without a step: the rest is the sensor list.
      {"12/31/2003 01:30:00,12/31/2004 00:00:00,STN1.WL", false, false,
       "DATE/TIME,STN1.WL\r\n12/31/2003 01:30:00,6.00\r\n12/31/2003 01:45:00,7.00\r\n"},
      // Steps that do not move forward end the read after its first line.
      {"12/31/2003 01:30:00,12/31/2004 00:00:00,-00:15:00,STN1.WL", false, true, "6.00\r\n"},
      {"12/31/2003 01:30:00,12/31/2004 00:00:00,0/0/0 00:00:00,STN1.WL", false, true, "6.00\r\n"},
  };
  // ReadText expects every read to succeed, so each case checks only the returned block.
  for (const TextCase& c : cases) {
    EXPECT_EQ(ReadText(*store, c.request, c.skip_empty, c.no_time), c.block) << c.request;
  }
  TTransferRequest transfer;
  // A request with a start and no end is refused.
  EXPECT_FALSE(store->ReadFileData("STN1", "12/31/2003 00:00:00", transfer, info_, error_));
}

TEST_F(FileServerTest, ContinuedPiecesJoinedEqualTheOnePieceAnswer) {
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  // Ten days of 96 quarter hours, from 12/31/2003 through 01/09/2004 23:45, which is more than one
  // piece holds.
  for (int i = 0; i < 96 * 10; ++i) Store(*store, "STN1", "WL", At(2003, 12, 31) + 900 * i, "1.5");
  const std::string whole =
      ReadText(*store, "12/31/2003 00:00:00,01/09/2004 23:45:00", false, true);
  std::string joined;
  std::string from = "12/31/2003 00:00:00";
  int pieces = 0;
  // At most 100 pieces, so a read that never gives its end marker fails the test instead of
  // looping forever.
  for (; pieces < 100; ++pieces) {
    const std::string piece = ReadText(*store, from + ",01/09/2004 23:45:00", false, true, true);
    ASSERT_GE(piece.size(), 21u);
    EXPECT_LE(piece.size(), 4096u + 64u);
    // Each continued piece starts with the 19-character time of the next start and two further
    // characters, which are dropped before joining.
    joined += piece.substr(21);
    // The zero time tag marks the last piece. Otherwise that piece's leading time becomes the
    // start of the next request.
    if (piece.substr(0, 19) == "00/00/0000 00:00:00") break;
    from = piece.substr(0, 19);
  }
  EXPECT_GT(pieces, 0);
  EXPECT_EQ(joined, whole);
}

TEST_F(FileServerTest, ACalendarStepGivesOneLinePerMonth) {
  lookup_->SetSensor("M", "A", "Enable", "TRUE");
  auto store = MakeStore();
  // One daily record per interval of 24:00:00. The sensor's 0 shows values without decimals.
  ASSERT_EQ(store->OpenDataFile("M", "\"M\",01/01/2004,00:00:00,24:00:00,NO,M.A,0", true), 1);
  // April is written before January and March, and reads still find each value.
  ASSERT_TRUE(Store(*store, "M", "A", At(2004, 4, 1), "4"));
  Store(*store, "M", "A", At(2004, 1, 1), "1");
  Store(*store, "M", "A", At(2004, 3, 1), "3");
  TTransferRequest transfer;
  // A step of 1/0/0 moves by one calendar month, so February gets its own empty row between
  // January and March.
  ASSERT_TRUE(store->ReadFileData("M", "01/01/2004 00:00:00,12/31/2004 00:00:00,1/0/0 00:00:00",
                                  transfer, info_, error_));
  EXPECT_EQ(transfer.Buffer,
            "DATE/TIME,M.A\r\n01/01/2004 00:00:00,1\r\n02/01/2004 00:00:00,\r\n"
            "03/01/2004 00:00:00,3\r\n04/01/2004 00:00:00,4\r\n");
}

TEST_F(FileServerTest, BinaryReadsGiveRawRecords) {
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  Store(*store, "STN1", "WL", At(2003, 12, 31, 0, 15), "2");
  TTransferRequest transfer;
  transfer.Binary = true;
  ASSERT_TRUE(store->ReadFileData("STN1", "12/31/2003 00:00:00,12/31/2003 00:15:00", transfer,
                                  info_, error_));
  // The answer is four zero bytes followed by the file's bytes from offset 280 on, which hold the
  // records for 00:00 and 00:15. ByteCount 20 counts both parts.
  EXPECT_EQ(transfer.ByteCount, 4 + 16);
  EXPECT_EQ(transfer.Buffer,
            std::string(4, '\0') + ReadBytes(NativePath(Full("STN1.DAT"))).substr(280));
  EXPECT_EQ(info_, "Reading - " + Full("STN1.DAT"));
  // A start before the file's first day makes the binary read fail with 606.
  EXPECT_FALSE(store->ReadFileData("STN1", "12/30/2003 00:00:00,12/31/2003 00:15:00", transfer,
                                   info_, error_));
  EXPECT_EQ(error_, "Error 606: Unable to read data from file " + Full("STN1.DAT"));
}

TEST_F(FileServerTest, AnUnknownPlainNameIsRegisteredByARead) {
  {
    TDataFile built(PosixEnv(), Full("LATE.DAT"), "LATE");
    // Built in the data folder but not listed in the store, so only the read can find it.
    ASSERT_TRUE(built.Build("\"L\",12/31/2003,00:00:00,00:15:00,NO,L.A,1"));
  }
  auto store = MakeStore();
  TTransferRequest transfer;
  ASSERT_TRUE(store->ReadFileData("LATE", "12/31/2003 00:00:00,12/31/2003 00:15:00", transfer,
                                  info_, error_));
  // The file holds no records, and the expected answer is the heading line alone.
  EXPECT_EQ(transfer.Buffer, "DATE/TIME,L.A\r\n");
  EXPECT_TRUE(store->ObjectExists("L.A"));
  EXPECT_EQ(store->AuxFiles(), Full("LATE.DAT"));
  // A name with no file fails and leaves the list as it was.
  EXPECT_FALSE(store->ReadFileData("MISSING", "TODAY,NOW", transfer, info_, error_));
  EXPECT_EQ(store->AuxFiles(), Full("LATE.DAT"));
}

TEST_F(FileServerTest, WriteFileDataImportsEachLayout) {
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  TTransferRequest regular;
  regular.NoTimeColumn = true;
  // Without a time column, the request gives the start, the step and the columns, so 1.5 goes to
  // 00:00 and 2.5 to 00:15.
  regular.Buffer = "1.5\r\n2.5\r\n";
  ASSERT_TRUE(
      store->WriteFileData("STN1", "12/31/2003 00:00:00,00:15:00,STN1.WL", regular, info_, error_));
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31)), "1.50");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 0, 15)), "2.50");
  TTransferRequest heading;
  // With an empty request the first line names the columns. The test checks only the known columns
  // RAIN and WL, and the empty RAIN field at 01:00 is not checked.
  heading.Buffer =
      "DATE/TIME,STN1.RAIN,STN1.NONE,STN1.WL\r\n12/31/2003 00:00:00,0.5,9,3\r\n"
      "12/31/2003 01:00:00,,9,4\r\n";
  ASSERT_TRUE(store->WriteFileData("STN1", "", heading, info_, error_));
  EXPECT_EQ(Value(*store, "STN1", "RAIN", At(2003, 12, 31)), "0.5");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31)), "3.00");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 1)), "4.00");
  TTransferRequest block;
  block.Binary = true;
  // Binary with only a start: the numbers fill the fields record by record, so 7 goes to WL at
  // 02:00, 8 to RAIN at 02:00 and 9 to WL at 02:15.
  block.Buffer = "7,8,9";
  ASSERT_TRUE(store->WriteFileData("STN1", "12/31/2003 02:00:00", block, info_, error_));
  EXPECT_EQ(info_, "Inserted data into file " + Full("STN1.DAT"));
  EXPECT_EQ(Value(*store, "STN1", "RAIN", At(2003, 12, 31, 2)), "8.0");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 2, 15)), "9.00");
  // A start before the file's first day fails with 607, naming the file.
  ASSERT_FALSE(store->WriteFileData("STN1", "12/30/2003 02:00:00", block, info_, error_));
  EXPECT_EQ(error_, "Error 607: Unable to write data for file " + Full("STN1.DAT"));
  // A start that does not scan, or a backward step, writes nothing.
  regular.Buffer = "5\r\n";
  // Both requests carry one line of data, and the test expects both to be refused.
  EXPECT_FALSE(store->WriteFileData("STN1", "soon,00:15:00", regular, info_, error_));
  EXPECT_FALSE(
      store->WriteFileData("STN1", "12/31/2003 03:00:00,-00:15:00", regular, info_, error_));
  EXPECT_FALSE(store->WriteFileData("NONE", "", heading, info_, error_));
}

// One rebuild: the new definition, the 15- or 5-minute interval of the file it replaces, and the
// WL reads expected afterwards.
struct RebuildCase {
  const char* definition;
  int old_interval_minutes;
  // (minutes after the old start, expected value text of WL) pairs
  std::vector<std::pair<int, const char*>> expect;
};

TEST_F(FileServerTest, RebuildsResampleAndMoveTheStart) {
  // From 15 to 5 minutes, each new slot holds the value of the old record at or before it, so
  // minute 25 still reads 1. From 5 to 15 minutes, minute 15 takes old record 3. An earlier start
  // leaves the new days empty. Renaming WL to LEVEL leaves no values.
  const RebuildCase cases[] = {
      {"\"STN1\",12/31/2003,00:00:00,00:05:00,NO,STN1.WL,2,STN1.RAIN,1",
       15,
       {{0, "0.00"}, {5, "0.00"}, {10, "0.00"}, {15, "1.00"}, {25, "1.00"}, {30, "2.00"}}},
      {"\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2",
       5,
       {{0, "0.00"}, {15, "3.00"}, {30, "6.00"}, {45, "9.00"}}},
      {"\"STN1\",12/29/2003,00:00:00,00:15:00,NO,STN1.WL,2",
       15,
       {{-2 * 1440, ""}, {-15, ""}, {0, "0.00"}, {30, "2.00"}}},
      {"\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.LEVEL,2", 15, {{0, ""}, {30, ""}}},
      // The same layout: the records as they were, also under an earlier start.
      {"\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1",
       15,
       {{0, "0.00"}, {30, "2.00"}, {165, "11.00"}, {180, ""}}},
      {"\"STN1\",12/30/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1",
       15,
       {{-1440, ""}, {-15, ""}, {0, "0.00"}, {15, "1.00"}, {165, "11.00"}, {180, ""}}},
  };
  for (const RebuildCase& c : cases) {
    auto store = MakeStore();
    // The old file always has WL and RAIN, and its interval is put into the minutes field, as
    // 00:15:00 or 00:05:00.
    const std::string old_def = FormatText(
        "\"STN1\",12/31/2003,00:00:00,00:%02i:00,NO,STN1.WL,2,STN1.RAIN,1", c.old_interval_minutes);
    // Every case makes a fresh store, and removing any STN1 file first makes OpenDataFile build it
    // anew.
    store->RemoveFile("STN1", true);
    ASSERT_EQ(store->OpenDataFile("STN1", old_def, true), 1);
    // Twelve values 0 to 11 at the old interval, so the last one is at minute 165 for a 15-minute
    // file.
    for (int i = 0; i < 12; ++i) {
      Store(*store, "STN1", "WL", At(2003, 12, 31) + 60 * c.old_interval_minutes * i,
            std::to_string(i));
    }
    ASSERT_TRUE(store->RecreateDataFile("STN1", c.definition)) << c.definition;
    EXPECT_FALSE(fs::exists(NativePath(Full("STN1.BAK"))));
    EXPECT_FALSE(fs::exists(NativePath(Full("STN1.NEW"))));
    TDataFile* file = store->FindFile(Full("STN1.DAT"));
    ASSERT_NE(file, nullptr);
    for (const auto& [minutes, text] : c.expect) {
      const TimeValue t = At(2003, 12, 31) + 60 * minutes;
      // Drops the five characters of "STN1." to get the sensor name, which is LEVEL in the renamed
      // case and WL otherwise.
      const std::string sensor = file->Sensors()[0].Name.substr(5);
      EXPECT_EQ(Value(*store, "STN1", sensor, t), text) << c.definition << " at " << minutes;
    }
  }
}

// Records of a rebuild to the same layout move in pieces: across many
// pieces the file comes out byte for byte as it was, missing values too.
TEST_F(FileServerTest, ARebuildToTheSameLayoutKeepsEveryByte) {
  // The same definition before and after, with values spread over enough records to need several
  // pieces.
  auto store = MakeStore();
  const std::string definition = "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1";
  store->RemoveFile("STN1", true);
  ASSERT_EQ(store->OpenDataFile("STN1", definition, true), 1);
  TDataFile* file = store->FindFile(Full("STN1.DAT"));
  ASSERT_NE(file, nullptr);
  const int records = 3 * 8192 + 5;  // three 64 KB pieces of 8-byte records and a part
  // r advances by 1 + r % 3: from 0 to 1, to 3, to 4, to 6, and so on. This leaves gaps, while
  // every written record has a missing RAIN.
  for (int r = 0; r < records; r += 1 + r % 3) {
    ASSERT_TRUE(file->WriteRecord(At(2003, 12, 31) + 900 * r, {r / 4.0f, MissingValue()}));
  }
  ASSERT_TRUE(file->Flush());
  const std::string before = ReadBytes(NativePath(Full("STN1.DAT")));
  // More than three 64 KB pieces of file, so the copy crosses at least three piece boundaries.
  ASSERT_GT(before.size(), 3u * 65536);
  ASSERT_TRUE(store->RecreateDataFile("STN1", definition));
  EXPECT_EQ(ReadBytes(NativePath(Full("STN1.DAT"))), before);
}

// Fails reads of the data file after the header, or the renames of a
// rebuild: the old file must stay as it was and stay registered.
class RebuildFaultEnv : public TEnvWrapper {
 public:
  // Wraps the platform environment. Both faults are off until a test turns one on, since
  // fail_rename stays -1 and the rename count starts at 0.
  RebuildFaultEnv() : TEnvWrapper(PosixEnv()) {}
  bool fail_reads = false;
  int fail_rename = -1;  // the number of the rename that fails, from 0
  int renames = 0;

  class File : public TRandomFileWrapper {
   public:
    File(std::unique_ptr<TRandomFile> inner, RebuildFaultEnv* env, bool data)
        : TRandomFileWrapper(std::move(inner)), env_(env), data_(data) {}
    // Only reads at offset 280 or later of a .DAT file fail, so headers still open while the
    // records cannot be copied.
    bool ReadAt(uint64_t o, size_t s, std::string& out) override {
      if (env_->fail_reads && data_ && o >= 280) return false;  // the records
      return Target().ReadAt(o, s, out);
    }

   private:
    RebuildFaultEnv* env_;
    bool data_;
  };

  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override {
    auto inner = TEnvWrapper::OpenRandom(path, create);
    if (inner == nullptr) return nullptr;
    // Checks the suffix case-sensitively, so .NEW and .BAK files are never given failing reads.
    const bool data = path.size() > 4 && path.substr(path.size() - 4) == ".DAT";
    return std::make_unique<File>(std::move(inner), this, data);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    // Counts every rename, including the failing one, so fail_rename 1 lets the first rename
    // through and fails the second.
    if (renames++ == fail_rename) return false;
    return TEnvWrapper::Rename(from, to);
  }
};

// Each pass makes a fresh environment and store and fails a different step of the same rebuild
// from 15 to 5 minutes.
TEST_F(FileServerTest, AFailedRebuildLeavesTheOldFileInPlaceAndRegistered) {
  for (int fault = 0; fault < 3; ++fault) {
    RebuildFaultEnv env;
    auto store = MakeStore({}, &env);
    store->RemoveFile("STN1", true);
    ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
    for (int i = 0; i < 8; ++i) Store(*store, "STN1", "WL", At(2003, 12, 31) + 900 * i, "5");
    const std::string before = ReadBytes(NativePath(Full("STN1.DAT")));
    if (fault == 0) env.fail_reads = true;  // the copy cannot read
    // Resets the count after setup, so fail_rename numbers only the renames the rebuild makes.
    env.renames = 0;
    if (fault == 1) env.fail_rename = 0;  // old -> .BAK fails
    if (fault == 2) env.fail_rename = 1;  // .NEW -> .DAT fails
    EXPECT_FALSE(store->RecreateDataFile("STN1",
                                         "\"STN1\",12/31/2003,00:00:00,00:05:00,NO,"
                                         "STN1.WL,2"))
        << fault;
    // Turns reads back on before checking, so the byte comparison and the value read are not made
    // to fail too.
    env.fail_reads = false;
    EXPECT_EQ(ReadBytes(NativePath(Full("STN1.DAT"))), before) << fault;
    EXPECT_FALSE(fs::exists(NativePath(Full("STN1.NEW")))) << fault;
    EXPECT_FALSE(fs::exists(NativePath(Full("STN1.BAK")))) << fault;
    EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 1)), "5.00") << fault;
  }
}

// A rebuild with a later start keeps the older days in the archive, as
// Archive keeps them; a start date that is no month/day/year is refused
// and leaves the file as it was.
TEST_F(FileServerTest, ARebuildWithALaterStartKeepsTheOlderDaysInTheArchive) {
  // Four days from 12/29 to 01/01, each with its day index at 01:00.
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", "\"STN1\",12/29/2003,00:00:00,00:15:00,NO,STN1.WL,2", true),
            1);
  for (int day = 0; day < 4; ++day) {
    ASSERT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 29 + day, 1), std::to_string(day)));
  }
  const std::string before = ReadBytes(NativePath(Full("STN1.DAT")));
  // A day-first date, day 32 and month 13 are each refused. The file stays byte for byte as it
  // was, and no archive appears.
  for (const char* date : {"31/12/2003", "12/32/2003", "13/01/2004"}) {
    EXPECT_FALSE(store->RecreateDataFile(
        "STN1", FormatText("\"STN1\",%p,00:00:00,00:15:00,NO,STN1.WL,2", date)))
        << date;
    EXPECT_EQ(ReadBytes(NativePath(Full("STN1.DAT"))), before) << date;
    EXPECT_FALSE(fs::exists(NativePath(Full("STN1.OLD")))) << date;
  }
  // The refused rebuilds leave an Error 102 message that TakeFileMessages hands back.
  EXPECT_NE(store->TakeFileMessages().find("Error 102: Unable to create "), std::string::npos);
  // A start of 12/31 with RAIN added. Days 12/29 and 12/30 go to the archive, while 12/31 and
  // 01/01 stay in the new file.
  ASSERT_TRUE(store->RecreateDataFile(
      "STN1", "\"STN1\",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1"));
  EXPECT_FALSE(fs::exists(NativePath(Full("STN1.BAK"))));
  TDataFile archive(PosixEnv(), Full("STN1.OLD"), "OLD");
  ASSERT_TRUE(archive.Open()) << archive.TakeMessages();
  // The archive spans from 12/29 to midnight of 12/31, so it ends where the rebuilt file starts.
  EXPECT_EQ(archive.StartTime(), At(2003, 12, 29));
  EXPECT_EQ(archive.EndTime(), At(2003, 12, 31));
  for (int day = 0; day < 2; ++day) {
    float value = 0;
    ASSERT_TRUE(archive.ReadValue("WL", At(2003, 12, 29 + day, 1), false, 1, value, info_, error_));
    EXPECT_EQ(value, static_cast<float>(day)) << day;
  }
  EXPECT_EQ(store->FindFile(Full("STN1.DAT"))->StartTime(), At(2003, 12, 31));
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 1)), "2.00");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2004, 1, 1, 1)), "3.00");
}

// A file rebuilt where none was registered joins the file list, so that a
// reconnect (as a read of an unknown file makes) opens it again.
TEST_F(FileServerTest, ANewRebuiltFileStaysInTheFileList) {
  {
    TDataFile late(PosixEnv(), Full("LATE.DAT"), "LATE");
    // LATE.DAT is on disk but in no list, so reading it later makes the store look for it.
    ASSERT_TRUE(late.Build("\"L\",12/31/2003,00:00:00,00:15:00,NO,L.A,1"));
  }
  TRuraDodudGroupSetup setup;
  setup.FileStoreName = folder_.string();  // the general data folder
  auto store = MakeStore(setup);
  // STN1 was never registered, and the rebuild must add it to the list.
  ASSERT_TRUE(store->RecreateDataFile("STN1", kStn1));
  EXPECT_EQ(store->AuxFiles(), "STN1");
  TTransferRequest transfer;
  // Reading LATE must succeed, and STN1 must still be found and storable after it.
  ASSERT_TRUE(store->ReadFileData("LATE", "12/31/2003 00:00:00,12/31/2003 00:15:00", transfer,
                                  info_, error_));
  EXPECT_TRUE(store->ObjectExists("L.A"));
  EXPECT_TRUE(store->ObjectExists("STN1.WL"));
  EXPECT_TRUE(Store(*store, "STN1", "WL", At(2003, 12, 31, 1), "1.5")) << error_;
}

// Every import line that is not written is reported, and makes the result
// false: a value before the start (609), a time that is not written
// exactly (611, the line refused whole rather than filed at another time).
TEST_F(FileServerTest, AnImportReportsEveryLineItCouldNotWrite) {
  // One import with six lines, each checked for whether it is written or refused.
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  TTransferRequest heading;
  // The lines are: before the start (609), month 13 (611), a good 00:15 line, an empty line that
  // is passed over without a message, hour 24 (611), and a good 00:30 line.
  heading.Buffer =
      "DATE/TIME,STN1.WL\r\n12/30/2003 23:45:00,1\r\n13/01/2004 00:00:00,2\r\n"
      "12/31/2003 00:15:00,3\r\n\r\n12/31/2003 24:00:00,4\r\n12/31/2003 00:30:00,5\r\n";
  EXPECT_FALSE(store->WriteFileData("STN1", "", heading, info_, error_));
  const std::string file = Full("STN1.DAT");
  // The errors come in line order, joined by CR LF, and each 611 quotes the whole refused line.
  EXPECT_EQ(error_, "Error 609: Unable to insert data into \"" + file +
                        "\" for \"STN1.WL\" for 12/30/2003 23:45:00\r\n"
                        "Error 611: Unable to decode date/time in " +
                        file +
                        " data for data \"13/01/2004 00:00:00,2\"\r\n"
                        "Error 611: Unable to decode date/time in " +
                        file + " data for data \"12/31/2003 24:00:00,4\"");
  // info_ holds only the message of the last value inserted.
  EXPECT_EQ(info_, "Inserted value: \"STN1.WL\" for 12/31/2003 00:30:00 is \"5.00\"");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 0, 15)), "3.00");
  EXPECT_EQ(Value(*store, "STN1", "WL", At(2003, 12, 31, 0, 30)), "5.00");
  // The end time is 00:45, one interval after the last record at 00:30, and the refused lines
  // moved nothing.
  EXPECT_EQ(store->FindFile(file)->EndTime(), At(2003, 12, 31, 0, 45));
  // A regular import whose start is not written exactly writes nothing.
  TTransferRequest regular;
  regular.NoTimeColumn = true;
  regular.Buffer = "7\r\n";
  EXPECT_FALSE(
      store->WriteFileData("STN1", "12/31/2003 25:00:00,00:15:00,STN1.WL", regular, info_, error_));
  EXPECT_EQ(error_, "Error 611: Unable to decode date/time in " + file +
                        " data for data \"12/31/2003 25:00:00,00:15:00,STN1.WL\"");
  EXPECT_EQ(store->FindFile(file)->EndTime(), At(2003, 12, 31, 0, 45));
  // Lines that all go in: true, no error.
  heading.Buffer = "DATE/TIME,STN1.WL\r\n12/31/2003 00:00:00,8\r\n";
  EXPECT_TRUE(store->WriteFileData("STN1", "", heading, info_, error_));
  EXPECT_EQ(error_, "");
}

// A quality time tag that does not read would name a log of 1984: it is
// refused with 611 and nothing is written; an empty tag is now.
TEST_F(FileServerTest, QualityWithATimeTagThatDoesNotReadIsRefusedWith611) {
  // The clock is set to 04:00 on 02/03/2004, the time an empty tag must take.
  clock_.Clock = At(2004, 2, 3, 4);
  auto store = MakeStore();
  EXPECT_FALSE(store->StoreGoesQuality("STN1", "$GOESQUALITY", "soon", "G1", info_, error_));
  EXPECT_EQ(error_, "Error 611: Unable to decode date/time in STN1 data for data \"soon,G1\"");
  // A date without a time is refused too, and the message quotes the tag and the data joined by a
  // comma.
  EXPECT_FALSE(store->StoreRtuQuality("STN1", "$RTUQUALITY", "12/31/2003", "R1", info_, error_));
  EXPECT_EQ(error_,
            "Error 611: Unable to decode date/time in STN1 data for data \"12/31/2003,R1\"");
  // No log folder exists, so the refused tags created nothing on disk.
  EXPECT_FALSE(fs::exists(folder_ / "LOG"));
  // The empty tag takes the clock's day, which names RTUQL040203.Log.
  ASSERT_TRUE(store->StoreRtuQuality("STN1", "$RTUQUALITY", "", "R2", info_, error_));
  EXPECT_EQ(ReadBytes(folder_ / "LOG/RTUQL040203.Log"), "R2\r\n");
}

TEST_F(FileServerTest, AWorkbookExportIsRefusedWithAMessage) {
  auto store = MakeStore();
  ASSERT_EQ(store->OpenDataFile("STN1", kStn1, true), 1);
  TTransferRequest transfer;
  // The request carries a workbook target after >APP|, and the read must fail with a message that
  // mentions a workbook.
  EXPECT_FALSE(store->ReadFileData("STN1", "12/31/2003 00:00:00,12/31/2003 01:00:00>APP|F.XLS!R1C1",
                                   transfer, info_, error_));
  EXPECT_NE(error_.find("workbook"), std::string::npos);
}

TEST_F(FileServerTest, StoreTypeOneIsTheDayDataFileStore) {
  RegisterFileServer();
  TRuraDodudGroupSetup setup;
  setup.StoreType = kStoreVardex;
  // After RegisterFileServer, CreateStore with kStoreVardex must give a TFileServer, which the
  // dynamic_cast confirms.
  auto store = CreateStore(setup, std::make_shared<TStorageContext>());
  EXPECT_NE(dynamic_cast<TFileServer*>(store.get()), nullptr);
}

}  // namespace
}  // namespace qv
