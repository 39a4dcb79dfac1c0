// THealthHistory: the last hour of once-a-second health samples (values
// stored in that second, input queue depth) that the window's charts draw.
#ifndef QV_HEALTH_HEALTH_HISTORY_H_
#define QV_HEALTH_HEALTH_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <deque>

namespace qv {

struct THealthPoint {
  int64_t Time = 0;            // Unix seconds
  double StoredPerSecond = 0;  // values stored since the previous point, per second
  int QueueDepth = 0;
};

class THealthHistory {
 public:
  // Points older than this many seconds before the newest are dropped.
  static constexpr int64_t kSpanSeconds = 3600;

  // Adds the sample at `time` (Unix seconds, not before the previous one):
  // the rate is the growth of `stored_total` since the previous sample.
  void Add(int64_t time, uint64_t stored_total, int queue_depth);
  const std::deque<THealthPoint>& Points() const { return points_; }

 private:
  std::deque<THealthPoint> points_;
  uint64_t last_total_ = 0;
  int64_t last_time_ = 0;
};

}  // namespace qv

#endif  // QV_HEALTH_HEALTH_HISTORY_H_
