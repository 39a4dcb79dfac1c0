/*
 * Checks the feed's numbering, the batch bound, the once-per-Take full notice, dropping past the
 * pending limit, and ordering under two writer threads.
 */
#include "serving/cache_change_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qv {
namespace {

TItemState State(const std::string& name, const std::string& value = "") {
  return TItemState{name, value, 0, TItemQuality::kGood};
}

std::vector<std::string> Names(const std::vector<TItemState>& states) {
  std::vector<std::string> names;
  for (const TItemState& state : states) names.push_back(state.Name);
  return names;
}

TEST(CacheChangeFeed, NumbersChangesAndHandsThemOutInOrder) {
  TCacheChangeFeed feed;
  uint64_t first = 99;
  // An empty Take must leave first untouched, so the sentinel 99 survives.
  EXPECT_TRUE(feed.Take(first).empty());
  EXPECT_EQ(first, 99u);
  EXPECT_EQ(feed.LastSequence(), 0u);
  feed.Add(State("A", "1"));
  feed.Add(State("B"));
  feed.Add(State("A", "2"));
  EXPECT_EQ(feed.LastSequence(), 3u);
  const auto batch = feed.Take(first);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(Names(batch), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(batch[2].Value, "2");
  feed.Add(State("C"));
  EXPECT_EQ(Names(feed.Take(first)), std::vector<std::string>{"C"});
  EXPECT_EQ(first, 4u);
}

TEST(CacheChangeFeed, BatchesAreBoundedAndAFullOneIsToldOnce) {
  int told = 0;
  TCacheChangeFeed feed([&told] { ++told; });
  const size_t limit = TCacheChangeFeed::kBatchLimit;
  // There are 1007 adds: the notice fires at the 500th, and full_told_ stays set through the rest,
  // so it counts only once.
  for (size_t i = 0; i < 2 * limit + 7; ++i) feed.Add(State("I" + std::to_string(i)));
  EXPECT_EQ(told, 1);
  uint64_t first = 0;
  EXPECT_EQ(feed.Take(first).size(), limit);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(feed.Take(first).size(), limit);
  // The second batch starts at 501, and 7 changes, numbered 1001 to 1007, stay waiting.
  EXPECT_EQ(first, limit + 1);
  // Taking re-arms the notice.
  for (size_t i = 0; i < limit; ++i) feed.Add(State("J"));
  // The 7 left over plus the new adds reach 500 waiting at the 493rd add, which fires the re-armed
  // notice.
  EXPECT_EQ(told, 2);
  const auto last = feed.Take(first);
  EXPECT_EQ(first, 2 * limit + 1);
  // The third batch begins with the oldest leftover, change 1001, whose name is I1000.
  EXPECT_EQ(last.front().Name, "I" + std::to_string(2 * limit));
}

TEST(CacheChangeFeed, AReaderThatFallsBehindSeesTheGapInTheNumbers) {
  TCacheChangeFeed feed;
  const size_t extra = 3;
  for (size_t i = 0; i < TCacheChangeFeed::kPendingLimit + extra; ++i) feed.Add(State("X"));
  EXPECT_EQ(feed.Waiting(), TCacheChangeFeed::kPendingLimit);
  uint64_t first = 0;
  feed.Take(first);
  // 200003 adds drop the 3 oldest changes, so the first one taken is numbered 4.
  EXPECT_EQ(first, extra + 1);
}

TEST(CacheChangeFeed, WritersOnSeveralThreadsLoseNothing) {
  TCacheChangeFeed feed;
  constexpr int kPerThread = 5000;
  std::thread a([&] {
    for (int i = 0; i < kPerThread; ++i) feed.Add(State("A", std::to_string(i)));
  });
  std::thread b([&] {
    for (int i = 0; i < kPerThread; ++i) feed.Add(State("B", std::to_string(i)));
  });
  a.join();
  b.join();
  int next_a = 0, next_b = 0;
  uint64_t first = 0, expected = 1;
  // Keeps taking until an empty batch. Each batch's first must follow the previous batch's end, so
  // no number is skipped or repeated.
  for (auto batch = feed.Take(first); !batch.empty(); batch = feed.Take(first)) {
    EXPECT_EQ(first, expected);
    expected += batch.size();
    for (const TItemState& state : batch) {
      int& next = state.Name == "A" ? next_a : next_b;
      // Each thread's values must come out in the order it added them, because Add numbers and
      // appends under one lock.
      EXPECT_EQ(state.Value, std::to_string(next++));
    }
  }
  EXPECT_EQ(next_a, kPerThread);
  EXPECT_EQ(next_b, kPerThread);
}

}  // namespace
}  // namespace qv
