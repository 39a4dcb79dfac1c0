#include "sync/auto_reset_event.h"

namespace qv {

void TAutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Already signalled: a waiter has been woken for it, or none waits.
    if (signalled_) return;
    signalled_ = true;
    if (waiters_ == 0) return;
  }
  signal_.notify_one();
}

void TAutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool TAutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiters_;
  const bool signalled = signal_.wait_for(lock, timeout, [this] { return signalled_; });
  --waiters_;
  if (!signalled) return false;
  signalled_ = false;
  return true;
}

}  // namespace qv
