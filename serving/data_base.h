// The realtime cache: named text values with the time of their last
// assignment, guarded by one lock per cache. Every live cache is in the
// process-wide cache list, whose lock is always taken before a cache's own.
#ifndef QV_SERVING_DATA_BASE_H_
#define QV_SERVING_DATA_BASE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "serving/data_base_impl.h"

namespace qv {

class TQVDataBase {
 public:
  // An empty cache, registered in the cache list. The system passes 256, its
  // DDE component (may be null), 256 and its env, whose clock stamps the
  // items (it must outlive the cache).
  TQVDataBase(int32_t capacity, IDdeComponent* dde, int32_t delta, TEnv& clock);
  // Removes the cache from the cache list and releases every item.
  virtual ~TQVDataBase();
  TQVDataBase(const TQVDataBase&) = delete;
  TQVDataBase& operator=(const TQVDataBase&) = delete;

  void SetCacheName(const std::string& name);
  std::string GetCacheName();
  void SetAutoCreate(bool enabled, const std::string& default_value);

  // Creates the item unless one of that name (ignoring case) exists. False
  // only when creation failed.
  bool AddItem(const std::string& name);
  // True when an item of that name is stored; never creates one.
  bool ItemExists(const std::string& name);
  // Assigns the value, creating the item when AutoCreate allows. Does not
  // signal the change: writers call ItemChanged after a successful set.
  bool SetItemValue(const std::string& name, const std::string& value);
  // As SetItemValue, for a reading: the item takes the reading's local
  // date-time and quality (TDataItem::SetReading). Does not signal either.
  bool SetItemReading(const std::string& name, const std::string& value, double time_stamp,
                      TItemQuality quality);
  bool GetItemValue(const std::string& name, std::string& value);
  bool GetItemValueAndTime(const std::string& name, std::string& value, double& time_stamp);
  // The same for a reader that polls one item again and again: the item is
  // looked up once and remembered in `remembered` (see TRememberedItem).
  bool GetItemValueAndTime(const std::string& name, TRememberedItem& remembered, std::string& value,
                           double& time_stamp);
  // The item's subscribers; true when the item exists and has any.
  bool GetItemSubscribers(const std::string& name, std::vector<std::string>& subscribers);
  // Signals a changed value to DDE links; true when the item exists.
  virtual bool ItemChanged(const std::string& name);

  // Every item name, in the cache's order.
  std::vector<std::string> ItemNames();
  // Every item's name, value, time stamp and quality, in the cache's order,
  // read at one moment (under the lock).
  std::vector<TItemState> ItemStates();
  // The state of the item of that name; false when there is none (never
  // creates one).
  bool GetItemState(const std::string& name, TItemState& state);
  int Compare(std::string_view a, std::string_view b);

  // The store, for hooks (link counts, subscribers, purge answers); hold
  // Lock() while using it.
  TQVDataBaseImpl& Store() { return store_; }
  std::recursive_mutex& Lock() { return mutex_; }

 private:
  std::recursive_mutex mutex_;
  // State below is protected by mutex_.
  TQVDataBaseImpl store_;
};

}  // namespace qv

#endif  // QV_SERVING_DATA_BASE_H_
