#include "app/output_drain.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/testing/lines_display.h"
#include "platform/env/posix_env.h"
#include "serving/ruradodud_database.h"

namespace qv {
namespace {

// "m0", "m1", ...: the number is appended to the prefix, as a prefix put
// before a temporary makes GCC 12 warn falsely (-Wrestrict).
std::string Numbered(const char* prefix, size_t number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

class OutputDrainTest : public ::testing::Test {
 protected:
  std::string Item(const std::string& name) {
    std::string value;
    cache->GetItemValue(name, value);
    return value;
  }
  TOutputBuffer buffer{nullptr};
  TLinesDisplay display;
  TStatusLog log{display, *PosixEnv()};
  std::atomic<int> detail{kDetailMed};
  std::unique_ptr<TQVRuraDodudDatabase> cache = CreateSystemCache(nullptr, *PosixEnv());
  TOutputDrain drain{buffer, log, detail};
};

TEST_F(OutputDrainTest, MessagesGoToTheLogAndTheirCacheItem) {
  drain.SetCache(cache.get());
  std::string headline;
  drain.SetHeadlineView([&](const std::string& text) { headline = text; });
  buffer.Push("stored 3 values", mlInformation);
  buffer.Push("Error 4: failed", mlError);
  buffer.Push("Data storage thread started.", mlHeadline);
  drain.DrainOutputBuffer(false);
  EXPECT_FALSE(buffer.HasItems());
  ASSERT_EQ(display.lines.size(), 3u);
  EXPECT_EQ(display.Text(2), "stored 3 values");
  EXPECT_EQ(display.Text(0), "Data storage thread started.");
  EXPECT_EQ(Item("$ERROR"), "Error 4: failed");
  EXPECT_EQ(Item("$STATUS"), "Data storage thread started.");
  EXPECT_EQ(headline, "Data storage thread started.");
}

// A paused status keeps draining: the cache items follow every message, and
// the lines appear on resume.
TEST_F(OutputDrainTest, PausedStatusKeepsTheCacheUpdatingAndShowsTheLinesOnResume) {
  drain.SetCache(cache.get());
  cache->SetItemValue("$ERROR", "earlier error");
  log.SetPaused(true);
  buffer.Push("Error 1: worker failed", mlError);
  buffer.Push("behind it", mlInformation);
  drain.DrainOutputBuffer(false);
  EXPECT_EQ(Item("$ERROR"), "Error 1: worker failed");
  EXPECT_EQ(Item("$STATUS"), "behind it");
  EXPECT_TRUE(display.lines.empty());
  EXPECT_FALSE(buffer.HasItems());
  log.SetPaused(false);
  ASSERT_EQ(display.lines.size(), 2u);
  EXPECT_EQ(display.Text(0), "behind it");
  EXPECT_EQ(display.Text(1), "Error 1: worker failed");
}

TEST_F(OutputDrainTest, HighDetailAnnouncesEveryMessage) {
  detail = kDetailHigh;
  buffer.Push("a", mlInformation);
  buffer.Push("b", mlInformation);
  drain.DrainOutputBuffer(false);
  ASSERT_EQ(display.lines.size(), 4u);
  EXPECT_EQ(display.Text(3), "Clearing output buffer...");
  EXPECT_EQ(display.Text(2), "a");
  EXPECT_EQ(display.Text(1), "Clearing output buffer...");
}

TEST_F(OutputDrainTest, PumpsEveryEleventhMessageOnlyWhenAsked) {
  int pumps = 0;
  drain.SetPump([&] {
    ++pumps;
    // A drain started from the pump does nothing.
    drain.DrainOutputBuffer(true);
  });
  for (int i = 0; i < 23; ++i) buffer.Push(Numbered("m", i), mlInformation);
  drain.DrainOutputBuffer(true);
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(display.lines.size(), 23u);
  EXPECT_EQ(display.Text(0), "m22");
  for (int i = 0; i < 23; ++i) buffer.Push("n", mlInformation);
  drain.DrainOutputBuffer(false);
  EXPECT_EQ(pumps, 2);
}

// A drain takes the buffer's messages in one batch. What the worker pushes
// while the batch is being delivered follows it in the same drain, also when
// a drain in a wait, nested in the pump, delivers the rest of the batch.
TEST_F(OutputDrainTest, MessagesPushedDuringADrainFollowItsBatch) {
  struct Case {
    const char* name;
    bool drain_in_pump;
  };
  for (const Case c : {Case{"pushed", false}, Case{"pushed and drained in a wait", true}}) {
    TOutputBuffer own_buffer(nullptr);
    TLinesDisplay own_display;
    TStatusLog own_log(own_display, *PosixEnv());
    TOutputDrain own_drain(own_buffer, own_log, detail);
    int pumps = 0;
    own_drain.SetPump([&] {
      if (++pumps > 1) return;
      own_buffer.Push("late", mlInformation);
      if (c.drain_in_pump) own_drain.DrainInWait();
    });
    std::vector<std::string> expected;
    for (int i = 0; i < 15; ++i) expected.push_back(Numbered("m", i));
    for (const std::string& text : expected) own_buffer.Push(text, mlInformation);
    expected.push_back("late");
    own_drain.DrainOutputBuffer(true);
    std::vector<std::string> shown;
    for (size_t i = own_display.lines.size(); i-- > 0;) shown.push_back(own_display.Text(i));
    EXPECT_EQ(shown, expected) << c.name;
    EXPECT_FALSE(own_buffer.HasItems()) << c.name;
    EXPECT_EQ(own_drain.HeldCount(), 0u) << c.name;
  }
}

// A worker whose main thread cannot drain sets the messages aside; nothing
// is lost and the order stays.
TEST_F(OutputDrainTest, MessagesSetAsideKeepTheirOrder) {
  TOutputDrain* holder = nullptr;
  TOutputBuffer full_buffer([&holder](std::chrono::milliseconds) {
    holder->HoldWaiting();
    return true;
  });
  TOutputDrain own_drain(full_buffer, log, detail);
  holder = &own_drain;
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) full_buffer.Push(Numbered("w", i), mlInformation);
  });
  worker.join();
  EXPECT_GT(own_drain.HeldCount(), 0u);
  own_drain.DrainOutputBuffer(false);
  ASSERT_EQ(display.lines.size(), 200u);
  for (size_t i = 0; i < 200; ++i) EXPECT_EQ(display.Text(199 - i), Numbered("w", i));
  EXPECT_EQ(own_drain.HeldCount(), 0u);
}

}  // namespace
}  // namespace qv
