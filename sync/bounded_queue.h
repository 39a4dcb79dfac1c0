// A first-in first-out list with a fixed number of places, shared by one
// producer thread and one consumer thread.
//
// A mutex guards the list and is held only for the list operation itself; a
// counting semaphore counts the free places. The producer waits for a place
// before it takes the mutex, so a full queue never blocks the consumer, and
// the consumer never waits at all.
#ifndef QV_SYNC_BOUNDED_QUEUE_H_
#define QV_SYNC_BOUNDED_QUEUE_H_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

#include "sync/counting_semaphore.h"
#include "sync/mutex.h"
#include "sync/thread_annotations.h"

namespace qv {

// The step in which producers wait for a free place.
inline constexpr std::chrono::milliseconds kQueueWaitStep{10};

template <typename T>
class TBoundedQueue {
 public:
  // A producer waiting at a full queue resumes once a sixteenth of the
  // places are free (or after its wait step), not after every single pop.
  explicit TBoundedQueue(int capacity) : free_places_(capacity, capacity, capacity / 16) {}
  TBoundedQueue(const TBoundedQueue&) = delete;
  TBoundedQueue& operator=(const TBoundedQueue&) = delete;

  // Waits for a free place in steps of kQueueWaitStep and appends `item`.
  // After every step that times out calls `on_wait_step()`; when that
  // returns false the wait is given up, `item` is dropped and the result is
  // false.
  template <typename OnWaitStep>
  bool Push(T item, OnWaitStep&& on_wait_step) {
    return PushOrKeep(item, std::forward<OnWaitStep>(on_wait_step));
  }

  // As Push, but a wait given up leaves `item` with the caller, untouched.
  template <typename OnWaitStep>
  bool PushOrKeep(T& item, OnWaitStep&& on_wait_step) {
    while (!free_places_.WaitFor(kQueueWaitStep)) {
      if (!on_wait_step()) return false;
    }
    bool was_empty = false;
    {
      TMutexLock lock(mutex_);
      was_empty = count_ == 0;
      Append(std::move(item));
    }
    // A consumer waits only on an empty queue: the first item wakes it.
    if (was_empty) items_.Signal();
    return true;
  }

  // Appends, without waiting, as many items from the front of [first,
  // last) as there are free places, moving them out, under one lock: a
  // long run costs one hand-over per fill of the queue instead of one per
  // item. Returns how many were appended (0 when the queue is full).
  template <typename Iterator>
  size_t TryPushRange(Iterator first, Iterator last) {
    const size_t wanted =
        std::min(static_cast<size_t>(last - first), static_cast<size_t>(free_places_.Maximum()));
    const size_t places = static_cast<size_t>(free_places_.TryWaitUpTo(static_cast<int>(wanted)));
    if (places == 0) return 0;
    bool was_empty = false;
    {
      TMutexLock lock(mutex_);
      was_empty = count_ == 0;
      for (size_t i = 0; i < places; ++i, ++first) Append(std::move(*first));
    }
    if (was_empty) items_.Signal();
    return places;
  }

  // Waits at most `timeout` for an item; true when one waits. For a
  // consumer that would otherwise poll.
  bool WaitForItems(std::chrono::microseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    TMutexLock lock(mutex_);
    while (count_ == 0 && items_.WaitUntil(mutex_, deadline)) {
    }
    return count_ > 0;
  }

  // Removes the first item into `item` and gives its place back. False,
  // with `item` untouched, when the queue is empty.
  bool Pop(T& item) {
    {
      TMutexLock lock(mutex_);
      if (count_ == 0) return false;
      item = std::move(ring_[head_]);
      ring_[head_] = T();
      head_ = (head_ + 1) % ring_.size();
      --count_;
    }
    free_places_.Release();
    return true;
  }

  // Moves every waiting item, in order, to the end of `items` under one
  // lock and gives their places back at once; returns how many.
  size_t PopAll(std::vector<T>& items) {
    size_t taken = 0;
    {
      TMutexLock lock(mutex_);
      taken = count_;
      for (; count_ > 0; --count_) {
        items.push_back(std::move(ring_[head_]));
        ring_[head_] = T();
        head_ = (head_ + 1) % ring_.size();
      }
    }
    if (taken > 0) free_places_.ReleaseMany(static_cast<int>(taken));
    return taken;
  }

  // Calls `look(first)` on the first item, under the lock, and returns
  // true; false when the queue is empty.
  template <typename Look>
  bool PeekFront(Look&& look) const {
    TMutexLock lock(mutex_);
    if (count_ == 0) return false;
    look(ring_[head_]);
    return true;
  }

  // True when at least one item waits.
  bool HasItems() const { return Count() > 0; }

  // The number of items waiting.
  int Count() const {
    TMutexLock lock(mutex_);
    return static_cast<int>(count_);
  }

  // The number of places the list has allocated so far (grows with use up to
  // the capacity, never shrinks).
  int AllocatedPlaces() const {
    TMutexLock lock(mutex_);
    return static_cast<int>(ring_.size());
  }

  // The number of places in all.
  int Capacity() const { return free_places_.Maximum(); }

  // Drops every item and gives their places back.
  void Clear() {
    std::vector<T> dropped;
    size_t removed;
    {
      TMutexLock lock(mutex_);
      removed = count_;
      dropped.swap(ring_);
      head_ = 0;
      count_ = 0;
    }
    for (size_t i = 0; i < removed; ++i) free_places_.Release();
  }

 private:
  // A place has been taken from the semaphore.
  void Append(T item) EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    if (count_ == ring_.size()) Grow();
    ring_[(head_ + count_) % ring_.size()] = std::move(item);
    ++count_;
  }

  // Doubles the ring (16 places at least, the capacity at most), keeping the
  // order of the items.
  void Grow() EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    size_t capacity = static_cast<size_t>(free_places_.Maximum());
    size_t size = ring_.empty() ? 16 : ring_.size() * 2;
    if (size > capacity) size = capacity;
    if (size <= count_) size = count_ + 1;
    std::vector<T> bigger(size);
    for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
    ring_.swap(bigger);
    head_ = 0;
  }

  TCountingSemaphore free_places_;
  mutable TMutex mutex_;
  // Signalled when an item enters an empty queue.
  mutable TCondVar items_;
  std::vector<T> ring_ GUARDED_BY(mutex_);
  size_t head_ GUARDED_BY(mutex_) = 0;
  size_t count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace qv

#endif  // QV_SYNC_BOUNDED_QUEUE_H_
