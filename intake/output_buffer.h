// The output buffer: the storage worker's status and error messages on their
// way to the main window's status log and realtime cache.
#ifndef QV_INTAKE_OUTPUT_BUFFER_H_
#define QV_INTAKE_OUTPUT_BUFFER_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "sync/bounded_queue.h"
#include "text/status_sink.h"

namespace qv {

// One message of the worker.
struct TOutputMessage {
  std::string Text;
  TMessageLevel Level = mlInformation;
};

// The longest the worker waits for one drain of the buffer by the main thread.
inline constexpr std::chrono::milliseconds kDrainRequestTimeout{3000};

// Asks the main thread to drain the output buffer and waits for it at most
// `timeout` (also when the main thread does not answer in time). Returns
// false only when the main thread will never drain again (it has closed);
// the waiting push then gives up.
using TDrainRequest = std::function<bool(std::chrono::milliseconds timeout)>;

class TOutputBuffer {
 public:
  static constexpr int kCapacity = 64;

  // `request_drain` may be empty (the worker then only waits).
  explicit TOutputBuffer(TDrainRequest request_drain);
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;

  // Worker thread. A full buffer first asks the main thread for a drain; then
  // the push waits for a free place in 10 ms steps, asking again after every
  // step that times out, and appends
  // the message. False, with the message dropped, only when the drain
  // request says the main thread has gone.
  bool Push(std::string text, TMessageLevel level);

  // Worker thread. Pushes `messages` in order, as Push would one by one,
  // but fills as many free places as there are under one lock: a batch's
  // thousands of texts cost a few hand-overs to the reader, not one each.
  // `messages` is left empty. False, with the rest dropped, only when the
  // drain request says the main thread has gone.
  bool PushAll(std::vector<TOutputMessage>& messages);

  // Main thread. Takes the oldest message; false when the buffer is empty.
  bool Pop(std::string& text, TMessageLevel& level);

  // Main thread (or the one reader). Moves every waiting message, oldest
  // first, to the end of `messages` at once; returns how many.
  size_t TakeAll(std::vector<TOutputMessage>& messages) { return list_.PopAll(messages); }

  // Any thread but the worker: waits at most `timeout` for a message; true
  // when one waits. A reader that is not driven by drain requests waits
  // here instead of polling.
  bool WaitForMessages(std::chrono::microseconds timeout) const {
    return list_.WaitForItems(timeout);
  }

  // True when at least one message waits.
  bool HasItems() const { return list_.HasItems(); }

  // The number of messages waiting.
  int Count() const { return list_.Count(); }

 private:
  // One wait step's drain request; false when the push must give up.
  bool RequestDrain();

  TDrainRequest request_drain_;
  TBoundedQueue<TOutputMessage> list_{kCapacity};
};

}  // namespace qv

#endif  // QV_INTAKE_OUTPUT_BUFFER_H_
