#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "sync/auto_reset_event.h"
#include "sync/bounded_queue.h"
#include "sync/counting_semaphore.h"
#include "sync/data_available_event.h"
#include "sync/mutex.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Two threads adding under TMutexLock lose no addition; a waiter on
// TCondVar sees the total once the last addition signals it, and a wait
// whose deadline has passed answers false with the mutex held again.
TEST(MutexTest, LockedAdditionsAllCountAndTheirEndWakesAWaiter) {
  constexpr int kAdditions = 20000;
  TMutex mutex;
  TCondVar changed;
  int total = 0;
  auto add = [&] {
    for (int i = 0; i < kAdditions; ++i) {
      TMutexLock lock(mutex);
      if (++total == 2 * kAdditions) changed.SignalAll();
    }
  };
  std::thread first(add), second(add);
  {
    const auto deadline = steady_clock::now() + milliseconds(10000);
    TMutexLock lock(mutex);
    while (total < 2 * kAdditions && changed.WaitUntil(mutex, deadline)) {
    }
    EXPECT_EQ(total, 2 * kAdditions);
    EXPECT_FALSE(changed.WaitUntil(mutex, steady_clock::now() - milliseconds(1)));
    ++total;  // held again after the wait
  }
  first.join();
  second.join();
  EXPECT_EQ(total, 2 * kAdditions + 1);
}

TEST(CountingSemaphoreTest, CountsPlacesAndNeverExceedsMaximum) {
  TCountingSemaphore places(2, 2);
  EXPECT_FALSE(places.Release());  // already at the maximum
  EXPECT_TRUE(places.WaitFor(milliseconds(0)));
  EXPECT_TRUE(places.TryWait());
  EXPECT_EQ(places.Count(), 0);
  EXPECT_FALSE(places.WaitFor(milliseconds(5)));
  EXPECT_FALSE(places.TryWait());
  EXPECT_TRUE(places.Release());
  EXPECT_TRUE(places.Release());
  EXPECT_FALSE(places.Release());
  EXPECT_EQ(places.Count(), 2);
}

// Places taken and given back several at once stay within 0 and the
// maximum: (free places before, asked for, taken or given back, after).
TEST(CountingSemaphoreTest, ManyPlacesAtOnceStayWithinTheMaximum) {
  struct Case {
    int free;
    int wanted;
    int moved;
    int after;
  };
  for (const Case& c : {Case{5, 3, 3, 2}, Case{2, 3, 2, 0}, Case{0, 3, 0, 0}, Case{5, 0, 0, 5}}) {
    TCountingSemaphore places(c.free, 5);
    EXPECT_EQ(places.TryWaitUpTo(c.wanted), c.moved) << c.free << " free, " << c.wanted;
    EXPECT_EQ(places.Count(), c.after);
  }
  for (const Case& c : {Case{1, 3, 3, 4}, Case{3, 4, 2, 5}, Case{5, 1, 0, 5}}) {
    TCountingSemaphore places(c.free, 5);
    EXPECT_EQ(places.ReleaseMany(c.wanted), c.moved) << c.free << " free, " << c.wanted;
    EXPECT_EQ(places.Count(), c.after);
  }
}

TEST(CountingSemaphoreTest, ReleaseManyWakesAWaiterOnAnotherThread) {
  TCountingSemaphore places(0, 8, 4);
  std::atomic<bool> taken{false};
  std::thread waiter([&] { taken = places.WaitFor(milliseconds(10000)); });
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(places.ReleaseMany(4), 4);
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(places.Count(), 3);
}

TEST(CountingSemaphoreTest, ReleaseWakesAWaiterOnAnotherThread) {
  TCountingSemaphore places(0, 1);
  std::atomic<bool> taken{false};
  std::thread waiter([&] { taken = places.WaitFor(milliseconds(10000)); });
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(taken.load());
  EXPECT_TRUE(places.Release());
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(places.Count(), 0);
}

TEST(AutoResetEventTest, OneWaitConsumesAllEarlierSets) {
  TAutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
  event.Set();
  event.Set();
  EXPECT_TRUE(event.WaitFor(milliseconds(0)));
  EXPECT_FALSE(event.WaitFor(milliseconds(5)));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
}

