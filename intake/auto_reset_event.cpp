/*
 * An event whose Set wakes one waiter; a successful WaitFor clears the signal again, so the next
 * wait blocks until another Set.
 */
#include "intake/auto_reset_event.h"

namespace qv {

void TAutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  // Notifying after the lock is released lets the woken waiter take the mutex at once.
  signal_.notify_one();
}

void TAutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool TAutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!signal_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
  signalled_ = false;
  return true;
}

}  // namespace qv
