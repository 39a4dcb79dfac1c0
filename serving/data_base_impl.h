// The item store of one realtime cache: items sorted by name ignoring ASCII
// case, created on lookup when AutoCreate is on, purged when full. Not
// thread-safe by itself; TQVDataBase guards it.
#ifndef QV_SERVING_DATA_BASE_IMPL_H_
#define QV_SERVING_DATA_BASE_IMPL_H_

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "env/env.h"
#include "serving/data_item.h"
#include "serving/dde_component.h"
#include "serving/sorted_collection.h"

namespace qv {

// The error line of a store that cannot be purged.
inline constexpr const char* kFullStoreText = "Application running out of database memory.";

// An item found once and remembered by its reader: the pointer is used
// again while the store removed no item since (Removals unchanged).
struct TRememberedItem {
  TDataItem* Item = nullptr;
  uint64_t Removals = 0;
};

// The operator's answer when the store cannot be purged.
enum class TPurgeChoice { kAbort, kRetry, kIgnore };

class TQVDataBaseImpl : public TSortedCollection<TDataItem> {
 public:
  static constexpr uint32_t kDefaultMaxCount = kMaxCapacity - 128;

  // `clock` stamps the items; it must outlive the store.
  TQVDataBaseImpl(int32_t limit, IDdeComponent* dde, int32_t delta, TEnv& clock);

  int Compare(std::string_view a, std::string_view b) override;
  std::string_view KeyOf(const TDataItem& item) override { return item.Name(); }

  // Looks the name up; with AutoCreate on, an unknown name becomes a new
  // item (given DefaultValue when `init_new`). Returns the item or nullptr.
  TDataItem* FindItem(std::string_view name, bool init_new);
  // As FindItem(name, true), answered from `remembered` while it is still
  // valid and the store needs no purge; `remembered` is updated.
  TDataItem* FindRemembered(std::string_view name, TRememberedItem& remembered);
  // The stored item of that name, never creating one.
  TDataItem* Lookup(std::string_view name);

  // Pushes the item's change to DDE (directly on the main thread, queued
  // elsewhere) when it has advise links. False when the item does not exist.
  virtual bool ItemChanged(std::string_view name);

  // Removes unchanged items at random until there is room; asks `AskFull`
  // when 20,000 draws found nothing to remove. The first time in a row of
  // full lookups, `ReportFull` gets the error line first.
  void PurgeItems();

  // The clock's time now as a local date-time, to the second.
  double NowDateTime() const { return TimeValueToDateTime(clock_.Now()); }

  bool AutoCreate = false;
  uint32_t MaxCount = kDefaultMaxCount;
  std::string DefaultValue;
  IDdeComponent* DDEManager;
  std::string ServiceName;
  std::string CacheName;

  // The "Memory Problem" question; by default the store is left to grow.
  std::function<TPurgeChoice()> AskFull = [] { return TPurgeChoice::kIgnore; };
  // The close request that an Abort answer posts to the application.
  std::function<void()> RequestClose = [] {};
  // Where a full store is reported (an error line of the status log); once
  // until room is made again. Runs under the cache's lock.
  std::function<void(const std::string& text)> ReportFull;

 private:
  bool PurgeRound();

  TEnv& clock_;
  std::minstd_rand random_{20031231};
  bool full_reported_ = false;
};

}  // namespace qv

#endif  // QV_SERVING_DATA_BASE_IMPL_H_
