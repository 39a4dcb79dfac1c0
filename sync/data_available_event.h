// The process-wide data-available event that wakes the storage worker.
//
// Auto-reset and initially not signalled. Producers signal it after queueing
// records; the main window's one-second timer signals it too. Once the main
// window is closing no signal is given any more.
#ifndef QV_SYNC_DATA_AVAILABLE_EVENT_H_
#define QV_SYNC_DATA_AVAILABLE_EVENT_H_

#include <atomic>
#include <chrono>

#include "sync/auto_reset_event.h"

namespace qv {

class TDataAvailableEvent {
 public:
  TDataAvailableEvent() = default;
  TDataAvailableEvent(const TDataAvailableEvent&) = delete;
  TDataAvailableEvent& operator=(const TDataAvailableEvent&) = delete;

  // Sets the event unless the main window is closing. Any thread.
  void SignalDataAvailable();

  // Marks the main window as closing (true) or not. Any thread.
  void SetClosing(bool closing) { closing_.store(closing); }
  bool Closing() const { return closing_.load(); }

  // The worker's wait: true when the event was set within `timeout` (the
  // signal is consumed), false when the time ran out.
  bool WaitFor(std::chrono::milliseconds timeout) { return event_.WaitFor(timeout); }

 private:
  TAutoResetEvent event_;
  std::atomic<bool> closing_{false};
};

}  // namespace qv

#endif  // QV_SYNC_DATA_AVAILABLE_EVENT_H_
