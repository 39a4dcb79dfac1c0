/*
 * Extends the base cache's change handling by passing each signalled change to the base, reporting
 * the item's state to an optional listener under the cache's recursive lock and, for an item with
 * subscribers, sending it through a broadcast callback. The callback is copied out under its own
 * mutex, so it runs with neither lock held. CreateSystemCache builds the cache, registers its DDE
 * topics when a component is given and adds its fixed items.
 */
#include "serving/ruradodud_database.h"

#include "text/data_type_tags.h"

namespace qv {

bool TQVRuraDodudDatabase::ItemChanged(const std::string& name) {
  TQVDataBase::ItemChanged(name);
  TItemState state;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!GetItemState(name, state)) return false;
    if (listener_) listener_(state);
  }
  // The reference points into the local copy of the state, which lives until the method returns.
  const std::string& value = state.Value;
  std::vector<std::string> subscribers;
  // When GetItemSubscribers yields false, the change needs no broadcast and counts as delivered.
  if (!GetItemSubscribers(name, subscribers)) return true;
  TItemChangeBroadcast broadcast;
  {
    std::lock_guard<std::mutex> lock(broadcast_mutex_);
    // Copying the function lets SetBroadcast replace it meanwhile without affecting this call.
    broadcast = broadcast_;
  }
  if (!broadcast) return false;
  try {
    return broadcast(std::string(kAutomationInterfaceID), name, value);
  } catch (const std::exception&) {
    return false;
  }
}

void TQVRuraDodudDatabase::SetBroadcast(TItemChangeBroadcast broadcast) {
  std::lock_guard<std::mutex> lock(broadcast_mutex_);
  broadcast_ = std::move(broadcast);
}

void TQVRuraDodudDatabase::SetChangeListener(TItemChangeListener listener) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  listener_ = std::move(listener);
}

std::unique_ptr<TQVRuraDodudDatabase> CreateSystemCache(IDdeComponent* dde, TEnv& clock) {
  auto cache = std::make_unique<TQVRuraDodudDatabase>(256, dde, 256, clock);
  cache->SetCacheName("DATA");
  cache->SetAutoCreate(true, "");
  if (dde != nullptr) {
    // The service name is asked for anew before each registration.
    dde->AddTopic(dde->GetServiceName(0), "SYSTEM");
    dde->AddTopic(dde->GetServiceName(0), "DATA");
    dde->AddFormat(dde->GetServiceName(0), "SYSTEM", 1);
  }
  cache->AddItem(std::string(kTagError));
  cache->AddItem(std::string(kTagStatus));
  cache->AddItem(std::string(kTagDbStatus));
  return cache;
}

}  // namespace qv
