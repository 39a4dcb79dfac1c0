/*
 * Tests TStatusLog against a TLinesDisplay, with a TFaultyEnv whose clock is set to one moment, so
 * every stamp reads "01/02/2003 04:05:06". Each test checks display order, trimming, pausing, line
 * splitting, or the log file's contents as read back from the test temp directory.
 */
#include "app/status_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/testing/lines_display.h"
#include "env/testing/faulty_env.h"
#include "platform/env/posix_env.h"

namespace qv {
namespace {

class StatusLogTest : public ::testing::Test {
 protected:
  StatusLogTest() { clock.Clock = EncodeTimeValue(2003, 1, 2, 4, 5, 6); }
  std::string TempFile(const std::string& name) {
    std::string path = ::testing::TempDir() + name;
    // Removing a file left from an earlier run keeps the append-mode log from carrying old lines
    // into Contents.
    std::filesystem::remove(path);
    return path;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TFaultyEnv clock{PosixEnv()};
  TLinesDisplay display;
  TStatusLog log{display, clock};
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

// "Pause Status" freezes the display only: the file keeps every line, and
// the lines held meanwhile appear on resume, in their order.
TEST_F(StatusLogTest, PauseFreezesTheDisplayButNotTheFile) {
  const std::string path = TempFile("paused.log");
  std::string error;
  ASSERT_TRUE(log.StartLogging(path, error)) << error;
  log.AddStatusLine("before");
  log.SetPaused(true);
  log.AddStatusLine("held 1");
  log.AddStatusLine("held 2");
  // The held lines reach the file at once but not the display, which still shows only "before".
  EXPECT_EQ(display.lines.size(), 1u);
  log.SetPaused(false);
  log.AddStatusLine("after");
  log.StopLogging();
  ASSERT_EQ(display.lines.size(), 4u);
  EXPECT_EQ(display.Text(0), "after");
  EXPECT_EQ(display.Text(1), "held 2");
  EXPECT_EQ(display.Text(2), "held 1");
  EXPECT_EQ(Contents(path),
            "01/02/2003 04:05:06    before\n01/02/2003 04:05:06    held 1\n"
            "01/02/2003 04:05:06    held 2\n01/02/2003 04:05:06    after\n");
}

TEST_F(StatusLogTest, APauseHoldsAtMostAFullDisplay) {
  log.SetPaused(true);
  for (int i = 0; i < kStatusLogLimit + 10; ++i) log.AddStatusLine("line " + std::to_string(i));
  EXPECT_TRUE(display.lines.empty());
  log.SetPaused(false);
  EXPECT_LE(display.lines.size(), static_cast<size_t>(kStatusLogLimit));
  EXPECT_EQ(display.Text(0), "line " + std::to_string(kStatusLogLimit + 9));
}

// A joined message (lines with CR LF between them, empty pieces too): the
// file and a line-by-line display get one stamped line per line and no
// empty ones; a list keeps the joined text as one entry.
TEST_F(StatusLogTest, EveryLineOfAJoinedMessageGetsItsStampInTheFile) {
  const std::string path = TempFile("joined.log");
  std::string error;
  ASSERT_TRUE(log.StartLogging(path, error)) << error;
  const std::string joined = "Error 504: no server.\r\n.\r\nError 619: not stored\r\n";
  log.AddStatusLine(joined);
  log.StopLogging();
  // The lone "." between two CR LF pairs stays as its own line, while the empty pieces and the
  // trailing CR LF produce nothing.
  EXPECT_EQ(Contents(path),
            "01/02/2003 04:05:06    Error 504: no server.\n01/02/2003 04:05:06    .\n"
            "01/02/2003 04:05:06    Error 619: not stored\n");
  ASSERT_EQ(display.lines.size(), 1u);
  EXPECT_EQ(display.Text(0), joined);

  struct TEachLine : TLinesDisplay {
    bool ShowsEachLine() const override { return true; }
  } each;
  TStatusLog printed(each, clock);
  printed.AddStatusLine("one\r\n\r\ntwo");
  // A text made only of a line break adds nothing to a line-by-line display, and "one\r\n\r\ntwo"
  // gives two entries, so there are two lines in all.
  printed.AddStatusLine("\r\n");
  ASSERT_EQ(each.lines.size(), 2u);
  EXPECT_EQ(each.lines[0], "01/02/2003 04:05:06    two");
  EXPECT_EQ(each.lines[1], "01/02/2003 04:05:06    one");
}

TEST_F(StatusLogTest, LoggingAppendsToAnExistingFileAndCreatesANewOne) {
  const std::string existing = TempFile("existing.log");
  std::ofstream(existing) << "earlier line\n";
  const std::string fresh = TempFile("fresh.log");
  std::string error;
  ASSERT_TRUE(log.StartLogging(existing, error)) << error;
  log.AddStatusLine("one");
  // Starting again while logging closes the first file through StopLogging, so "two" lands only in
  // the fresh file.
  ASSERT_TRUE(log.StartLogging(fresh, error)) << error;
  EXPECT_EQ(log.LogFileName(), fresh);
  log.AddStatusLine("two");
  log.StopLogging();
  EXPECT_FALSE(log.Logging());
  // After StopLogging, "three" still reaches the display but neither file.
  log.AddStatusLine("three");
  EXPECT_EQ(Contents(existing), "earlier line\n01/02/2003 04:05:06    one\n");
  EXPECT_EQ(Contents(fresh), "01/02/2003 04:05:06    two\n");
}

TEST_F(StatusLogTest, AFileThatCannotBeOpenedLeavesLoggingOff) {
  std::string error;
  // The missing folder makes fopen fail, and the error starts with the path, so it names x.log.
  EXPECT_FALSE(log.StartLogging(::testing::TempDir() + "no/such/folder/x.log", error));
  EXPECT_FALSE(log.Logging());
  EXPECT_NE(error.find("x.log"), std::string::npos);
}

}  // namespace
}  // namespace qv
