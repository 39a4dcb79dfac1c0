#include "health/health_history.h"

namespace qv {

void THealthHistory::Add(int64_t time, uint64_t stored_total, int queue_depth) {
  THealthPoint point;
  point.Time = time;
  point.QueueDepth = queue_depth;
  // The first sample has nothing before it to measure against.
  if (last_time_ != 0 && time > last_time_ && stored_total >= last_total_) {
    point.StoredPerSecond =
        static_cast<double>(stored_total - last_total_) / static_cast<double>(time - last_time_);
  }
  last_total_ = stored_total;
  last_time_ = time;
  points_.push_back(point);
  while (!points_.empty() && time - points_.front().Time > kSpanSeconds) points_.pop_front();
}

}  // namespace qv
