// DrainOutputBuffer: the worker's messages move from the output buffer into
// the status log and into the realtime cache items "$ERROR" and "$STATUS".
//
// The worker may find the main thread unable to drain in time (busy waiting
// for the worker itself, at a refresh or at shutdown). It then sets the
// waiting messages aside with HoldWaiting instead of waiting for ever; the
// next drain takes those first, so no message is lost and the order stays.
#ifndef QV_APP_OUTPUT_DRAIN_H_
#define QV_APP_OUTPUT_DRAIN_H_

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/status_log.h"
#include "intake/output_buffer.h"
#include "serving/data_base.h"
#include "sync/mutex.h"

namespace qv {

class TOutputDrain {
 public:
  // At most this many messages are set aside; beyond it the oldest go.
  static constexpr size_t kMaxHeld = 8192;

  // All three must outlive the drain.
  TOutputDrain(TOutputBuffer& buffer, TStatusLog& log, const std::atomic<int>& detail_level)
      : buffer_(buffer), log_(log), detail_level_(detail_level) {}

  // The realtime cache that receives the messages (null: none, at shutdown).
  void SetCache(TQVDataBase* cache) { cache_ = cache; }
  // Shows a headline (level 2) message in the status bar.
  void SetHeadlineView(std::function<void(const std::string&)> show) {
    headline_ = std::move(show);
  }
  // Lets the application process its pending events (used with `pump`).
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

  // Main thread. Moves every waiting message into the log and the cache;
  // with `pump`, processes pending events after every eleventh message. A
  // paused status log holds the lines for its display; nothing is dropped.
  // A drain started while one runs (from the pump) does nothing.
  void DrainOutputBuffer(bool pump);

  // Main thread, in a wait for the worker (which may be waiting for a place
  // in the buffer). Drains without processing events, also when it runs
  // inside a drain's event processing: that drain is suspended between two
  // messages and cannot go on until the wait ends.
  void DrainInWait();

  // Any thread. Moves the messages waiting in the buffer aside for the next
  // drain, freeing the buffer's places.
  void HoldWaiting() LOCKS_EXCLUDED(take_mutex_);

  // The number of messages taken from the buffer and not delivered yet:
  // those set aside, and the rest of a running drain's batch.
  size_t HeldCount() const LOCKS_EXCLUDED(take_mutex_);

 private:
  // Delivers messages until none waits (DrainOutputBuffer's loop).
  void DrainWaiting(bool pump);
  // Takes the oldest message, set-aside ones first; false when none waits.
  bool TakeNext(std::string& text, TMessageLevel& level) LOCKS_EXCLUDED(take_mutex_);
  // Moves every message waiting in the buffer, taken under its one lock,
  // behind the held ones.
  void HoldTaken() EXCLUSIVE_LOCKS_REQUIRED(take_mutex_);
  bool HasWaiting() const LOCKS_EXCLUDED(take_mutex_);
  void Deliver(const std::string& text, TMessageLevel level);

  TOutputBuffer& buffer_;
  TStatusLog& log_;
  const std::atomic<int>& detail_level_;
  // Used on the main thread only.
  TQVDataBase* cache_ = nullptr;
  std::function<void(const std::string&)> headline_;
  std::function<void()> pump_;
  bool draining_ = false;

  // Taking a message and setting messages aside happen under take_mutex_,
  // so a drain never passes a message that is being set aside.
  mutable TMutex take_mutex_;
  std::deque<TOutputMessage> held_ GUARDED_BY(take_mutex_);
  // HoldTaken's batch, kept to reuse its storage.
  std::vector<TOutputMessage> taken_ GUARDED_BY(take_mutex_);
};

}  // namespace qv

#endif  // QV_APP_OUTPUT_DRAIN_H_
