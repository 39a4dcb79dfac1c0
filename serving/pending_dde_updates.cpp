/*
 * Every TDDEEntry method takes mutex_, so other threads can Add while the main thread swaps the
 * whole list out in one step. PendingDDEUpdates returns one shared static.
 */
#include "serving/pending_dde_updates.h"

namespace qv {

void TDDEEntry::Add(TDDEItem item) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(std::move(item));
}

std::vector<TDDEItem> TDDEEntry::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TDDEItem> taken;
  taken.swap(items_);
  // The swap leaves items_ without capacity; this restores the 20 the constructor reserves.
  items_.reserve(20);
  return taken;
}

size_t TDDEEntry::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}

TDDEEntry& PendingDDEUpdates() {
  static TDDEEntry entry;
  return entry;
}

}  // namespace qv
