// ITimer over a QTimer of the main thread's event loop.
#ifndef QV_APP_EVENT_LOOP_TIMER_H_
#define QV_APP_EVENT_LOOP_TIMER_H_

#include <QTimer>
#include <functional>

#include "control/timer.h"

namespace qv {

class TEventLoopTimer : public ITimer {
 public:
  // A stopped repeating timer that calls `tick` every `interval_ms`.
  TEventLoopTimer(int interval_ms, std::function<void()> tick) {
    timer_.setInterval(interval_ms);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
  }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }
  int Interval() const { return timer_.interval(); }

 private:
  QTimer timer_;
};

}  // namespace qv

#endif  // QV_APP_EVENT_LOOP_TIMER_H_
