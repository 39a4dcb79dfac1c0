/*
 * Tests how TDatedNamePattern reads days from names, how it searches real folders, and what
 * ExpiredDatedFiles picks out. A table of pictures, folders, modes and names checks that DayOf
 * returns the day only from the digits where the picture puts it. It also checks that DayOf
 * returns 0 for names outside the set or without a calendar date. The fixture makes a fresh folder
 * under the temp directory the working folder, so relative store folders such as "LOG\\" resolve
 * inside it. TearDown restores the old working folder before deleting the test folder.
 */
#include "storage/files/dated_file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/env/posix_env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr auto kBlank = TStationNameStyle::kBlank;
constexpr auto kPacked = TStationNameStyle::kPacked;

struct DayCase {
  const char* picture;
  const char* folder;
  int mode;
  TStationNameStyle style;
  const char* name;
  DayNumber expected;
};

// The date comes only from where the picture puts it: the digits of a
// station or a folder never count.
TEST(DatedNamePattern, DayFromWhereThePicturePutsIt) {
  const DayNumber dec12 = EncodeDayNumber(2026, 12, 12);
  // As the cases show, mode 1 puts the station in front: before the folder "LOG" for a relative
  // folder, before the file name for "/d/LOG2\\". Mode 2 appends it after the file name, and mode
  // 3 does both; kPacked joins it without a blank. The digits in "PUMP7", "77" and "LOG2" never
  // reach the day.
  const DayCase cases[] = {
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\20261212.log", dec12},
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG/20261212.LOG", dec12},
      {"yyyymmdd.log", "LOG\\", 1, kBlank, "PUMP7 LOG\\20261212.log", dec12},
      {"yyyymmdd.log", "LOG\\", 1, kBlank, "PUMP 77 LOG\\20261212.log", dec12},
      {"yyyymmdd.log", "LOG\\", 2, kBlank, "LOG\\20261212.log PUMP7", dec12},
      {"yyyymmdd.log", "LOG\\", 3, kBlank, "PUMP7 LOG\\20261212.log PUMP7", dec12},
      {"yyyymmdd.log", "/d/LOG2\\", 1, kBlank, "/d/LOG2\\PUMP7 20261212.log", dec12},
      {"yyyymmdd.xml", "LOG\\", 3, kPacked, "LOG\\PUMP720261212PUMP7.xml", dec12},
      {"mmddyyyy.xls", "", 2, kBlank, "12122026.xls P1", dec12},
      {"yyyy\\mmdd.log", "LOG\\", 0, kBlank, "2026\\1212.log", dec12},
      {"yyyymmddhh#06.log", "LOG\\", 0, kBlank, "LOG\\2026121218.log", dec12},
      // Not one of the names, or no date in it.
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\PUMP7 20261212.log", 0},
      {"yyyymmdd.log", "LOG\\", 1, kBlank, "LOG\\20261212.log", 0},
      {"yyyymmdd.log", "LOG\\", 1, kBlank, " LOG\\20261212.log", 0},
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\QL261212.log", 0},
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\20261212.log.bak", 0},
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\20261232.log", 0},
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\20260230.log", 0},
      {"yyyymmdd.log", "LOG\\", 0, kBlank, "LOG\\19841212.log", 0},
      {"QLyymmdd.Log", "LOG\\", 0, kBlank, "LOG\\QL261212.Log", 0},
      {"dd.log", "LOG\\", 0, kBlank, "LOG\\12.log", 0},
  };
  // Every pattern gets ".log" as its default extension; the failure message names the picture, the
  // name and the mode of the case.
  for (const DayCase& c : cases) {
    EXPECT_EQ(TDatedNamePattern(c.picture, c.folder, ".log", c.mode, c.style).DayOf(c.name),
              c.expected)
        << c.picture << " " << c.name << " mode " << c.mode;
  }
}

class DatedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so TearDown can leave the folder before remove_all deletes it.
    previous_ = fs::current_path();
    // The process id and test name keep concurrent runs and separate tests out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("qv_dated_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an interrupted earlier run left behind.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  // Creates missing parent folders, then writes one character so the file exists.
  static void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  static std::vector<std::string> Names(const std::vector<TDatedFile>& files) {
    std::vector<std::string> names;
    for (const TDatedFile& file : files) names.push_back(file.Name);
    return names;
  }

  fs::path previous_;
  fs::path folder_;
};

