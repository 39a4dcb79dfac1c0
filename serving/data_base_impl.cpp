/*
 * Keeps a cache's items in a case-insensitive sorted collection. On top of it sit a lookup that
 * can create items, a remembered-pointer fast path, DDE change pushing and random purging of
 * unchanged items. FindItem is the gate: it runs PurgeItems whenever the count has reached
 * MaxCount, so any creating lookup or read may remove items.
 */
#include "serving/data_base_impl.h"

#include "serving/pending_dde_updates.h"
#include "text/text_helpers.h"

namespace qv {

TQVDataBaseImpl::TQVDataBaseImpl(int32_t limit, IDdeComponent* dde, int32_t delta, TEnv& clock)
    : TSortedCollection<TDataItem>(limit, delta), DDEManager(dde), clock_(clock) {
  if (dde) ServiceName = dde->FirstServiceName();
}

int TQVDataBaseImpl::Compare(std::string_view a, std::string_view b) { return CompareText(a, b); }

TDataItem* TQVDataBaseImpl::Lookup(std::string_view name) {
  int32_t index = 0;
  return Search(name, index) ? At(index) : nullptr;
}

TDataItem* TQVDataBaseImpl::FindItem(std::string_view name, bool init_new) {
  // The purge runs before the search, even when the name already exists.
  if (static_cast<uint32_t>(Count()) >= MaxCount) PurgeItems();
  int32_t index = 0;
  if (Search(name, index)) return At(index);
  if (!AutoCreate) return nullptr;
  const double now = NowDateTime();
  auto item = std::make_unique<TDataItem>(std::string(name), now);
  if (init_new) item->SetReading(DefaultValue, now, TItemQuality::kGood);
  TDataItem* raw = item.get();
  // Search left `index` at the sorted insertion point, so inserting there keeps the order.
  AtInsert(index, std::move(item));
  return raw;
}

TDataItem* TQVDataBaseImpl::FindRemembered(std::string_view name, TRememberedItem& remembered) {
  const bool valid = remembered.Item && remembered.Removals == Removals();
  // At or above MaxCount the call falls through to FindItem, so the purge still runs.
  if (valid && static_cast<uint32_t>(Count()) < MaxCount) return remembered.Item;
  TDataItem* item = FindItem(name, true);
  remembered = {item, Removals()};  // after FindItem: its purge counts
  return item;
}

bool TQVDataBaseImpl::ItemChanged(std::string_view name) {
  TDataItem* item = Lookup(name);
  if (!item) return false;
  if (item->LinkCount > 0 && DDEManager) {
    if (DDEManager->OnMainThread()) {
      DDEManager->UpdateItem(ServiceName, CacheName, item->Name(), item->Value());
    } else {
      // The value is copied into the queue now, and the main thread is asked to deliver it.
      PendingDDEUpdates().Add({ServiceName, CacheName, item->Name(), item->Value()});
      DDEManager->PostPendingUpdates();
    }
  }
  return true;
}

// One round of at most 20,000 fruitless draws; true when room was made.
bool TQVDataBaseImpl::PurgeRound() {
  uint16_t budget = 20000;
  // Purging goes 128 below MaxCount, not just under it: with MaxCount 200 and enough unchanged
  // items, it stops once 71 remain. The sum is done in 64 bits.
  while (static_cast<uint64_t>(Count()) + 128 >= MaxCount && budget > 0) {
    if (Count() == 0) return true;
    std::uniform_int_distribution<int32_t> draw(0, Count() - 1);
    const int32_t index = draw(random_);  // over the whole store, however large
    if (At(index)->Changed()) {
      // Only draws of changed items use up budget; an unchanged item is removed each time it is
      // drawn.
      --budget;
    } else {
      FreeItem(AtDelete(index));
    }
  }
  return budget > 0;
}

void TQVDataBaseImpl::PurgeItems() {
  if (PurgeRound()) {
    full_reported_ = false;
    return;
  }
  if (!full_reported_) {
    full_reported_ = true;  // first: the report may look items up again
    if (ReportFull) ReportFull(kFullStoreText);
  }
  for (;;) {
    const TPurgeChoice choice = AskFull();
    if (choice == TPurgeChoice::kIgnore) return;
    // Abort still retries a round; only Ignore leaves the store over its limit, to grow.
    if (choice == TPurgeChoice::kAbort) RequestClose();
    if (PurgeRound()) {
      full_reported_ = false;
      return;
    }
  }
}

}  // namespace qv
