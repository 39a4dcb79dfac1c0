// TOutputDrainer: the main thread's drain of the output buffer, played by a
// thread of a test or a benchmark. Every millisecond, and at once when the
// worker asks through RequestDrain, it moves the buffer's messages into its
// own list.
#ifndef QV_INTAKE_TESTING_OUTPUT_DRAINER_H_
#define QV_INTAKE_TESTING_OUTPUT_DRAINER_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "intake/output_buffer.h"
#include "sync/mutex.h"
#include "sync/thread_annotations.h"

namespace qv {

class TOutputDrainer {
 public:
  TOutputDrainer() = default;
  // Stops the thread if it runs.
  ~TOutputDrainer() { Stop(); }
  TOutputDrainer(const TOutputDrainer&) = delete;
  TOutputDrainer& operator=(const TOutputDrainer&) = delete;

  // The drain request to give the output buffer: wakes the drainer and
  // waits until it has drained (at most `timeout`). True, as the main
  // thread's answer is.
  TDrainRequest RequestDrain() {
    return [this](std::chrono::milliseconds timeout) { return Request(timeout); };
  }
  // Starts draining `output`, which must outlive the drainer's Stop;
  // `on_pass` (optional) runs after each pass on the drainer's thread.
  void Start(TOutputBuffer& output, std::function<void()> on_pass = {}) {
    output_ = &output;
    on_pass_ = std::move(on_pass);
    thread_ = std::thread([this] { Run(); });
  }
  // Drains once more and ends the thread; harmless when it does not run.
  void Stop() {
    {
      TMutexLock lock(mutex_);
      done_ = true;
    }
    wake_.SignalAll();
    if (thread_.joinable()) thread_.join();
  }

  // The messages drained so far, oldest first.
  std::vector<std::string> Messages() const {
    TMutexLock lock(mutex_);
    return messages_;
  }
  // The error messages (level mlError) drained so far.
  std::vector<std::string> Errors() const {
    TMutexLock lock(mutex_);
    return errors_;
  }
  // How many messages drained so far contain `part`.
  int CountContaining(std::string_view part) const {
    TMutexLock lock(mutex_);
    return static_cast<int>(std::count_if(messages_.begin(), messages_.end(), [&](auto& m) {
      return m.find(part) != std::string::npos;
    }));
  }
  // Whether a message drained so far starts with `prefix`.
  bool AnyStartingWith(std::string_view prefix) const {
    TMutexLock lock(mutex_);
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }

 private:
  bool Request(std::chrono::milliseconds timeout) LOCKS_EXCLUDED(mutex_) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    TMutexLock lock(mutex_);
    const uint64_t wanted = ++requests_;
    wake_.SignalAll();
    while (drains_ < wanted && !done_ && answered_.WaitUntil(mutex_, deadline)) {
    }
    return true;
  }

  void Run() LOCKS_EXCLUDED(mutex_) {
    for (bool last = false; !last;) {
      const uint64_t answering = AwaitPass(last);
      DrainPass();
      TMutexLock lock(mutex_);
      drains_ = answering;
      answered_.SignalAll();
    }
  }

  // Waits at most a millisecond for a drain request or the stop; returns
  // the requests the coming pass answers, and sets `last` at the stop.
  uint64_t AwaitPass(bool& last) LOCKS_EXCLUDED(mutex_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    TMutexLock lock(mutex_);
    while (requests_ <= drains_ && !done_ && wake_.WaitUntil(mutex_, deadline)) {
    }
    last = done_;
    return requests_;
  }

  void DrainPass() LOCKS_EXCLUDED(mutex_) {
    std::string text;
    TMessageLevel level;
    while (output_->Pop(text, level)) {
      TMutexLock lock(mutex_);
      messages_.push_back(text);
      if (level == mlError) errors_.push_back(text);
    }
    if (on_pass_) on_pass_();
  }

  TOutputBuffer* output_ = nullptr;
  std::function<void()> on_pass_;
  std::thread thread_;
  mutable TMutex mutex_;
  TCondVar wake_;
  TCondVar answered_;
  bool done_ GUARDED_BY(mutex_) = false;
  uint64_t requests_ GUARDED_BY(mutex_) = 0;
  uint64_t drains_ GUARDED_BY(mutex_) = 0;
  std::vector<std::string> messages_ GUARDED_BY(mutex_);
  std::vector<std::string> errors_ GUARDED_BY(mutex_);
};

}  // namespace qv

#endif  // QV_INTAKE_TESTING_OUTPUT_DRAINER_H_
