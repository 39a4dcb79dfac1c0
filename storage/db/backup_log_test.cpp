/*
 * Tests the backup log against a real temporary folder: a failed reading written as a doubled
 * line, a log that cannot write giving message 618, no log after Release, and a Rebuild that swaps
 * in a log of the new setup.
 */
#include "storage/db/backup_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "storage/files/log_server.h"
#include "storage/testing/memory_setup_lookup.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class BackupLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so parallel runs and separate
    // tests do not share files.
    folder_ = fs::temp_directory_path() /
              ("qv_backup_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setup_.StoreType = kStoreSqlServer;
    setup_.DatabaseName = "QVAccess";
    // ReadBackup looks for the log files in folder_/BACKUP, so the log folder is expected to
    // resolve there.
    setup_.LogFolder = folder_.string() + "/BACKUP\\";
    // The reading's station and sensor are enabled in the lookup that every context here is made
    // from.
    lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string ReadBackup(const char* name) {
    std::ifstream in(folder_ / "BACKUP" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  TRuraDodudGroupSetup setup_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
};

TEST_F(BackupLogTest, FailedReadingLandsInTheBackupLog) {
  TBackupLog backup;
  std::string error = "connect text";
  backup.Rebuild(setup_, MakeContext(lookup_), "qvruradodud", error);
  ASSERT_TRUE(backup.IsPresent());
  EXPECT_EQ(error, "connect text");

  std::string info;
  error = "Error 605: insert failed";
  EXPECT_TRUE(backup.Write("QV_DATA1", "STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1.5",
                           false, info, error));
  // The line holds the time and the item, then the logged value, which repeats both; the file
  // takes its name from the reading's date.
  EXPECT_EQ(ReadBackup("20031231.log"),
            "12/31/2003 10:00:00,STN1.WL,12/31/2003 10:00:00,STN1.WL,1.5\r\n");
  // The store's own error stays first, and the redirect notice follows on a new line.
  EXPECT_EQ(error,
            "Error 605: insert failed\r\nUnable to write data to QV_DATA1. Writing data to backup "
            "log file: \"STN1.WL\" for \"12/31/2003 10:00:00\" is 1.5");
  EXPECT_EQ(info, "Logged data values for: \"STN1\" for 12/31/2003 10:00:00");
}

TEST_F(BackupLogTest, LostReadingIsMessage618) {
  fs::create_directories(folder_);
  { std::ofstream blocker(folder_ / "BACKUP"); }  // the folder cannot be made
  TBackupLog backup;
  std::string info, error;
  backup.Rebuild(setup_, MakeContext(lookup_), "qvruradodud", error);
  EXPECT_FALSE(backup.Write("QV_DATA1", "STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1.5",
                            false, info, error));
  EXPECT_NE(error.find("Error 624: Unable to write to Log file"), std::string::npos) << error;
  EXPECT_NE(error.find("\r\nError 618: Unable to write data to data store option and backup log "
                       "files: \"STN1.WL\" for 12/31/2003 10:00:00 is 1.5"),
            std::string::npos)
      << error;
}

TEST_F(BackupLogTest, NoLogAfterRelease) {
  TBackupLog backup;
  std::string info, error;
  backup.Rebuild(setup_, MakeContext(lookup_), "qvruradodud", error);
  backup.Release();
  EXPECT_FALSE(backup.IsPresent());
  EXPECT_FALSE(backup.Write("", "STN1", "WL", "$GOESRANDOM", "12/31/2003 10:00:00", "1.5", false,
                            info, error));
  EXPECT_EQ(error,
            "\r\nError 618: Unable to write data to data store option and backup log files: "
            "\"STN1.WL\" for 12/31/2003 10:00:00 is 1.5");
  // No BACKUP folder exists, so neither Rebuild nor the failed Write created one.
  EXPECT_FALSE(fs::exists(folder_ / "BACKUP"));
}

TEST_F(BackupLogTest, RebuildReplacesTheLog) {
  TBackupLog backup;
  std::string error;
  backup.Rebuild(setup_, MakeContext(lookup_), "app", error);
  // The second Rebuild must carry the changed picture, which shows that the first log was replaced
  // and not kept.
  setup_.FileNamePicture = "B#yyyymmdd.txt";
  backup.Rebuild(setup_, MakeContext(lookup_), "app", error);
  ASSERT_TRUE(backup.IsPresent());
  EXPECT_EQ(backup.GetLog()->GetSetup().FileNamePicture, "B#yyyymmdd.txt");
  EXPECT_TRUE(backup.GetLog()->IsConnected());
}

}  // namespace
}  // namespace qv
