#include "intake/input_queue.h"

#include <algorithm>
#include <cstddef>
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
  if (push_depth_.load() == 0 && (!hold_when_full_.load() || RoomWithoutWaiting())) {
    return WaitAndAppend(record, false);
  }
  return Hold(std::move(record));
}

// While records are held rather than waited with, a record may join the
// queue only where no held record is older and a place is free now.
bool TInputStationSensorBuffer::RoomWithoutWaiting() const {
  return held_.empty() && list_.Count() < list_.Capacity();
}

bool TInputStationSensorBuffer::Hold(std::unique_ptr<TInputSensorItem> record) {
  if (held_.size() >= static_cast<size_t>(kHeldCapacity)) return false;
  held_.push_back(std::move(record));
  held_count_.store(static_cast<int>(held_.size()));
  return true;
}

bool TInputStationSensorBuffer::PushHeld() {
  if (push_depth_.load() > 0) return true;
  if (hold_when_full_.load()) return held_.empty();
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
  // Records held before this one began to wait are older than it; those
  // held while it waits are newer.
  const size_t older_held = in_front ? 0 : held_.size();
  ++push_depth_;
  const bool queued = list_.PushOrKeep(record, [this] { return OnWaitStep(); });
  --push_depth_;
  if (queued) return true;
  // The wait was given up: the record is held in its place among the held
  // ones. A new record is dropped instead once the queue was closed
  // meanwhile or the held list is full (the caller reports it); a record
  // that was held already stays, to be counted by a shutdown.
  if (!in_front && (closed_.load() || held_.size() >= static_cast<size_t>(kHeldCapacity))) {
    return false;
  }
  held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(std::min(older_held, held_.size())),
               std::move(record));
  held_count_.store(static_cast<int>(held_.size()));
  return !in_front;
}

bool TInputStationSensorBuffer::OnWaitStep() {
  if (closed_.load() || hold_when_full_.load()) return false;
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
