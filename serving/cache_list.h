// The process-wide list of live caches and the OPC handle registry, with
// the operations the OPC server uses. A full item ID is a cache name, ".",
// and an item name (split at the first "."). Lock order: the cache list
// first, then a cache's own lock.
#ifndef QV_SERVING_CACHE_LIST_H_
#define QV_SERVING_CACHE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TQVDataBase;

// Called by TQVDataBase's constructor and destructor.
void RegisterCache(TQVDataBase* cache);
void UnregisterCache(TQVDataBase* cache);

// The handle of an existing item (1-based, stable for the process's life);
// 0 when no cache has that name or the item does not exist. Never creates.
uint32_t OpcItemHandle(const std::string& item_id);
// The full item ID of a handle; empty for 0 or an unknown handle.
std::string OpcItemIDOfHandle(uint32_t handle);
// Reads the item of a handle (re-creating it if it vanished). 1 on success.
int OpcReadItem(uint32_t handle, std::string& value, double& time_stamp);
// Writes the item of a handle and signals the change. 1 on success.
int OpcWriteItem(uint32_t handle, const std::string& value);
// Every full item ID of every cache, sorted ignoring case.
void OpcBrowseItemIDs(std::vector<std::string>& ids);
// Appends the name of every cache; returns 1.
int OpcCacheNames(std::vector<std::string>& names);
int OpcCacheExists(const std::string& name);
// The item names of the first cache of that name, sorted; 1 when found.
int OpcItemNames(std::vector<std::string>& names, const std::string& cache_name);
inline bool OpcItemWritable() { return true; }
// VT_VARIANT: the canonical type reported for every item.
inline uint16_t OpcCanonicalType() { return 12; }

}  // namespace qv

#endif  // QV_SERVING_CACHE_LIST_H_
