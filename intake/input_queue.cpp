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
  if (push_depth_.load() == 0) return WaitAndAppend(std::move(record));
  if (held_.size() >= static_cast<size_t>(kHeldCapacity)) return false;
  held_.push_back(std::move(record));
  return true;
}

bool TInputStationSensorBuffer::PushHeld() {
  if (push_depth_.load() > 0) return true;
  while (!held_.empty()) {
    std::unique_ptr<TInputSensorItem> record = std::move(held_.front());
    held_.pop_front();
    if (!WaitAndAppend(std::move(record))) return false;
  }
  return true;
}

bool TInputStationSensorBuffer::WaitAndAppend(std::unique_ptr<TInputSensorItem> record) {
  ++push_depth_;
  bool queued = list_.Push(std::move(record), [this] { return OnWaitStep(); });
  --push_depth_;
  return queued;
}

bool TInputStationSensorBuffer::OnWaitStep() {
  try {
    if (process_pending_events_ && !process_pending_events_()) return false;
  } catch (...) {
    // A failed event pass abandons this push; the record is dropped.
    return false;
  }
  data_available_.SignalDataAvailable();
  return true;
}

}  // namespace qv
