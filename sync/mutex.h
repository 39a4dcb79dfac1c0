// A mutex, its scoped lock and a condition variable that waits on it, all
// three thin wrappers of the standard ones that clang's thread safety
// analysis can follow (sync/thread_annotations.h).
//
// Example:
//   mutable TMutex mutex_;
//   TCondVar changed_;
//   bool ready_ GUARDED_BY(mutex_) = false;
//   ...
//   TMutexLock lock(mutex_);
//   while (!ready_ && changed_.WaitUntil(mutex_, deadline)) {
//   }
#ifndef QV_SYNC_MUTEX_H_
#define QV_SYNC_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sync/thread_annotations.h"

namespace qv {

class CAPABILITY("mutex") TMutex {
 public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  void Lock() EXCLUSIVE_LOCK_FUNCTION() { mutex_.lock(); }
  void Unlock() UNLOCK_FUNCTION() { mutex_.unlock(); }

 private:
  friend class TCondVar;
  std::mutex mutex_;
};

// Holds `mutex` from construction to the end of the scope.
class SCOPED_LOCKABLE TMutexLock {
 public:
  explicit TMutexLock(TMutex& mutex) EXCLUSIVE_LOCK_FUNCTION(mutex) : mutex_(mutex) {
    mutex_.Lock();
  }
  ~TMutexLock() UNLOCK_FUNCTION() { mutex_.Unlock(); }
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

 private:
  TMutex& mutex_;
};

// A std::condition_variable whose waits name the TMutex they release, so
// that the analysis knows it is held around them. Wakes may be spurious:
// callers wait in a loop over the state they wait for.
class TCondVar {
 public:
  TCondVar() = default;
  TCondVar(const TCondVar&) = delete;
  TCondVar& operator=(const TCondVar&) = delete;

  // Releases `mutex`, waits for a wake and takes `mutex` again.
  void Wait(TMutex& mutex) EXCLUSIVE_LOCKS_REQUIRED(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    signal_.wait(lock);
    lock.release();
  }

  // As Wait, for at most until `deadline`; false once the deadline has
  // passed (`mutex` is held again either way).
  bool WaitUntil(TMutex& mutex, std::chrono::steady_clock::time_point deadline)
      EXCLUSIVE_LOCKS_REQUIRED(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const bool woken = signal_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }

  void Signal() { signal_.notify_one(); }
  void SignalAll() { signal_.notify_all(); }

 private:
  std::condition_variable signal_;
};

}  // namespace qv

#endif  // QV_SYNC_MUTEX_H_
