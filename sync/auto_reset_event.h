// An auto-reset event on a condition variable.
//
// Set leaves the event signalled until exactly one wait consumes it; several
// Sets before a wait count as one.
#ifndef QV_SYNC_AUTO_RESET_EVENT_H_
#define QV_SYNC_AUTO_RESET_EVENT_H_

#include <chrono>

#include "sync/mutex.h"
#include "sync/thread_annotations.h"

namespace qv {

class TAutoResetEvent {
 public:
  // The event starts not signalled unless `signalled` is true.
  explicit TAutoResetEvent(bool signalled = false) : signalled_(signalled) {}
  TAutoResetEvent(const TAutoResetEvent&) = delete;
  TAutoResetEvent& operator=(const TAutoResetEvent&) = delete;

  // Signals the event and wakes one waiter.
  void Set();

  // Clears the signal without waking anyone.
  void Reset();

  // Waits at most `timeout` for the signal. Returns true when it was
  // signalled, and clears it; false when the time ran out.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  TMutex mutex_;
  TCondVar signal_;
  bool signalled_ GUARDED_BY(mutex_);
  int waiters_ GUARDED_BY(mutex_) = 0;
};

}  // namespace qv

#endif  // QV_SYNC_AUTO_RESET_EVENT_H_
