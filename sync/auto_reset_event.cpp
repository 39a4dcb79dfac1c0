#include "sync/auto_reset_event.h"

namespace qv {

void TAutoResetEvent::Set() {
  {
    TMutexLock lock(mutex_);
    // Already signalled: a waiter has been woken for it, or none waits.
    if (signalled_) return;
    signalled_ = true;
    if (waiters_ == 0) return;
  }
  signal_.Signal();
}

void TAutoResetEvent::Reset() {
  TMutexLock lock(mutex_);
  signalled_ = false;
}

bool TAutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TMutexLock lock(mutex_);
  ++waiters_;
  while (!signalled_ && signal_.WaitUntil(mutex_, deadline)) {
  }
  --waiters_;
  if (!signalled_) return false;
  signalled_ = false;
  return true;
}

}  // namespace qv
