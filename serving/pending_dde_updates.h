// Item changes signalled away from the main thread, queued for the main
// thread to push to DDE in order.
#ifndef QV_SERVING_PENDING_DDE_UPDATES_H_
#define QV_SERVING_PENDING_DDE_UPDATES_H_

#include <mutex>
#include <string>
#include <vector>

namespace qv {

struct TDDEItem {
  std::string Service;
  std::string Topic;
  std::string Item;
  std::string Value;
};

class TDDEEntry {
 public:
  TDDEEntry() { items_.reserve(20); }
  void Add(TDDEItem item);
  // Takes every queued update, oldest first, leaving the list empty.
  std::vector<TDDEItem> TakeAll();
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  // State below is protected by mutex_.
  std::vector<TDDEItem> items_;
};

// The process-wide list; its lock is taken inside a cache's lock, never
// the other way round.
TDDEEntry& PendingDDEUpdates();

}  // namespace qv

#endif  // QV_SERVING_PENDING_DDE_UPDATES_H_
