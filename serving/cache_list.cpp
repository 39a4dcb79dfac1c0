#include "serving/cache_list.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "serving/data_base.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareText(a, b) < 0;
  }
};

// A registered item ID, split once, with the cache entry its last read
// found (cleared when that cache goes away).
struct HandleEntry {
  std::string ID;
  std::string CacheName;
  std::string ItemName;
  TQVDataBase* Cache = nullptr;
  TRememberedItem Item;
};

struct CacheListState {
  std::recursive_mutex mutex;
  // State below is protected by mutex.
  std::vector<TQVDataBase*> caches;
  // Item IDs in the order they were first registered; handle = index + 1.
  std::vector<HandleEntry> handles;
  // Full item ID -> its index in handles.
  std::map<std::string, size_t, CaseInsensitiveLess> handle_index;
};

CacheListState& State() {
  static CacheListState* state = new CacheListState();  // outlives every cache
  return *state;
}

// The first cache of that name; the caller holds the list lock.
TQVDataBase* FindCache(const std::string& name) {
  for (TQVDataBase* cache : State().caches) {
    if (SameText(cache->GetCacheName(), name)) return cache;
  }
  return nullptr;
}

// Splits a full item ID at its first ".".
void SplitItemID(const std::string& id, std::string& cache_name, std::string& item_name) {
  cache_name.clear();
  item_name.clear();
  ScanText(id, "%s.%s", cache_name, item_name);
}

// The entry of a handle, or nullptr for 0 or an unknown handle; the caller
// holds the list lock.
HandleEntry* EntryOfHandleLocked(uint32_t handle) {
  auto& handles = State().handles;
  if (handle == 0 || handle > handles.size()) return nullptr;
  return &handles[handle - 1];
}

}  // namespace

void RegisterCache(TQVDataBase* cache) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().caches.push_back(cache);
}

void UnregisterCache(TQVDataBase* cache) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  auto& caches = State().caches;
  caches.erase(std::remove(caches.begin(), caches.end(), cache), caches.end());
  for (HandleEntry& entry : State().handles) {
    if (entry.Cache == cache)
      entry = HandleEntry{entry.ID, entry.CacheName, entry.ItemName, nullptr, {}};
  }
}

uint32_t OpcItemHandle(const std::string& item_id) {
  CacheListState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  try {
    std::string cache_name, item_name;
    SplitItemID(item_id, cache_name, item_name);
    TQVDataBase* cache = FindCache(cache_name);
    if (!cache || !cache->ItemExists(item_name)) return 0;
    auto found = state.handle_index.find(item_id);
    if (found != state.handle_index.end()) return static_cast<uint32_t>(found->second + 1);
    state.handles.push_back({item_id, cache_name, item_name, nullptr, {}});
    state.handle_index.emplace(item_id, state.handles.size() - 1);
    return static_cast<uint32_t>(state.handles.size());
  } catch (const std::exception&) {
    return 0;
  }
}

std::string OpcItemIDOfHandle(uint32_t handle) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  const HandleEntry* entry = EntryOfHandleLocked(handle);
  return entry ? entry->ID : std::string();
}

// Polled by every OPC group tick for every item: the ID was split when it
// got its handle and the cache entry is remembered between reads.
int OpcReadItem(uint32_t handle, std::string& value, double& time_stamp) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  value.clear();
  try {
    HandleEntry unknown;
    HandleEntry* entry = EntryOfHandleLocked(handle);
    if (!entry) entry = &unknown;
    TQVDataBase* cache = FindCache(entry->CacheName);
    if (!cache) return 0;
    if (cache != entry->Cache) {
      entry->Cache = cache;
      entry->Item = {};
    }
    if (!cache->GetItemValueAndTime(entry->ItemName, entry->Item, value, time_stamp)) return 0;
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int OpcWriteItem(uint32_t handle, const std::string& value) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  try {
    const HandleEntry* entry = EntryOfHandleLocked(handle);
    const std::string item_name = entry ? entry->ItemName : std::string();
    TQVDataBase* cache = FindCache(entry ? entry->CacheName : std::string());
    if (!cache || !cache->SetItemValue(item_name, value)) return 0;
    cache->ItemChanged(item_name);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

void OpcBrowseItemIDs(std::vector<std::string>& ids) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  ids.clear();
  try {
    for (TQVDataBase* cache : State().caches) {
      const std::string prefix = cache->GetCacheName() + ".";
      for (const std::string& name : cache->ItemNames()) ids.push_back(prefix + name);
    }
    std::sort(ids.begin(), ids.end(), CaseInsensitiveLess());
  } catch (const std::exception&) {
    ids.clear();
  }
}

int OpcCacheNames(std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  for (TQVDataBase* cache : State().caches) names.push_back(cache->GetCacheName());
  return 1;
}

int OpcCacheExists(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return FindCache(name) ? 1 : 0;
}

int OpcItemNames(std::vector<std::string>& names, const std::string& cache_name) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  names.clear();
  try {
    TQVDataBase* cache = FindCache(cache_name);
    if (!cache) return 0;
    names = cache->ItemNames();
    std::sort(names.begin(), names.end(), CaseInsensitiveLess());
    return 1;
  } catch (const std::exception&) {
    names.clear();
    return 0;
  }
}

}  // namespace qv
