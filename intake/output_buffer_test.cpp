#include "intake/output_buffer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace qv {
namespace {

using std::chrono::milliseconds;

TEST(OutputBufferTest, MessagesComeOutInOrderWithTheirLevels) {
  TOutputBuffer buffer(nullptr);
  std::string text = "untouched";
  TMessageLevel level = mlHeadline;
  EXPECT_FALSE(buffer.Pop(text, level));
  EXPECT_EQ(text, "untouched");
  ASSERT_TRUE(buffer.Push("started", mlHeadline));
  ASSERT_TRUE(buffer.Push("Error 1004: Unknown Refresh Exception", mlError));
  ASSERT_TRUE(buffer.Push("stored", mlInformation));
  EXPECT_EQ(buffer.Count(), 3);
  const std::vector<std::pair<std::string, TMessageLevel>> expected = {
      {"started", mlHeadline},
      {"Error 1004: Unknown Refresh Exception", mlError},
      {"stored", mlInformation}};
  for (const auto& [want_text, want_level] : expected) {
    ASSERT_TRUE(buffer.HasItems());
    ASSERT_TRUE(buffer.Pop(text, level));
    EXPECT_EQ(text, want_text);
    EXPECT_EQ(level, want_level);
  }
  EXPECT_FALSE(buffer.HasItems());
}

// A reader that waits for messages instead of polling: an empty buffer
// times out, and a push from another thread wakes the waiting reader (long
// before its generous time-out), once per message pushed into the empty
// buffer.
TEST(OutputBufferTest, AWaitingReaderIsWokenByAPush) {
  TOutputBuffer buffer(nullptr);
  EXPECT_FALSE(buffer.WaitForMessages(std::chrono::milliseconds(1)));
  const auto limit = std::chrono::seconds(20);
  for (int round = 0; round < 3; ++round) {
    std::thread writer([&buffer, round] {
      std::this_thread::sleep_for(milliseconds(20));
      buffer.Push("stored " + std::to_string(round), mlInformation);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool woken = buffer.WaitForMessages(limit);
    const auto waited = std::chrono::steady_clock::now() - start;
    writer.join();
    ASSERT_TRUE(woken);
    EXPECT_LT(waited, limit) << "woken by the time-out, not by the push";
    std::string text;
    TMessageLevel level;
    ASSERT_TRUE(buffer.Pop(text, level));
    EXPECT_EQ(text, "stored " + std::to_string(round));
  }
}

// The main thread's side of a drain request: the worker posts a request and
// waits for the drain at most the given time.
class MainThreadDrain {
 public:
  bool Request(milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    timeouts_.push_back(timeout);
    requested_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, timeout, [this] { return !requested_; });
    return true;  // a drain that timed out still leaves the worker waiting
  }

  // Waits for one request and drains the buffer; returns the messages drained.
  std::vector<std::string> ServeOne(TOutputBuffer& buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return requested_; });
    std::vector<std::string> drained;
    std::string text;
    TMessageLevel level;
    while (buffer.Pop(text, level)) drained.push_back(text);
    requested_ = false;
    changed_.notify_all();
    return drained;
  }

  std::vector<milliseconds> timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  std::vector<milliseconds> timeouts_;
};

TEST(OutputBufferTest, FullBufferAsksTheMainThreadToDrainBeforeAdding) {
  MainThreadDrain main_thread;
  TOutputBuffer buffer([&](milliseconds timeout) { return main_thread.Request(timeout); });
  std::thread worker([&] {
    for (int i = 0; i <= TOutputBuffer::kCapacity; ++i) {
      ASSERT_TRUE(buffer.Push("message " + std::to_string(i), mlInformation));
    }
  });
  std::vector<std::string> drained = main_thread.ServeOne(buffer);
  worker.join();
  ASSERT_EQ(drained.size(), static_cast<size_t>(TOutputBuffer::kCapacity));
  for (int i = 0; i < TOutputBuffer::kCapacity; ++i) {
    EXPECT_EQ(drained[i], "message " + std::to_string(i));
  }
  std::string text;
  TMessageLevel level;
  ASSERT_TRUE(buffer.Pop(text, level));
  EXPECT_EQ(text, "message 64");
  EXPECT_FALSE(buffer.HasItems());
  ASSERT_FALSE(main_thread.timeouts().empty());
  EXPECT_EQ(main_thread.timeouts().front(), milliseconds(3000));
}

// A batch's texts pushed at once: the main thread, asked to drain whenever
// the buffer is full, gets every text in order with its level, and never
// more than the buffer's places wait at a time.
TEST(OutputBufferTest, ABatchOfTextsLongerThanTheBufferComesOutWhole) {
  constexpr int kTexts = 3 * TOutputBuffer::kCapacity + 5;
  int most_waiting = 0;
  std::vector<TOutputMessage> drained;
  std::mutex mutex;
  TOutputBuffer* target = nullptr;
  TOutputBuffer buffer([&](milliseconds) {
    std::lock_guard<std::mutex> lock(mutex);
    most_waiting = std::max(most_waiting, target->Count());
    target->TakeAll(drained);
    return true;
  });
  target = &buffer;
  std::vector<TOutputMessage> batch;
  for (int i = 0; i < kTexts; ++i) {
    batch.push_back(TOutputMessage{"text " + std::to_string(i), i % 2 ? mlError : mlReadingInfo});
  }
  std::thread worker([&] { EXPECT_TRUE(buffer.PushAll(batch)); });
  worker.join();
  EXPECT_TRUE(batch.empty());
  buffer.TakeAll(drained);
  EXPECT_EQ(most_waiting, TOutputBuffer::kCapacity);
  ASSERT_EQ(drained.size(), static_cast<size_t>(kTexts));
  for (int i = 0; i < kTexts; ++i) {
    EXPECT_EQ(drained[i].Text, "text " + std::to_string(i));
    EXPECT_EQ(drained[i].Level, i % 2 ? mlError : mlReadingInfo);
  }
}

TEST(OutputBufferTest, ABatchIsDroppedWhenTheMainThreadHasGone) {
  int requests = 0;
  TOutputBuffer buffer([&](milliseconds) { return ++requests < 3; });
  std::vector<TOutputMessage> batch(TOutputBuffer::kCapacity + 2, TOutputMessage{"x", mlError});
  EXPECT_FALSE(buffer.PushAll(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(buffer.Count(), TOutputBuffer::kCapacity);
}

TEST(OutputBufferTest, PushGivesUpWhenTheMainThreadHasGone) {
  int requests = 0;
  TOutputBuffer buffer([&](milliseconds) { return ++requests < 3; });
  for (int i = 0; i < TOutputBuffer::kCapacity; ++i) ASSERT_TRUE(buffer.Push("x", mlError));
  EXPECT_FALSE(buffer.Push("lost", mlError));
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(buffer.Count(), TOutputBuffer::kCapacity);
}

}  // namespace
}  // namespace qv
