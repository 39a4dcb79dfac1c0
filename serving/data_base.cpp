/*
 * Wraps the item store of one cache in a recursive mutex. Each query or update takes the lock and
 * delegates to TQVDataBaseImpl, copying results out so callers keep no pointers into the store.
 * The item-creating calls turn exceptions into a false return. The constructor enters the cache
 * into the process-wide cache list, and the destructor takes it out before freeing the items.
 */
#include "serving/data_base.h"

#include "serving/cache_list.h"

namespace qv {

TQVDataBase::TQVDataBase(int32_t capacity, IDdeComponent* dde, int32_t delta, TEnv& clock)
    : store_(capacity, dde, delta, clock) {
  RegisterCache(this);
}

// Leaving the list before taking mutex_ means this cache's lock is never held while the list's
// lock is requested, matching the list-then-cache order.
TQVDataBase::~TQVDataBase() {
  UnregisterCache(this);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  store_.FreeAll();
}

void TQVDataBase::SetCacheName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  store_.CacheName = name;
}

std::string TQVDataBase::GetCacheName() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return store_.CacheName;
}

void TQVDataBase::SetAutoCreate(bool enabled, const std::string& default_value) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  store_.AutoCreate = enabled;
  store_.DefaultValue = default_value;
}

bool TQVDataBase::AddItem(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  try {
    // The new item is stamped with the store clock's current time; a name already present
    // (ignoring case) adds nothing and still counts as success.
    store_.Insert(std::make_unique<TDataItem>(name, store_.NowDateTime()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TQVDataBase::ItemExists(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return store_.Lookup(name) != nullptr;
}

bool TQVDataBase::SetItemValue(const std::string& name, const std::string& value) {
  // The stamp is the store clock's time to the second, with good quality.
  return SetItemReading(name, value, store_.NowDateTime(), TItemQuality::kGood);
}

bool TQVDataBase::SetItemReading(const std::string& name, const std::string& value,
                                 double time_stamp, TItemQuality quality) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  try {
    // FindItem may first purge a full store and, with AutoCreate on, create the item with
    // DefaultValue before this reading overwrites it.
    TDataItem* item = store_.FindItem(name, true);
    if (!item) return false;
    item->SetReading(value, time_stamp, quality);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TQVDataBase::GetItemValue(const std::string& name, std::string& value) {
  double ignored = 0;
  return GetItemValueAndTime(name, value, ignored);
}

bool TQVDataBase::GetItemValueAndTime(const std::string& name, std::string& value,
                                      double& time_stamp) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  try {
    // Reads also go through FindItem, so with AutoCreate on, reading an unknown name creates it
    // and returns DefaultValue.
    TDataItem* item = store_.FindItem(name, true);
    if (!item) return false;
    value = item->Value();
    time_stamp = item->TimeStamp();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TQVDataBase::GetItemValueAndTime(const std::string& name, TRememberedItem& remembered,
                                      std::string& value, double& time_stamp) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  try {
    const TDataItem* item = store_.FindRemembered(name, remembered);
    if (!item) return false;
    value = item->Value();
    time_stamp = item->TimeStamp();
    return true;
  } catch (const std::exception&) {
    // Forgetting the remembered item forces a fresh lookup on the reader's next call.
    remembered = {};
    return false;
  }
}

bool TQVDataBase::GetItemSubscribers(const std::string& name,
                                     std::vector<std::string>& subscribers) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  TDataItem* item = store_.Lookup(name);
  // A missing item yields an empty list; an existing one yields a copy, so the caller keeps no
  // reference into the store.
  subscribers = item ? item->Subscribers : std::vector<std::string>();
  return item && !item->Subscribers.empty();
}

bool TQVDataBase::ItemChanged(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return store_.ItemChanged(name);
}

std::vector<std::string> TQVDataBase::ItemNames() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(store_.Count()));
  // The store is ordered by name ignoring ASCII case, so the names come out sorted that way.
  for (int32_t i = 0; i < store_.Count(); ++i) names.push_back(store_.At(i)->Name());
  return names;
}

namespace {

TItemState StateOf(const TDataItem& item) {
  return TItemState{item.Name(), item.Value(), item.TimeStamp(), item.Quality()};
}

}  // namespace

std::vector<TItemState> TQVDataBase::ItemStates() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<TItemState> states;
  states.reserve(static_cast<size_t>(store_.Count()));
  for (int32_t i = 0; i < store_.Count(); ++i) states.push_back(StateOf(*store_.At(i)));
  return states;
}

bool TQVDataBase::GetItemState(const std::string& name, TItemState& state) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const TDataItem* item = store_.Lookup(name);
  if (item == nullptr) return false;
  state = StateOf(*item);
  return true;
}

int TQVDataBase::Compare(std::string_view a, std::string_view b) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return store_.Compare(a, b);
}

}  // namespace qv
