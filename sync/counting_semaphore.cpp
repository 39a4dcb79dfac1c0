/*
 * Keeps a free-place count between 0 and the maximum, under one mutex. Takers sleep on the
 * condition variable while the count is zero. Givers signal it only when someone waits and the
 * count has reached the wake threshold; otherwise a waiter wakes at its deadline.
 */
#include "sync/counting_semaphore.h"

namespace qv {

TCountingSemaphore::TCountingSemaphore(int initial, int maximum, int wake_threshold)
    : maximum_(maximum),
      wake_threshold_(wake_threshold < 1 ? 1
                                         : (wake_threshold > maximum ? maximum : wake_threshold)),
      count_(initial < maximum ? initial : maximum) {}

bool TCountingSemaphore::WaitFor(std::chrono::milliseconds timeout) {
  TMutexLock lock(mutex_);
  if (count_ == 0) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ++waiters_;
    // The loop handles spurious wakes and ends once a place is free or the deadline passes.
    while (count_ == 0 && available_.WaitUntil(mutex_, deadline)) {
    }
    --waiters_;
    if (count_ == 0) return false;
  }
  --count_;
  return true;
}

bool TCountingSemaphore::TryWait() {
  TMutexLock lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

int TCountingSemaphore::TryWaitUpTo(int wanted) {
  TMutexLock lock(mutex_);
  // A `wanted` of zero or less takes nothing and returns 0.
  const int taken = wanted < count_ ? wanted : count_;
  if (taken > 0) count_ -= taken;
  return taken > 0 ? taken : 0;
}

int TCountingSemaphore::ReleaseMany(int places) {
  int given = 0;
  {
    TMutexLock lock(mutex_);
    // Gives back only as many as fit. With 3 free of 5, asking 4 gives 2.
    given = places < maximum_ - count_ ? places : maximum_ - count_;
    if (given <= 0) return 0;
    count_ += given;
    // With threshold 4, a count of 3 sends no signal, so the waiter sleeps until its deadline.
    if (waiters_ == 0 || count_ < wake_threshold_) return given;
  }
  // Signalled after the mutex is released, and each call wakes one waiter at most.
  available_.Signal();
  return given;
}

bool TCountingSemaphore::Release() {
  {
    TMutexLock lock(mutex_);
    if (count_ >= maximum_) return false;
    ++count_;
    if (waiters_ == 0 || count_ < wake_threshold_) return true;
  }
  available_.Signal();
  return true;
}

int TCountingSemaphore::Count() const {
  TMutexLock lock(mutex_);
  return count_;
}

}  // namespace qv
