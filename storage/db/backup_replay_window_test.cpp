// The replay reads a backup log a window of lines at a time: a log of a long
// outage is never read whole, its readings come back once each and in
// order, and a stop between two windows leaves exactly the rest in the file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "env/env.h"
#include "platform/env/posix_env.h"
#include "storage/db/backup_replay.h"
#include "storage/testing/test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Refuses whole-file reads, so that a replay that loads a file whole shows.
class NoWholeReadsEnv : public TEnvWrapper {
 public:
  NoWholeReadsEnv() : TEnvWrapper(PosixEnv()) {}
  bool ReadWholeFile(const std::string&, std::string&) override {
    ++WholeReads;
    return false;
  }
  std::atomic<int> WholeReads{0};
};

std::string Line(int i) {
  const std::string number = std::to_string(i);
  std::string line;
  for (int half = 0; half < 2; ++half) line.append("t").append(number).append(",STN1.WL,");
  return line.append(number);
}

class BackupReplayWindowTest : public ::testing::Test {
 protected:
  // More readings than three windows hold.
  static constexpr int kReadings = 3 * static_cast<int>(TBackupReplay::kWindow) + 5;

  BackupReplayWindowTest() {
    std::ofstream out(file_, std::ios::binary);
    for (int i = 1; i <= kReadings; ++i) out << Line(i) << "\r\n";
  }
  std::unique_ptr<TBackupReplay> MakeReplay() {
    return std::make_unique<TBackupReplay>(
        [this] { return TBackupReplay::FolderFiles(env_, folder_.Path().string()); }, &env_);
  }
  // One pass of up to `budget` readings; the store takes every reading.
  size_t Pass(TBackupReplay& replay, size_t budget, const TStopAsked& stop = {}) {
    std::string info, error;
    const TReplayPass pass = replay.Run(
        budget,
        [this](std::span<const TBackupReading> readings, std::vector<TReplayOutcome>& outcomes,
               std::string&) {
          for (const TBackupReading& reading : readings) {
            values_.push_back(std::stoi(reading.Value));
            outcomes.push_back(TReplayOutcome::kStored);
          }
        },
        {}, stop, info, error);
    EXPECT_EQ(error, "");
    info_ += info;
    return static_cast<size_t>(pass.Replayed);
  }
  std::vector<std::string> LinesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<int> Expected(int from, int to) {
    std::vector<int> values;
    for (int i = from; i <= to; ++i) values.push_back(i);
    return values;
  }

  TTestFolder folder_{"qv-replay-window"};
  fs::path file_ = folder_.Path() / "20040301.log";
  NoWholeReadsEnv env_;
  std::vector<int> values_;
  std::string info_;
};

TEST_F(BackupReplayWindowTest, EveryReadingComesBackOnceInOrder) {
  auto replay = MakeReplay();
  size_t total = 0;
  for (int pass = 0; pass < 100 && total < kReadings; ++pass) total += Pass(*replay, 1000);
  EXPECT_EQ(total, static_cast<size_t>(kReadings));
  EXPECT_EQ(values_, Expected(1, kReadings));
  EXPECT_EQ(Pass(*replay, 1000), 0u);
  EXPECT_NE(info_.find("replayed: " + std::to_string(kReadings) + " readings came back"),
            std::string::npos)
      << info_;
  EXPECT_TRUE(fs::exists(folder_.Path() / "20040301.log.replayed"));
  EXPECT_EQ(env_.WholeReads.load(), 0);
}

// A stop in the second window cuts the readings tried; a replay built anew
// goes on with the first one not tried.
TEST_F(BackupReplayWindowTest, AStopInALaterWindowLeavesExactlyTheRest) {
  const int tried = static_cast<int>(TBackupReplay::kWindow) + 904;
  auto replay = MakeReplay();
  ASSERT_EQ(Pass(*replay, static_cast<size_t>(tried)), static_cast<size_t>(tried));
  EXPECT_EQ(Pass(*replay, 1000, [] { return true; }), 0u);
  const fs::path replaying = folder_.Path() / "20040301.log.replaying";
  const std::vector<std::string> rest = LinesOf(replaying);
  ASSERT_EQ(rest.size(), static_cast<size_t>(kReadings - tried));
  EXPECT_EQ(rest.front(), Line(tried + 1) + "\r");
  EXPECT_EQ(rest.back(), Line(kReadings) + "\r");
  EXPECT_EQ(Pass(*replay, 10), 10u) << "the same replay goes on after its cut";
  replay = MakeReplay();
  while (Pass(*replay, 1000) > 0) {
  }
  EXPECT_EQ(values_, Expected(1, kReadings));
  EXPECT_FALSE(fs::exists(replaying));
  EXPECT_EQ(env_.WholeReads.load(), 0);
}

}  // namespace
}  // namespace qv
