// A counting semaphore with a maximum, on a condition variable.
//
// Counts free places of a bounded queue: a producer takes a place with
// WaitFor, a consumer gives one back with Release. Like the platform
// semaphores it stands in for, a release never raises the count above the
// maximum.
#ifndef QV_SYNC_COUNTING_SEMAPHORE_H_
#define QV_SYNC_COUNTING_SEMAPHORE_H_

#include <chrono>

#include "sync/mutex.h"
#include "sync/thread_annotations.h"

namespace qv {

class TCountingSemaphore {
 public:
  // Starts with `initial` places out of at most `maximum`. A waiter is woken
  // once `wake_threshold` places are free (or when its wait times out), so
  // a producer at a full queue resumes in batches instead of once per place.
  TCountingSemaphore(int initial, int maximum, int wake_threshold = 1);
  TCountingSemaphore(const TCountingSemaphore&) = delete;
  TCountingSemaphore& operator=(const TCountingSemaphore&) = delete;

  // Takes one place, waiting at most `timeout` for one to become free.
  // Returns false when the time ran out (nothing taken).
  bool WaitFor(std::chrono::milliseconds timeout);

  // Takes one place if one is free now, without waiting.
  bool TryWait();

  // Takes up to `wanted` places of those free now, without waiting;
  // returns how many were taken.
  int TryWaitUpTo(int wanted);

  // Gives one place back and wakes a waiter once `wake_threshold` places are
  // free. Returns false, changing
  // nothing, when the count already stands at the maximum.
  bool Release();

  // Gives `places` back at once (never above the maximum) and wakes a
  // waiter once `wake_threshold` places are free; returns how many were
  // given back.
  int ReleaseMany(int places);

  // The number of free places at the moment of the call.
  int Count() const;

  int Maximum() const { return maximum_; }

 private:
  const int maximum_;
  const int wake_threshold_;
  mutable TMutex mutex_;
  TCondVar available_;
  int count_ GUARDED_BY(mutex_);
  int waiters_ GUARDED_BY(mutex_) = 0;
};

}  // namespace qv

#endif  // QV_SYNC_COUNTING_SEMAPHORE_H_
