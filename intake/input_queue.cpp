#include "intake/input_queue.h"

#include <utility>

namespace qv {

TInputStationSensorBuffer::TInputStationSensorBuffer(TProcessPendingEvents process_pending_events,
                                                     TDataAvailableEvent& data_available)
    : process_pending_events_(std::move(process_pending_events)), data_available_(data_available) {}

bool TInputStationSensorBuffer::Push(std::unique_ptr<TInputSensorItem> record) {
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
