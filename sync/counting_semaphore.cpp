#include "sync/counting_semaphore.h"

namespace qv {

TCountingSemaphore::TCountingSemaphore(int initial, int maximum, int wake_threshold)
    : maximum_(maximum),
      wake_threshold_(wake_threshold < 1 ? 1
                                         : (wake_threshold > maximum ? maximum : wake_threshold)),
      count_(initial < maximum ? initial : maximum) {}

bool TCountingSemaphore::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (count_ == 0) {
    ++waiters_;
    available_.wait_for(lock, timeout, [this] { return count_ > 0; });
    --waiters_;
    if (count_ == 0) return false;
  }
  --count_;
  return true;
}

bool TCountingSemaphore::TryWait() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

int TCountingSemaphore::TryWaitUpTo(int wanted) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int taken = wanted < count_ ? wanted : count_;
  if (taken > 0) count_ -= taken;
  return taken > 0 ? taken : 0;
}

int TCountingSemaphore::ReleaseMany(int places) {
  int given = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    given = places < maximum_ - count_ ? places : maximum_ - count_;
    if (given <= 0) return 0;
    count_ += given;
    if (waiters_ == 0 || count_ < wake_threshold_) return given;
  }
  available_.notify_one();
  return given;
}

bool TCountingSemaphore::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ >= maximum_) return false;
    ++count_;
    if (waiters_ == 0 || count_ < wake_threshold_) return true;
  }
  available_.notify_one();
  return true;
}

int TCountingSemaphore::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace qv
