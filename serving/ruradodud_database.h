// The cache the system creates: besides the DDE push, a changed item with
// subscribers is broadcast through the automation object.
#ifndef QV_SERVING_RURADODUD_DATABASE_H_
#define QV_SERVING_RURADODUD_DATABASE_H_

#include <functional>
#include <string>
#include <string_view>

#include "serving/data_base.h"
#include "text/family_programs.h"

namespace qv {

// Identifier of the automation interface, sent as the AppID of broadcasts:
// the system's own ID.
inline constexpr std::string_view kAutomationInterfaceID = kOwnSourceId;

// The running automation object's SetItemChange (AppID, Item, Data); false
// when no object runs or the call failed.
using TItemChangeBroadcast = std::function<bool(const std::string& app_id, const std::string& item,
                                                const std::string& data)>;

// Told the state of every item whose change was signalled, under the cache's
// lock, so that changes arrive in the order the cache made them. Must be
// quick and must not call the cache.
using TItemChangeListener = std::function<void(const TItemState& state)>;

class TQVRuraDodudDatabase : public TQVDataBase {
 public:
  TQVRuraDodudDatabase(int32_t capacity, IDdeComponent* dde, int32_t delta, TEnv& clock)
      : TQVDataBase(capacity, dde, delta, clock) {}

  // The DDE push, the change listener, then, for an item with subscribers,
  // the broadcast (run outside the cache lock). False when the item is gone,
  // or when it has subscribers and no automation object could be reached.
  bool ItemChanged(const std::string& name) override;
  // Set by the owner of the cache interface for bridges; empty means none.
  void SetChangeListener(TItemChangeListener listener);

  // Set by the owner of the automation object; empty means none runs.
  void SetBroadcast(TItemChangeBroadcast broadcast);

 private:
  std::mutex broadcast_mutex_;
  TItemChangeBroadcast broadcast_;  // protected by broadcast_mutex_
  TItemChangeListener listener_;    // protected by the cache's lock
};

// Creates the system's cache as the main window does at start-up: capacity
// and growth 256, name "DATA", auto-creation with an empty default, the DDE
// topics "SYSTEM" and "DATA" and the format "Text" (when `dde` is given), and
// the items "$ERROR", "$STATUS" and "$DBSTATUS"; `clock` stamps the items.
std::unique_ptr<TQVRuraDodudDatabase> CreateSystemCache(IDdeComponent* dde, TEnv& clock);

}  // namespace qv

#endif  // QV_SERVING_RURADODUD_DATABASE_H_
