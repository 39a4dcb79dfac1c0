#include "intake/input_queue.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace qv {
namespace {

using std::chrono::milliseconds;

std::unique_ptr<TInputSensorItem> Record(int n) {
  return std::make_unique<TInputSensorItem>("STN", std::to_string(n), rkData, rsDecode, n,
                                            "$GOESTIMED", "WL");
}

class InputQueueTest : public ::testing::Test {
 protected:
  // Fills every place without waiting; the records carry 0..8191.
  void Fill() {
    for (int i = 0; i < TInputStationSensorBuffer::kCapacity; ++i) {
      ASSERT_TRUE(queue_.Push(Record(i)));
    }
    ASSERT_EQ(wait_steps_, 0);
  }

  TDataAvailableEvent event_;
  int wait_steps_ = 0;
  std::function<bool()> on_wait_step_ = [] { return true; };
  TInputStationSensorBuffer queue_{[this] {
                                     ++wait_steps_;
                                     return on_wait_step_();
                                   },
                                   event_};
};

TEST_F(InputQueueTest, RecordsComeOutInOrderAndPopOnEmptyFails) {
  std::unique_ptr<TInputSensorItem> record;
  EXPECT_FALSE(queue_.HasItems());
  EXPECT_FALSE(queue_.Pop(record));
  EXPECT_EQ(record, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue_.Push(Record(i)));
  EXPECT_EQ(queue_.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(queue_.Pop(record));
    EXPECT_EQ(record->Value, std::to_string(i));
  }
  EXPECT_FALSE(queue_.Pop(record));
  // Still usable, and an empty pop gave no extra place away.
  Fill();
  EXPECT_EQ(queue_.Count(), TInputStationSensorBuffer::kCapacity);
}

// The 8193rd push waits, keeping the main loop alive and signalling the
// worker, and completes once a consumer thread takes one record.
TEST_F(InputQueueTest, PushIntoAFullQueueWaitsUntilARecordIsTaken) {
  Fill();
  std::atomic<bool> release{false};
  std::unique_ptr<TInputSensorItem> first;
  std::thread consumer([&] {
    while (!release.load()) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(queue_.Pop(first));
  });
  int depth_seen = 0;
  on_wait_step_ = [&] {
    depth_seen = queue_.PushDepth();
    if (wait_steps_ == 3) {
      EXPECT_TRUE(event_.WaitFor(milliseconds(0)));  // signalled after each step
      release = true;
    }
    return true;
  };
  EXPECT_TRUE(queue_.Push(Record(8192)));
  consumer.join();
  EXPECT_GE(wait_steps_, 3);
  EXPECT_EQ(depth_seen, 1);
  EXPECT_EQ(queue_.PushDepth(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Value, "0");
  EXPECT_EQ(queue_.Count(), TInputStationSensorBuffer::kCapacity);
  std::unique_ptr<TInputSensorItem> record;
  for (int i = 1; i <= 8192; ++i) {
    ASSERT_TRUE(queue_.Pop(record));
    ASSERT_EQ(record->Value, std::to_string(i));
  }
}

// A push made inside a waiting push's event pass returns at once with its
// record held; PushHeld queues the held records in order, taking those held
// while it waits as well, and only outside any push.
TEST_F(InputQueueTest, PushesInsideAWaitingPushAreHeldAndQueuedLater) {
  Fill();
  std::unique_ptr<TInputSensorItem> record;
  int nested = 0;
  on_wait_step_ = [&] {
    if (nested < 3) {
      EXPECT_TRUE(queue_.Push(Record(10000 + nested)));
      EXPECT_TRUE(queue_.PushHeld());  // inside a push: nothing happens
      EXPECT_EQ(queue_.HeldCount(), ++nested);
    } else {
      EXPECT_TRUE(queue_.Pop(record));  // the worker makes room for one
    }
    return true;
  };
  ASSERT_TRUE(queue_.Push(Record(8192)));
  EXPECT_EQ(queue_.HeldCount(), 3);
  EXPECT_EQ(wait_steps_, 4);
  EXPECT_TRUE(queue_.PushHeld());
  EXPECT_EQ(queue_.HeldCount(), 0);
  std::vector<std::string> tail;
  while (queue_.Pop(record)) tail.push_back(record->Value);
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
            (std::vector<std::string>{"8192", "10000", "10001", "10002"}));
}

// A failed event pass (the program shutting down, an error in a handler)
// gives up the wait but not the record: it is held, and queued in order by
// the next PushHeld once there is room.
TEST_F(InputQueueTest, FailedEventPassHoldsTheWaitingRecord) {
  Fill();
  on_wait_step_ = [] { return false; };
  EXPECT_TRUE(queue_.Push(Record(-1)));
  on_wait_step_ = []() -> bool { throw std::runtime_error("event loop gone"); };
  EXPECT_TRUE(queue_.Push(Record(-2)));
  EXPECT_EQ(wait_steps_, 2);
  EXPECT_EQ(queue_.Count(), TInputStationSensorBuffer::kCapacity);
  EXPECT_EQ(queue_.HeldCount(), 2);
  EXPECT_EQ(queue_.PushDepth(), 0);
  // Still no room: PushHeld gives up again and keeps both, in order.
  EXPECT_FALSE(queue_.PushHeld());
  EXPECT_EQ(queue_.HeldCount(), 2);
  std::unique_ptr<TInputSensorItem> record;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(queue_.Pop(record));
  EXPECT_TRUE(queue_.PushHeld());
  EXPECT_EQ(queue_.HeldCount(), 0);
  std::vector<std::string> tail;
  while (queue_.Pop(record)) tail.push_back(record->Value);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 2, tail.end()),
            (std::vector<std::string>{"-1", "-2"}));
}

