// TOutputDrainer: the main thread's drain of the output buffer, played by a
// thread of a test or a benchmark. Every millisecond, and at once when the
// worker asks through RequestDrain, it moves the buffer's messages into its
// own list.
#ifndef QV_INTAKE_TESTING_OUTPUT_DRAINER_H_
#define QV_INTAKE_TESTING_OUTPUT_DRAINER_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "intake/output_buffer.h"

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
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The messages drained so far, oldest first.
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  // The error messages (level mlError) drained so far.
  std::vector<std::string> Errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  // How many messages drained so far contain `part`.
  int CountContaining(std::string_view part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(messages_.begin(), messages_.end(), [&](auto& m) {
      return m.find(part) != std::string::npos;
    }));
  }
  // Whether a message drained so far starts with `prefix`.
  bool AnyStartingWith(std::string_view prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }

 private:
  bool Request(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t wanted = ++requests_;
    wake_.notify_all();
    answered_.wait_for(lock, timeout, [&] { return drains_ >= wanted || done_; });
    return true;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (bool last = false; !last;) {
      wake_.wait_for(lock, std::chrono::milliseconds(1),
                     [&] { return requests_ > drains_ || done_; });
      last = done_;
      const uint64_t answering = requests_;
      lock.unlock();
      DrainPass();
      lock.lock();
      drains_ = answering;
      answered_.notify_all();
    }
  }

  void DrainPass() {
    std::string text;
    TMessageLevel level;
    while (output_->Pop(text, level)) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(text);
      if (level == mlError) errors_.push_back(text);
    }
    if (on_pass_) on_pass_();
  }

  TOutputBuffer* output_ = nullptr;
  std::function<void()> on_pass_;
  std::thread thread_;
  // State below is protected by mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable answered_;
  bool done_ = false;
  uint64_t requests_ = 0;
  uint64_t drains_ = 0;
  std::vector<std::string> messages_;
  std::vector<std::string> errors_;
};

}  // namespace qv

#endif  // QV_INTAKE_TESTING_OUTPUT_DRAINER_H_
