// The stores and the backup replay over one fault-injecting environment:
// a clock that crosses midnight, folders that cannot be listed, removals
// and renames that are refused. Nothing may be lost, duplicated or
// reported as done when it was not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"
#include "storage/db/backup_replay.h"
#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::string text;
  PosixEnv()->ReadWholeFile(path, text);
  return text;
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(PosixEnv()->WriteFileAtomic(path, text));
}

class EnvFaultsTest : public ::testing::Test {
 protected:
  // A log store on "LOG\yyyymmdd.log" that works through `env_`.
  std::unique_ptr<TLOGServer> MakeLogStore(int keep_days = 0) {
    auto lookup = std::make_shared<TMemorySetupLookup>();
    lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
    auto context = std::make_shared<TStorageContext>();
    context->Services.Env = &env_;
    context->Lookup = lookup;
    TRuraDodudGroupSetup setup;
    setup.StoreType = kStoreLogger;
    setup.LogFolder = "LOG\\";
    setup.FileNamePicture = "yyyymmdd.log";
    setup.KeepDays = keep_days;
    auto store = std::make_unique<TLOGServer>(setup, context);
    store->Prepare();
    std::string error;
    EXPECT_TRUE(store->Connect("test", error)) << error;
    return store;
  }

  TTestFolder folder_{"envfault"};
  TFaultyEnv env_{PosixEnv()};
};

// A reading without a time tag is filed under the environment's clock: the
// one stored a second before midnight goes to that day's file, the one two
// seconds later to the next day's, with nothing of either in the other.
TEST_F(EnvFaultsTest, ReadingsWithoutATimeFollowTheClockOverMidnight) {
  auto store = MakeLogStore();
  std::string info, error;
  env_.Clock = EncodeTimeValue(2026, 4, 25, 23, 59, 59);
  ASSERT_TRUE(store->StoreDataValue("STN1", "WL", "$CURRENT", "", "1", false, info, error))
      << error;
  env_.Clock = EncodeTimeValue(2026, 4, 26, 0, 0, 1);
  ASSERT_TRUE(store->StoreDataValue("STN1", "WL", "$CURRENT", "", "2", false, info, error))
      << error;
  EXPECT_EQ(ReadFile("LOG/20260425.log"), "04/25/2026 23:59:59,STN1.WL,1\r\n");
  EXPECT_EQ(ReadFile("LOG/20260426.log"), "04/26/2026 00:00:01,STN1.WL,2\r\n");
}

// The daily purge takes "today" from the environment's clock and finds and
// deletes the files through it: a folder it cannot list deletes nothing
// and is no error; a refused removal keeps the file and names it.
TEST_F(EnvFaultsTest, APurgeDeletesOnlyWhatTheEnvironmentLetsItAndSaysSo) {
  struct TCase {
    const char* name;
    bool refuse_listings;
    bool refuse_removes;
    bool deleted;
    const char* info;
    const char* error;
  };
  const TCase cases[] = {
      {"sound", false, false, true, "Deleted Log file - \"LOG\\20260401.log\"", ""},
      {"folder not listed", true, false, false, "", ""},
      {"removal refused", false, true, false, "",
       "Error 623: Unable to delete Log file - \"LOG\\20260401.log\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("LOG/20260401.log", "old\r\n");
    WriteFile("LOG/20260424.log", "kept\r\n");
    env_.Clock = EncodeTimeValue(2026, 4, 26, 3, 0, 0);
    env_.RefuseListings = c.refuse_listings;
    env_.RefuseRemoves = c.refuse_removes;
    auto store = MakeLogStore(10);
    std::string info, error;
    EXPECT_TRUE(store->PurgeOldData(info, error));
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fs::exists("LOG/20260401.log"), !c.deleted);
    EXPECT_TRUE(fs::exists("LOG/20260424.log"));
    env_.RefuseListings = false;
    env_.RefuseRemoves = false;
  }
  // A clock two weeks on makes the day kept above expire as well.
  env_.Clock = EncodeTimeValue(2026, 5, 10, 3, 0, 0);
  auto store = MakeLogStore(10);
  std::string info, error;
  EXPECT_TRUE(store->PurgeOldData(info, error));
  EXPECT_FALSE(fs::exists("LOG/20260424.log")) << info;
}

// A backup file that cannot be moved aside is not replayed at all: no
// reading of it reaches the store (a second replay of the same file would
// store them twice), the file keeps every line, and the replay says why.
TEST_F(EnvFaultsTest, ABackupFileThatCannotBeMovedAsideIsNotReplayed) {
  const std::string line = "04/25/2026 10:00:00,STN1.WL,04/25/2026 10:00:00,STN1.WL,7\r\n";
  WriteFile("SQL/20260425.log", line);
  env_.RefuseRenames = true;
  TBackupReplay replay([this] { return TBackupReplay::FolderFiles(env_, "SQL"); }, &env_);
  int offered = 0;
  std::string info, error;
  const TReplayPass pass = replay.Run(
      100,
      [&offered](std::span<const TBackupReading> readings, std::vector<TReplayOutcome>& outcomes,
                 std::string&) {
        offered += static_cast<int>(readings.size());
        outcomes.assign(readings.size(), TReplayOutcome::kStored);
      },
      nullptr, nullptr, info, error);
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(pass.Replayed, 0);
  EXPECT_EQ(error, "Unable to move backup log file \"SQL/20260425.log\" aside");
  EXPECT_EQ(ReadFile("SQL/20260425.log"), line);
  EXPECT_FALSE(fs::exists("SQL/20260425.log.replaying"));
  EXPECT_EQ(TBackupReplay::MeasureFolder(env_, "SQL").WaitingFiles, 1u);
}

}  // namespace
}  // namespace qv
