// The input queue: records on their way from the main thread (intake and
// import of log files) to the storage worker.
#ifndef QV_INTAKE_INPUT_QUEUE_H_
#define QV_INTAKE_INPUT_QUEUE_H_

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "intake/input_item.h"
#include "sync/bounded_queue.h"
#include "sync/data_available_event.h"

namespace qv {

// Lets the main thread handle its pending events (bus events, timers) while
// it waits in a full queue. Returns false, or throws, when that handling
// failed; the waiting push then gives up.
using TProcessPendingEvents = std::function<bool()>;

class TInputStationSensorBuffer {
 public:
  static constexpr int kCapacity = 8192;
  // The most records that pushes nested in a waiting push may hold.
  static constexpr int kHeldCapacity = 8 * kCapacity;

  // `process_pending_events` may be empty (nothing to process while waiting).
  // `data_available` is signalled on every wait step and must outlive the
  // queue.
  TInputStationSensorBuffer(TProcessPendingEvents process_pending_events,
                            TDataAvailableEvent& data_available);
  TInputStationSensorBuffer(const TInputStationSensorBuffer&) = delete;
  TInputStationSensorBuffer& operator=(const TInputStationSensorBuffer&) = delete;

  // Main thread. Waits for a free place in 10 ms steps; after every step
  // that times out, handles the pending events and signals the worker, so
  // the window stays alive and the worker drains. A push made while those
  // events are handled (a further intake nested in the wait) does not wait
  // and nest in turn: its record is held, in arrival order, for PushHeld.
  // When handling the pending events fails, the waiting record is held too
  // rather than dropped. Returns false, with the record dropped, only once
  // the queue is closed or when kHeldCapacity records are held; the caller
  // reports it. True once the record is queued or held.
  bool Push(std::unique_ptr<TInputSensorItem> record);

  // Main thread. While set, a push never waits for room: a record that
  // finds the queue full, or records held before it, is held. For a span in
  // which no consumer runs and none can start before the caller's frame
  // returns (a parameter refresh, whose event passes deliver readings): a
  // push waiting there would wait for ever. PushHeld queues the held
  // records once it is cleared.
  void SetHoldWhenFull(bool hold) { hold_when_full_.store(hold); }

  // Main thread. Refuses every later push (the program shuts down); a push
  // waiting for room gives up at its next wait step. Queued and held
  // records stay until Clear.
  void Close() { closed_.store(true); }
  bool Closed() const { return closed_.load(); }

  // Main thread, outside any push: queues the held records oldest first,
  // waiting for room as Push does; records held meanwhile join the end and
  // are queued too. Inside a push, or while SetHoldWhenFull is set, it
  // does nothing. False when a wait was
  // given up or the queue is closed: the records not queued stay held, in
  // order (and are counted by a shutdown).
  bool PushHeld();

  // The number of records held for PushHeld. Any thread.
  int HeldCount() const { return held_count_.load(); }

  // Worker thread. Takes the oldest record; the caller owns it. False when
  // the queue is empty.
  bool Pop(std::unique_ptr<TInputSensorItem>& record) { return list_.Pop(record); }

  // True when at least one record waits.
  bool HasItems() const { return list_.HasItems(); }

  // Any thread. When the oldest record entered the queue; false when none
  // waits.
  bool OldestQueuedAt(std::chrono::steady_clock::time_point& at) const {
    return list_.PeekFront(
        [&at](const std::unique_ptr<TInputSensorItem>& record) { at = record->QueuedAt; });
  }

  // Main thread, before the first push: `observer` sees every record a push
  // accepts for the queue, before it is queued (the health items count
  // arrivals with it).
  void SetPushObserver(std::function<void(const TInputSensorItem&)> observer) {
    push_observer_ = std::move(observer);
  }

  // The number of records waiting, and the places the list has allocated
  // (the main window's queue gauge shows both).
  int Count() const { return list_.Count(); }
  int AllocatedPlaces() const { return list_.AllocatedPlaces(); }

  // How many pushes are under way on the main thread. Read during a pending
  // events pass, it is the number of pushes waiting around that pass
  // (nested ones included); 0 outside any push.
  int PushDepth() const { return push_depth_.load(); }

  // Frees every record, held ones included, and empties the queue;
  // destruction does the same.
  void Clear() {
    list_.Clear();
    held_.clear();
    held_count_.store(0);
  }

 private:
  // Waits for a free place and appends `record`. When the wait is given up
  // the record is held, at the end (true) or, with `in_front`, back in front
  // (false); once closed it is dropped (false).
  bool WaitAndAppend(std::unique_ptr<TInputSensorItem>& record, bool in_front);
  // Appends `record` to the held records; false (dropped) when full.
  bool Hold(std::unique_ptr<TInputSensorItem> record);
  // One wait step's work; false when the push must give up.
  bool OnWaitStep();
  bool RoomWithoutWaiting() const;

  TProcessPendingEvents process_pending_events_;
  std::function<void(const TInputSensorItem&)> push_observer_;
  TDataAvailableEvent& data_available_;
  std::atomic<int> push_depth_{0};
  std::atomic<bool> closed_{false};
  std::atomic<bool> hold_when_full_{false};
  std::atomic<int> held_count_{0};  // held_.size(), readable from any thread
  TBoundedQueue<std::unique_ptr<TInputSensorItem>> list_{kCapacity};
  // Used by the main thread only: records of nested pushes, oldest first.
  std::deque<std::unique_ptr<TInputSensorItem>> held_;
};

}  // namespace qv

#endif  // QV_INTAKE_INPUT_QUEUE_H_
