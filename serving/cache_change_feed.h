// TCacheChangeFeed: the changes of one cache in the order they were
// signalled, each numbered, for one reader that sends them on in batches
// (the cache interface for bridges). One list serves every listener: nothing
// is kept per item or per client.
//
// Example (the bus object's use):
//   feed.Add(state);                  // any thread, under the cache's lock
//   uint64_t first = 0;
//   auto batch = feed.Take(first);    // the reader, every 100 ms or when full
#ifndef QV_SERVING_CACHE_CHANGE_FEED_H_
#define QV_SERVING_CACHE_CHANGE_FEED_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "serving/data_item.h"

namespace qv {

class TCacheChangeFeed {
 public:
  // Most changes one batch carries.
  static constexpr size_t kBatchLimit = 500;
  // Most changes kept for a reader that does not take them; past it the
  // oldest are dropped, and the numbers of the batches show the gap.
  static constexpr size_t kPendingLimit = 200000;

  // `batch_full` is called (any thread, no lock held) when a change makes a
  // full batch wait, once until the next Take; may be empty.
  explicit TCacheChangeFeed(std::function<void()> batch_full = {});
  TCacheChangeFeed(const TCacheChangeFeed&) = delete;
  TCacheChangeFeed& operator=(const TCacheChangeFeed&) = delete;

  // Appends a change, numbered one above the last. Any thread.
  void Add(TItemState state);
  // The oldest waiting changes, at most kBatchLimit, in order; `first` is
  // the number of the first (unchanged when none wait).
  std::vector<TItemState> Take(uint64_t& first);
  // The number of the last change added; 0 before the first.
  uint64_t LastSequence() const;
  // Changes waiting to be taken.
  size_t Waiting() const;

 private:
  const std::function<void()> batch_full_;
  mutable std::mutex mutex_;
  // State below is protected by mutex_.
  std::deque<TItemState> pending_;
  uint64_t last_ = 0;  // number of the newest change in pending_ (or taken)
  bool full_told_ = false;
};

}  // namespace qv

#endif  // QV_SERVING_CACHE_CHANGE_FEED_H_
