// TCountingHost: the main window's side of the storage worker, played by a
// test: it counts the pause changes and the reconnects the worker asks for.
#ifndef QV_INTAKE_TESTING_COUNTING_HOST_H_
#define QV_INTAKE_TESTING_COUNTING_HOST_H_

#include <atomic>
#include <string>

#include "intake/worker_shared.h"

namespace qv {

class TCountingHost : public IWorkerHost {
 public:
  void PauseStoreChanged(bool) override { ++pause_changes; }
  // Called after every reconnect of the storage options.
  void ConnectSiblings() override { ++reconnects; }
  std::string AppName() const override { return "qvruradodud"; }

  std::atomic<int> pause_changes{0};
  std::atomic<int> reconnects{0};
};

}  // namespace qv

#endif  // QV_INTAKE_TESTING_COUNTING_HOST_H_
