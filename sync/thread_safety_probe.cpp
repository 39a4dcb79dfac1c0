// A class locked as the pipeline's queues are, for the thread safety check
// of the clang trees (sync/CMakeLists.txt): it compiles clean as it
// stands, and each QV_PROBE_* macro drops one lock that the analysis must
// then refuse. Compiled only, never linked.
#include <chrono>

#include "sync/mutex.h"
#include "sync/thread_annotations.h"

namespace qv {

class TProbeCounter {
 public:
  void Add(int amount) LOCKS_EXCLUDED(mutex_) {
#ifndef QV_PROBE_UNLOCKED_WRITE
    TMutexLock lock(mutex_);
#endif
    AddLocked(amount);
    changed_.SignalAll();
  }

  int Value() const LOCKS_EXCLUDED(mutex_) {
#ifndef QV_PROBE_UNLOCKED_READ
    TMutexLock lock(mutex_);
#endif
    return value_;
  }

  bool WaitForValue(int wanted, std::chrono::steady_clock::time_point deadline)
      LOCKS_EXCLUDED(mutex_) {
#ifndef QV_PROBE_UNLOCKED_WAIT
    TMutexLock lock(mutex_);
#endif
    while (value_ < wanted && changed_.WaitUntil(mutex_, deadline)) {
    }
    return value_ >= wanted;
  }

 private:
  void AddLocked(int amount) EXCLUSIVE_LOCKS_REQUIRED(mutex_) { value_ += amount; }

  mutable TMutex mutex_;
  TCondVar changed_;
  int value_ GUARDED_BY(mutex_) = 0;
};

int ProbeCounter() {
  TProbeCounter counter;
  counter.Add(2);
  return counter.WaitForValue(2, std::chrono::steady_clock::now()) ? counter.Value() : 0;
}

}  // namespace qv
