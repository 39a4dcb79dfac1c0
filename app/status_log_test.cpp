#include "app/status_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/testing/lines_display.h"

namespace qv {
namespace {

TimeValue FixedNow() { return EncodeTimeValue(2003, 1, 2, 4, 5, 6); }

class StatusLogTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeSourceForTesting(FixedNow); }
  void TearDown() override { SetTimeSourceForTesting(nullptr); }
  std::string TempFile(const std::string& name) {
    std::string path = ::testing::TempDir() + name;
    std::filesystem::remove(path);
    return path;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TLinesDisplay display;
  TStatusLog log{display};
};

TEST_F(StatusLogTest, LinesAreStampedNewestFirst) {
  log.AddStatusLine("first");
  log.AddStatusLine("second");
  ASSERT_EQ(display.lines.size(), 2u);
  EXPECT_EQ(display.lines[0], "01/02/2003 04:05:06    second");
  EXPECT_EQ(display.lines[1], "01/02/2003 04:05:06    first");
}

TEST_F(StatusLogTest, AFullLogDropsTheOldestDownToFewerThan512) {
  for (int i = 0; i < 639; ++i) log.AddStatusLine("line " + std::to_string(i));
  EXPECT_EQ(display.lines.size(), 639u);
  log.AddStatusLine("line 639");
  EXPECT_EQ(display.lines.size(), 640u);
  log.AddStatusLine("newest");
  ASSERT_EQ(display.lines.size(), 512u);
  EXPECT_EQ(display.lines.front(), "01/02/2003 04:05:06    newest");
  // The 511 newest of the 640 stay behind the new line.
  EXPECT_EQ(display.lines.back(), "01/02/2003 04:05:06    line 129");
}

TEST_F(StatusLogTest, PausedShowsAndLogsNothing) {
  const std::string path = TempFile("paused.log");
  std::string error;
  ASSERT_TRUE(log.StartLogging(path, error)) << error;
  log.SetPaused(true);
  log.AddStatusLine("hidden");
  log.SetPaused(false);
  log.AddStatusLine("shown");
  log.StopLogging();
  EXPECT_EQ(display.lines.size(), 1u);
  EXPECT_EQ(Contents(path), "01/02/2003 04:05:06    shown\n");
}

TEST_F(StatusLogTest, LoggingAppendsToAnExistingFileAndCreatesANewOne) {
  const std::string existing = TempFile("existing.log");
  std::ofstream(existing) << "earlier line\n";
  const std::string fresh = TempFile("fresh.log");
  std::string error;
  ASSERT_TRUE(log.StartLogging(existing, error)) << error;
  log.AddStatusLine("one");
  ASSERT_TRUE(log.StartLogging(fresh, error)) << error;
  EXPECT_EQ(log.LogFileName(), fresh);
  log.AddStatusLine("two");
  log.StopLogging();
  EXPECT_FALSE(log.Logging());
  log.AddStatusLine("three");
  EXPECT_EQ(Contents(existing), "earlier line\n01/02/2003 04:05:06    one\n");
  EXPECT_EQ(Contents(fresh), "01/02/2003 04:05:06    two\n");
}

TEST_F(StatusLogTest, AFileThatCannotBeOpenedLeavesLoggingOff) {
  std::string error;
  EXPECT_FALSE(log.StartLogging(::testing::TempDir() + "no/such/folder/x.log", error));
  EXPECT_FALSE(log.Logging());
  EXPECT_NE(error.find("x.log"), std::string::npos);
}

}  // namespace
}  // namespace qv
