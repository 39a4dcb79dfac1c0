#include "intake/input_queue.h"

#include <utility>

namespace qv {

TInputStationSensorBuffer::TInputStationSensorBuffer(TProcessPendingEvents process_pending_events,
                                                     TDataAvailableEvent& data_available)
    : process_pending_events_(std::move(process_pending_events)), data_available_(data_available) {}

// Holding the records of nested pushes keeps at most one push waiting: a
// stream of events arriving while the queue is full would otherwise nest one
// more waiting push per reading until the stack overflows.
bool TInputStationSensorBuffer::Push(std::unique_ptr<TInputSensorItem> record) {
  if (closed_.load()) return false;
  record->QueuedAt = std::chrono::steady_clock::now();
  if (push_observer_) push_observer_(*record);
  if (push_depth_.load() == 0) return WaitAndAppend(record, false);
  return Hold(std::move(record));
}

bool TInputStationSensorBuffer::Hold(std::unique_ptr<TInputSensorItem> record) {
  if (held_.size() >= static_cast<size_t>(kHeldCapacity)) return false;
  held_.push_back(std::move(record));
  held_count_.store(static_cast<int>(held_.size()));
  return true;
}

bool TInputStationSensorBuffer::PushHeld() {
  if (push_depth_.load() > 0) return true;
  while (!held_.empty() && !closed_.load()) {
    std::unique_ptr<TInputSensorItem> record = std::move(held_.front());
    held_.pop_front();
    held_count_.store(static_cast<int>(held_.size()));
    // A wait given up puts the record back in front, keeping the order.
    if (!WaitAndAppend(record, true)) return false;
  }
  return held_.empty();
}

bool TInputStationSensorBuffer::WaitAndAppend(std::unique_ptr<TInputSensorItem>& record,
                                              bool in_front) {
  ++push_depth_;
  const bool queued = list_.PushOrKeep(record, [this] { return OnWaitStep(); });
  --push_depth_;
  if (queued) return true;
  // The wait was given up: a held record goes back in front of the others;
  // a new one joins them for the next PushHeld unless the queue was closed
  // meanwhile (the caller then reports it).
  if (in_front) {
    held_.push_front(std::move(record));
    held_count_.store(static_cast<int>(held_.size()));
    return false;
  }
  if (closed_.load()) return false;
  return Hold(std::move(record));
}

bool TInputStationSensorBuffer::OnWaitStep() {
  if (closed_.load()) return false;
  try {
    if (process_pending_events_ && !process_pending_events_()) return false;
  } catch (...) {
    // A failed event pass abandons this wait; the record is held.
    return false;
  }
  if (closed_.load()) return false;
  data_available_.SignalDataAvailable();
  return true;
}

}  // namespace qv