// A wait given up keeps the waiting record ahead of the records that nested
// pushes held while it waited: they arrived after it.
TEST_F(InputQueueTest, AWaitGivenUpKeepsItsRecordAheadOfThoseHeldMeanwhile) {
  Fill();
  on_wait_step_ = [&] {
    EXPECT_TRUE(queue_.Push(Record(-1)));  // nested: held
    return false;
  };
  EXPECT_TRUE(queue_.Push(Record(-2)));
  EXPECT_EQ(queue_.HeldCount(), 2);
  std::unique_ptr<TInputSensorItem> record;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(queue_.Pop(record));
  on_wait_step_ = [] { return true; };
  EXPECT_TRUE(queue_.PushHeld());
  std::vector<std::string> tail;
  while (queue_.Pop(record)) tail.push_back(record->Value);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 2, tail.end()),
            (std::vector<std::string>{"-2", "-1"}));
}

// While no consumer can run (a parameter refresh is under way) nobody
// would make room: a full queue holds new records at once, without a wait
// or an event pass, and keeps holding behind them until it is told to wait
// again; then PushHeld queues them in order.
TEST_F(InputQueueTest, HeldWhenFullAFullQueueHoldsAtOnce) {
  queue_.SetHoldWhenFull(true);
  Fill();
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(queue_.Push(Record(10000 + n)));
  EXPECT_EQ(wait_steps_, 0);
  EXPECT_EQ(queue_.HeldCount(), 3);
  EXPECT_FALSE(queue_.PushHeld());  // nothing moves yet
  EXPECT_EQ(queue_.HeldCount(), 3);
  std::unique_ptr<TInputSensorItem> record;
  ASSERT_TRUE(queue_.Pop(record));
  EXPECT_TRUE(queue_.Push(Record(10003)));  // a place is free, but older ones are held
  EXPECT_EQ(queue_.HeldCount(), 4);
  EXPECT_EQ(wait_steps_, 0);

  queue_.SetHoldWhenFull(false);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue_.Pop(record));
  EXPECT_TRUE(queue_.PushHeld());
  EXPECT_EQ(queue_.HeldCount(), 0);
  std::vector<std::string> tail;
  while (queue_.Pop(record)) tail.push_back(record->Value);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
            (std::vector<std::string>{"10000", "10001", "10002", "10003"}));
}

// Once closed (shutdown), a push is refused at once and a waiting push
// gives up with its record refused: the caller reports it. Held records
// stay to be counted.
TEST_F(InputQueueTest, AClosedQueueRefusesPushesAndKeepsWhatItHolds) {
  Fill();
  on_wait_step_ = [&] {
    EXPECT_TRUE(queue_.Push(Record(-1)));  // nested: held
    queue_.Close();
    return true;
  };
  EXPECT_FALSE(queue_.Push(Record(-2)));
  EXPECT_EQ(wait_steps_, 1);
  EXPECT_EQ(queue_.HeldCount(), 1);
  EXPECT_FALSE(queue_.Push(Record(-3)));
  EXPECT_EQ(wait_steps_, 1);
  std::unique_ptr<TInputSensorItem> record;
  ASSERT_TRUE(queue_.Pop(record));
  EXPECT_FALSE(queue_.PushHeld());
  EXPECT_EQ(queue_.HeldCount(), 1);
  EXPECT_EQ(queue_.Count(), TInputStationSensorBuffer::kCapacity - 1);
}

TEST_F(InputQueueTest, ClearEmptiesAndGivesThePlacesBack) {
  Fill();
  queue_.Clear();
  EXPECT_FALSE(queue_.HasItems());
  Fill();  // no wait: every place is free again
}

TEST_F(InputQueueTest, ProducerAndConsumerThreadsKeepEveryRecordInOrder) {
  constexpr int kRecords = 50000;
  std::atomic<bool> order_ok{true};
  std::atomic<int> taken{0};
  std::thread worker([&] {
    std::unique_ptr<TInputSensorItem> record;
    while (taken.load() < kRecords) {
      if (!queue_.HasItems()) {
        event_.WaitFor(milliseconds(20));
        continue;
      }
      ASSERT_TRUE(queue_.Pop(record));
      if (record->TimeTag != taken.load()) order_ok = false;
      ++taken;
    }
  });
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(queue_.Push(Record(i)));
    if (i % 1000 == 0) event_.SignalDataAvailable();
  }
  event_.SignalDataAvailable();
  worker.join();
  EXPECT_TRUE(order_ok.load());
  EXPECT_EQ(taken.load(), kRecords);
  EXPECT_FALSE(queue_.HasItems());
  EXPECT_LE(queue_.AllocatedPlaces(), TInputStationSensorBuffer::kCapacity);
}

}  // namespace
}  // namespace qv
