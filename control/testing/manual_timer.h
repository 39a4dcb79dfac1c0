// TManualTimer: a reconnect timer that never fires by itself; tests run its
// tick and look at whether it was started.
#ifndef QV_CONTROL_TESTING_MANUAL_TIMER_H_
#define QV_CONTROL_TESTING_MANUAL_TIMER_H_

#include "control/timer.h"

namespace qv {

class TManualTimer : public ITimer {
 public:
  void Start() override {
    active_ = true;
    ++starts_;
  }
  void Stop() override { active_ = false; }
  bool IsActive() const override { return active_; }
  // How many times Start was called.
  int Starts() const { return starts_; }

 private:
  bool active_ = false;
  int starts_ = 0;
};

}  // namespace qv

#endif  // QV_CONTROL_TESTING_MANUAL_TIMER_H_
