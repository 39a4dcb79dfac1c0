#include "serving/ruradodud_database.h"

#include "text/data_type_tags.h"

namespace qv {

bool TQVRuraDodudDatabase::ItemChanged(const std::string& name) {
  TQVDataBase::ItemChanged(name);
  std::string value;
  if (!ItemExists(name) || !GetItemValue(name, value)) return false;
  std::vector<std::string> subscribers;
  if (!GetItemSubscribers(name, subscribers)) return true;
  TItemChangeBroadcast broadcast;
  {
    std::lock_guard<std::mutex> lock(broadcast_mutex_);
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

std::unique_ptr<TQVRuraDodudDatabase> CreateSystemCache(IDdeComponent* dde) {
  auto cache = std::make_unique<TQVRuraDodudDatabase>(256, dde, 256);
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