TEST(AutoResetEventTest, SetWakesAWaiterOnAnotherThread) {
  TAutoResetEvent event;
  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = event.WaitFor(milliseconds(10000)); });
  std::this_thread::sleep_for(milliseconds(20));
  event.Set();
  waiter.join();
  EXPECT_TRUE(woken.load());
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
}

TEST(DataAvailableEventTest, NoSignalWhileClosing) {
  TDataAvailableEvent event;
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));  // created not signalled
  event.SignalDataAvailable();
  EXPECT_TRUE(event.WaitFor(milliseconds(0)));
  event.SetClosing(true);
  event.SignalDataAvailable();
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
  event.SetClosing(false);
  event.SignalDataAvailable();
  EXPECT_TRUE(event.WaitFor(milliseconds(0)));
}

// Items of the bounded queue are owned by it: Clear and destruction free
// them (a token's weak reference expires), and Clear gives the places back.
TEST(BoundedQueueTest, ClearAndDestructionFreeTheItems) {
  auto no_wait = [] {
    ADD_FAILURE() << "the queue should have room";
    return false;
  };
  std::weak_ptr<int> cleared, destroyed;
  {
    TBoundedQueue<std::shared_ptr<int>> queue(3);
    auto token = std::make_shared<int>(1);
    cleared = token;
    ASSERT_TRUE(queue.Push(std::move(token), no_wait));
    ASSERT_TRUE(queue.Push(std::make_shared<int>(2), no_wait));
    queue.Clear();
    EXPECT_TRUE(cleared.expired());
    EXPECT_FALSE(queue.HasItems());
    for (int i = 0; i < 3; ++i) {
      auto kept = std::make_shared<int>(i);
      destroyed = kept;
      ASSERT_TRUE(queue.Push(std::move(kept), no_wait));
    }
    EXPECT_FALSE(destroyed.expired());
  }
  EXPECT_TRUE(destroyed.expired());
}

TEST(BoundedQueueTest, RingKeepsOrderAcrossWrapAndGrowth) {
  TBoundedQueue<int> queue(40);
  auto no_wait = [] { return false; };
  int next_in = 0, next_out = 0;
  // Interleave pushes and pops so the ring wraps before and after it grows.
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < (round % 7) + 1 && queue.Count() < 40; ++i) {
      ASSERT_TRUE(queue.Push(next_in++, no_wait));
    }
    for (int i = 0; i < (round % 5); ++i) {
      int value;
      if (!queue.Pop(value)) break;
      ASSERT_EQ(value, next_out++);
    }
  }
  int value;
  while (queue.Pop(value)) ASSERT_EQ(value, next_out++);
  EXPECT_EQ(next_out, next_in);
  EXPECT_LE(queue.AllocatedPlaces(), 40);
}

// A run pushed at once fills only the free places and keeps its order
// with the items around it; taking all empties the queue and frees every
// place for the rest of the run.
TEST(BoundedQueueTest, RunsGoInAsFarAsThereArePlacesAndComeOutInOrder) {
  TBoundedQueue<std::string> queue(8);
  auto no_wait = [] { return false; };
  ASSERT_TRUE(queue.Push("first", no_wait));
  std::vector<std::string> run;
  for (int i = 0; i < 10; ++i) run.push_back("run " + std::to_string(i));
  EXPECT_EQ(queue.TryPushRange(run.begin(), run.end()), 7u);
  EXPECT_EQ(queue.TryPushRange(run.begin() + 7, run.end()), 0u);  // full
  EXPECT_FALSE(queue.Push("no place", no_wait));
  std::vector<std::string> taken = {"already here"};
  EXPECT_EQ(queue.PopAll(taken), 8u);
  EXPECT_FALSE(queue.HasItems());
  EXPECT_EQ(queue.TryPushRange(run.begin() + 7, run.end()), 3u);
  EXPECT_EQ(queue.PopAll(taken), 3u);
  EXPECT_EQ(queue.PopAll(taken), 0u);
  std::vector<std::string> expected = {"already here", "first"};
  for (int i = 0; i < 10; ++i) expected.push_back("run " + std::to_string(i));
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(queue.Count(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(queue.Push("again", no_wait)) << i;
}

}  // namespace
}  // namespace qv
