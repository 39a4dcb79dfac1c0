// What the storage worker shares with the main window. The single values
// are read and written from both threads without a lock (atomics); the
// window-side operations the worker needs are behind IWorkerHost.
#ifndef QV_INTAKE_WORKER_SHARED_H_
#define QV_INTAKE_WORKER_SHARED_H_

#include <atomic>
#include <string>

#include "text/status_sink.h"

namespace qv {

struct TWorkerShared {
  // The operator's detail level (kDetailLow, kDetailMed, kDetailHigh).
  std::atomic<int> DetailLevel{kDetailMed};
  // Storage paused: records stay queued until it ends.
  std::atomic<bool> PauseStore{false};
  // Consecutive failed data-value stores, counted from the second failure.
  std::atomic<int> StoreFailureCount{0};
  // Result of the previous data-value store.
  std::atomic<bool> LastStoreOK{true};
  // A reconnect of the storage options is under way.
  std::atomic<bool> Reconnecting{false};
};

// Window operations the worker calls from its own thread. Implementations
// route anything visible to the main thread (queued calls); none may block
// on the main thread.
class IWorkerHost {
 public:
  virtual ~IWorkerHost() = default;
  // The pause state changed (the window's check mark and "DATA STORE
  // PAUSED" label follow it).
  virtual void PauseStoreChanged(bool paused) = 0;
  // Reconnects the acquisition applications after the storage options were
  // reconnected.
  virtual void ConnectSiblings() = 0;
  // The program's file name without folder, given to the options' connect.
  virtual std::string AppName() const = 0;
};

}  // namespace qv

#endif  // QV_INTAKE_WORKER_SHARED_H_
