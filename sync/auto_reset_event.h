// An auto-reset event on std::condition_variable.
//
// Set leaves the event signalled until exactly one wait consumes it; several
// Sets before a wait count as one.
#ifndef QV_SYNC_AUTO_RESET_EVENT_H_
#define QV_SYNC_AUTO_RESET_EVENT_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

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
  std::mutex mutex_;
  // State below is protected by mutex_.
  std::condition_variable signal_;
  bool signalled_;
  int waiters_ = 0;
};

}  // namespace qv

#endif  // QV_SYNC_AUTO_RESET_EVENT_H_
