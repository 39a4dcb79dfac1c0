/*
 * Keeps changes in one mutex-guarded deque and numbers them with a running counter. Add appends a
 * change and may fire the batch-full callback; Take moves the oldest batch out and re-arms that
 * callback.
 */
#include "serving/cache_change_feed.h"

#include <algorithm>
#include <iterator>

namespace qv {

TCacheChangeFeed::TCacheChangeFeed(std::function<void()> batch_full)
    : batch_full_(std::move(batch_full)) {}

void TCacheChangeFeed::Add(TItemState state) {
  bool tell = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Dropping the front before the push keeps at most kPendingLimit entries. last_ still counts a
    // dropped change, so the numbers Take computes skip over it.
    if (pending_.size() >= kPendingLimit) pending_.pop_front();
    pending_.push_back(std::move(state));
    ++last_;
    if (pending_.size() >= kBatchLimit && !full_told_) tell = full_told_ = true;
  }
  // The callback runs after the lock is released, so it may call Take or Waiting without
  // deadlocking on the non-recursive mutex.
  if (tell && batch_full_) batch_full_();
}

std::vector<TItemState> TCacheChangeFeed::Take(uint64_t& first) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t count = std::min(pending_.size(), kBatchLimit);
  std::vector<TItemState> batch;
  if (count == 0) return batch;
  // The oldest waiting change is numbered last_ minus the waiting count plus one. For example, 3
  // added and none taken gives 3 - 3 + 1 = 1.
  first = last_ - pending_.size() + 1;
  batch.reserve(count);
  const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(count);
  std::move(pending_.begin(), end, std::back_inserter(batch));
  pending_.erase(pending_.begin(), end);
  full_told_ = false;
  return batch;
}

uint64_t TCacheChangeFeed::LastSequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

size_t TCacheChangeFeed::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

}  // namespace qv