TEST_F(DatedFilesTest, FindsTheStationFilesOfARelativeFolder) {
  // Only three of these belong to a mode 1 "yyyymmdd.log" set. The plain "LOG/" name has no
  // station, "notes.log" has no date, "OTHER" is another folder, and "QL261201.Log" follows
  // another picture.
  for (const char* name :
       {"LOG/20261201.log", "PUMP7 LOG/20261201.log", "PUMP7 LOG/20261212.log",
        "B2 LOG/20261130.log", "PUMP7 LOG/notes.log", "OTHER/20261201.log", "LOG/QL261201.Log"}) {
    Touch(name);
  }
  // A folder whose name fits the pattern must not be reported as a file.
  fs::create_directories("PUMP7 LOG/20261101.log");  // a folder, not a file
  const std::vector<TDatedFile> found =
      TDatedNamePattern("yyyymmdd.log", "LOG\\", ".log", 1, kBlank).FindFiles(*PosixEnv());
  // Names come back setup-style with "\\" and in name order, so "B2" sorts before "PUMP7".
  EXPECT_EQ(Names(found),
            (std::vector<std::string>{"B2 LOG\\20261130.log", "PUMP7 LOG\\20261201.log",
                                      "PUMP7 LOG\\20261212.log"}));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Day, EncodeDayNumber(2026, 11, 30));

  // The plain name LOG\20261201.log is no name of a mode 1 option: another
  // option may write it, so it is never purged here.
  const DayNumber today = EncodeDayNumber(2026, 12, 13);
  // With today 2026-12-13 and 10 days kept, Nov 30 (13 days back) and Dec 1 (12) expire, while Dec
  // 12 (1) stays.
  EXPECT_EQ(
      Names(ExpiredDatedFiles(*PosixEnv(), "yyyymmdd.log", "LOG\\", ".log", 1, kBlank, 10, today)),
      (std::vector<std::string>{"B2 LOG\\20261130.log", "PUMP7 LOG\\20261201.log"}));
  // Mode 0 sees only the plain name, not the station files.
  EXPECT_EQ(
      Names(ExpiredDatedFiles(*PosixEnv(), "yyyymmdd.log", "LOG\\", ".log", 0, kBlank, 10, today)),
      (std::vector<std::string>{"LOG\\20261201.log"}));
  // keep_days below 1 purges nothing.
  EXPECT_TRUE(
      ExpiredDatedFiles(*PosixEnv(), "yyyymmdd.log", "LOG\\", ".log", 1, kBlank, 0, today).empty());
}

TEST_F(DatedFilesTest, FindsTheStationFilesOfAnAbsoluteFolder) {
  // An absolute folder written with a trailing "\\"; for it, mode 1 puts the station before the
  // file name.
  const std::string folder = (folder_ / "DATA7").string() + "\\";
  for (const char* name : {"PUMP7 20261212.log", "PUMP7 20261130.log", "20261130.log PUMP7",
                           "PUMP7 20261130.log.old"}) {
    Touch(folder_ / "DATA7" / name);
  }
  const DayNumber today = EncodeDayNumber(2026, 12, 13);
  // Mode 1 takes "PUMP7 20261130.log" only; the ".old" copy is not one of the names, and Dec 12 is
  // too recent.
  EXPECT_EQ(
      Names(ExpiredDatedFiles(*PosixEnv(), "yyyymmdd.log", folder, ".log", 1, kBlank, 10, today)),
      (std::vector<std::string>{folder + "PUMP7 20261130.log"}));
  EXPECT_EQ(
      Names(ExpiredDatedFiles(*PosixEnv(), "yyyymmdd.log", folder, ".log", 2, kBlank, 10, today)),
      (std::vector<std::string>{folder + "20261130.log PUMP7"}));
}

// A folder that does not exist is passed over without an error, with or without stations.
TEST_F(DatedFilesTest, MissingFoldersFindNothing) {
  EXPECT_TRUE(TDatedNamePattern("yyyymmdd.log", "NOWHERE\\", ".log", 1, kBlank)
                  .FindFiles(*PosixEnv())
                  .empty());
  EXPECT_TRUE(TDatedNamePattern("yyyymmdd.log", "NOWHERE\\", ".log", 0, kBlank)
                  .FindFiles(*PosixEnv())
                  .empty());
}

}  // namespace
}  // namespace qv
