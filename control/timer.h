// A repeating timer of the main thread's event loop, as the core sees it.
#ifndef QV_CONTROL_TIMER_H_
#define QV_CONTROL_TIMER_H_

namespace qv {

// The interval and the work on each tick are set up by whoever creates it.
class ITimer {
 public:
  virtual ~ITimer() = default;
  // Starts the timer; a running timer starts its interval afresh.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
};

}  // namespace qv

#endif  // QV_CONTROL_TIMER_H_
