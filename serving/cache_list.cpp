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

struct CacheListState {
  std::recursive_mutex mutex;
  // State below is protected by mutex.
  std::vector<TQVDataBase*> caches;
  // Full item IDs in the order they were first registered; handle = index + 1.
  std::vector<std::string> handle_names;
  // Full item ID -> its index in handle_names.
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

std::string IDOfHandleLocked(uint32_t handle) {
  const auto& names = State().handle_names;
  if (handle == 0 || handle > names.size()) return std::string();
  return names[handle - 1];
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
    state.handle_names.push_back(item_id);
    state.handle_index.emplace(item_id, state.handle_names.size() - 1);
    return static_cast<uint32_t>(state.handle_names.size());
  } catch (const std::exception&) {
    return 0;
  }
}

std::string OpcItemIDOfHandle(uint32_t handle) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return IDOfHandleLocked(handle);
}

int OpcReadItem(uint32_t handle, std::string& value, double& time_stamp) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  value.clear();
  try {
    std::string cache_name, item_name;
    SplitItemID(IDOfHandleLocked(handle), cache_name, item_name);
    TQVDataBase* cache = FindCache(cache_name);
    if (!cache) return 0;
    std::string read;
    if (!cache->GetItemValueAndTime(item_name, read, time_stamp)) return 0;
    value = read;
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int OpcWriteItem(uint32_t handle, const std::string& value) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  try {
    std::string cache_name, item_name;
    SplitItemID(IDOfHandleLocked(handle), cache_name, item_name);
    TQVDataBase* cache = FindCache(cache_name);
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
