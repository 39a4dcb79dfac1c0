/*
 * Implements a group's item management, its state management, the public-group and deadband calls
 * that always fail, and its single IOPCDataCallback connection point. Items live in items_ as
 * shared pointers and are found by server handle with a linear scan. Calls that act per handle go
 * through ForEachHandle, which allocates the error array the caller frees. Every call that touches
 * state first checks that it runs on the apartment's thread. The connection point is a member
 * object that shares the group's reference count, and Advise stores the one sink that the tick's
 * callbacks use.
 */
#include "serving/opc/opc_group.h"

#include <algorithm>

#include "serving/cache_list.h"
#include "serving/com/task_allocator.h"
#include "serving/opc/da3.h"
#include "serving/opc/enumerators.h"

namespace qv::opc {

// Rates of 199 ms and more are kept as given. For example, 250 stays 250, while 100 or 0 becomes
// 1000, which SetState then reports as OPC_S_UNSUPPORTEDRATE.
DWORD ReviseUpdateRate(DWORD requested) { return requested >= 199 ? requested : 1000; }

TOPCGroup::TOPCGroup(TDA3* server, const TGroupSettings& settings)
    : server_(server), settings_(settings), server_handle_(NextGroupHandle()) {}

TOPCGroup::~TOPCGroup() = default;

// Each version pair maps to one base: IOPCSyncIO and IOPCSyncIO2 both map to IOPCSyncIO2. IUnknown
// maps to the IOPCItemMgt base, the same pointer Identity returns, so every IUnknown query on the
// group yields one identity.
HRESULT TOPCGroup::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IOPCItemMgt) {
    *object = static_cast<IOPCItemMgt*>(this);
  } else if (iid == IID_IOPCGroupStateMgt || iid == IID_IOPCGroupStateMgt2) {
    *object = static_cast<IOPCGroupStateMgt2*>(this);
  } else if (iid == IID_IOPCPublicGroupStateMgt) {
    *object = static_cast<IOPCPublicGroupStateMgt*>(this);
  } else if (iid == IID_IOPCSyncIO || iid == IID_IOPCSyncIO2) {
    *object = static_cast<IOPCSyncIO2*>(this);
  } else if (iid == IID_IOPCAsyncIO2 || iid == IID_IOPCAsyncIO3) {
    *object = static_cast<IOPCAsyncIO3*>(this);
  } else if (iid == IID_IOPCItemDeadbandMgt) {
    *object = static_cast<IOPCItemDeadbandMgt*>(this);
  } else if (iid == IID_IConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IID_IOPCGroup) {
    *object = static_cast<IOPCGroup*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // The reference returned belongs to the caller.
  AddRef();
  return S_OK;
}

ULONG TOPCGroup::Release() {
  // The decremented count is kept in a local because no member may be read after delete this.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// The shared pointer returned keeps the item alive for the caller even if it is erased from items_
// meanwhile.
TOPCGroup::ItemPtr TOPCGroup::FindItem(OPCHANDLE server_handle) const {
  for (const ItemPtr& item : items_) {
    if (item->ServerHandle == server_handle) return item;
  }
  return nullptr;
}

// --- IOPCItemMgt ---

HRESULT TOPCGroup::AddOrValidate(DWORD count, OPCITEMDEF* defs, bool add, OPCITEMRESULT** results,
                                 HRESULT** errors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  // Both outputs are cleared before the remaining checks, so every later failure leaves them null.
  if (!results || !errors) return E_POINTER;
  *results = nullptr;
  *errors = nullptr;
  if (count == 0 || !defs) return E_INVALIDARG;
  // Both arrays pass to the caller, who frees them with CoTaskMemFree. For a failed definition,
  // only its entry in errs is filled.
  auto* out = CoTaskAllocArray<OPCITEMRESULT>(count);
  auto* errs = CoTaskAllocArray<HRESULT>(count);
  // CoTaskMemFree accepts null, so freeing both also covers the case where only one allocation
  // failed.
  if (!out || !errs) {
    CoTaskMemFree(out);
    CoTaskMemFree(errs);
    return E_OUTOFMEMORY;
  }
  HRESULT result = S_OK;
  for (DWORD i = 0; i < count; ++i) {
    const OPCITEMDEF& def = defs[i];
    const std::string id = Narrow(def.szItemID);
    // A cache handle of 0 is taken to mean that the cache does not know the ID.
    const DWORD cache_handle = id.empty() ? 0 : OpcItemHandle(id);
    // An empty ID gives OPC_E_INVALIDITEMID in both modes. An unknown ID gives OPC_E_INVALIDITEMID
    // when validating but OPC_E_UNKNOWNITEMID when adding. A known ID with an unacceptable type
    // gives OPC_E_BADTYPE only when adding.
    if (id.empty() || (!add && cache_handle == 0)) {
      errs[i] = OPC_E_INVALIDITEMID;
    } else if (cache_handle == 0) {
      errs[i] = OPC_E_UNKNOWNITEMID;
    } else if (add && !AcceptableType(def.vtRequestedDataType)) {
      errs[i] = OPC_E_BADTYPE;
    } else {
      errs[i] = S_OK;
      out[i].vtCanonicalDataType = OpcCanonicalType();
      out[i].dwAccessRights = OPC_READABLE | OPC_WRITEABLE;
      if (add) {
        // Only adding creates an item: it gets a fresh server handle plus the client's handle,
        // requested type and active flag.
        auto item = std::make_shared<TOPCItem>(id, NextItemHandle(), def.hClient, cache_handle,
                                               def.vtRequestedDataType, def.bActive != 0);
        out[i].hServer = item->ServerHandle;
        items_.push_back(std::move(item));
      }
      // This skips the S_FALSE below, which every failed definition reaches. One failure makes the
      // whole call S_FALSE while the other definitions still succeed.
      continue;
    }
    result = S_FALSE;
  }
  *results = out;
  *errors = errs;
  return result;
}

HRESULT TOPCGroup::AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                            HRESULT** ppErrors) {
  return AddOrValidate(dwCount, pItemArray, true, ppAddResults, ppErrors);
}

// The blob flag is ignored; validation runs the same checks as adding except the type, and creates
// no item.
HRESULT TOPCGroup::ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL,
                                 OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) {
  return AddOrValidate(dwCount, pItemArray, false, ppValidationResults, ppErrors);
}

HRESULT TOPCGroup::RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) {
  // Unknown handles get OPC_E_INVALIDHANDLE from ForEachHandle, and any one of them makes the call
  // S_FALSE.
  return ForEachHandle(dwCount, phServer, ppErrors, [&](TOPCItem& item, DWORD) {
    const OPCHANDLE handle = item.ServerHandle;
    // Erasing here does not free `item`, because ForEachHandle holds its shared pointer until
    // apply returns. A handle listed twice finds nothing the second time and gets
    // OPC_E_INVALIDHANDLE.
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const ItemPtr& p) { return p->ServerHandle == handle; }),
                 items_.end());
    return S_OK;
  });
}

HRESULT TOPCGroup::SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                                  HRESULT** ppErrors) {
  return ForEachHandle(dwCount, phServer, ppErrors, [&](TOPCItem& item, DWORD) {
    item.Active = bActive != 0;
    // Quality follows the flag, so a deactivated item reports out of service until it is activated
    // again.
    item.Quality = item.Active ? OPC_QUALITY_GOOD : OPC_QUALITY_OUT_OF_SERVICE;
    return S_OK;
  });
}

HRESULT TOPCGroup::SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                                    HRESULT** ppErrors) {
  if (!phClient && ppErrors) return E_INVALIDARG;
  return ForEachHandle(dwCount, phServer, ppErrors, [&](TOPCItem& item, DWORD i) {
    // phClient is indexed in step with phServer.
    item.ClientHandle = phClient[i];
    return S_OK;
  });
}

HRESULT TOPCGroup::SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                                HRESULT** ppErrors) {
  if (!pRequestedDatatypes && ppErrors) return E_INVALIDARG;
  // A refused type is reported for its item but does not make the call S_FALSE.
  return ForEachHandle(
      dwCount, phServer, ppErrors,
      [&](TOPCItem& item, DWORD i) {
        const VARTYPE type = pRequestedDatatypes[i];
        if (!AcceptableType(type)) return OPC_E_BADTYPE;
        // VT_EMPTY asks for the item's canonical type.
        item.RequestedType = type == VT_EMPTY ? item.CanonicalType : type;
        return S_OK;
      },
      true);
}

HRESULT TOPCGroup::CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  // Only the item-attributes enumerator, or its IUnknown, can be created.
  if (riid != IID_IEnumOPCItemAttributes && riid != IID_IUnknown) return E_NOINTERFACE;
  // With no items the call returns S_FALSE and leaves *ppUnk null.
  if (items_.empty()) return S_FALSE;
  // The enumerator gets copies of the attributes, so items added or removed later do not change
  // what it lists.
  std::vector<TOPCItemAttributes> snapshot;
  for (const ItemPtr& item : items_) {
    TOPCItemAttributes a;
    a.ItemID = item->ItemID;
    a.Active = item->Active;
    a.ClientHandle = item->ClientHandle;
    a.ServerHandle = item->ServerHandle;
    // Access rights here follow each item's Writable flag.
    a.AccessRights = item->Writable ? OPC_READABLE | OPC_WRITEABLE : OPC_READABLE;
    a.RequestedType = item->RequestedType;
    a.CanonicalType = item->CanonicalType;
    snapshot.push_back(std::move(a));
  }
  *ppUnk = TOPCItemAttEnumerator::Create(std::move(snapshot));
  return S_OK;
}

// --- IOPCGroupStateMgt ---

HRESULT TOPCGroup::GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                            FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                            OPCHANDLE* phServerGroup) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pUpdateRate || !pActive || !ppName || !pTimeBias || !pPercentDeadband || !pLCID ||
      !phClientGroup || !phServerGroup)
    return E_POINTER;
  *ppName = TaskWideString(settings_.Name);
  // The name is allocated first; on failure, no other output is written. The caller owns the
  // returned string.
  if (!*ppName) return E_OUTOFMEMORY;
  *pUpdateRate = settings_.UpdateRate;
  *pActive = settings_.Active;
  *pTimeBias = settings_.TimeBias;
  *pPercentDeadband = settings_.PercentDeadband;
  *pLCID = settings_.LocaleID;
  *phClientGroup = settings_.ClientGroupHandle;
  *phServerGroup = server_handle_;
  return S_OK;
}

HRESULT TOPCGroup::SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                            LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD* pLCID,
                            OPCHANDLE* phClientGroup) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  // Each pointer is optional; a null one leaves its setting unchanged.
  HRESULT result = S_OK;
  if (pRequestedUpdateRate) {
    settings_.UpdateRate = ReviseUpdateRate(*pRequestedUpdateRate);
    // For example, asking for 100 stores 1000 and returns OPC_S_UNSUPPORTEDRATE, while asking for
    // 500 stores 500 and keeps S_OK. The other settings are applied either way.
    if (settings_.UpdateRate != *pRequestedUpdateRate) result = OPC_S_UNSUPPORTEDRATE;
  }
  // Written even when no rate was requested, and then it gives the current rate.
  if (pRevisedUpdateRate) *pRevisedUpdateRate = settings_.UpdateRate;
  if (pActive) settings_.Active = *pActive != 0;
  if (pTimeBias) settings_.TimeBias = *pTimeBias;
  if (pPercentDeadband) settings_.PercentDeadband = *pPercentDeadband;
  if (pLCID) settings_.LocaleID = *pLCID;
  if (phClientGroup) settings_.ClientGroupHandle = *phClientGroup;
  return result;
}

HRESULT TOPCGroup::SetName(LPCWSTR szName) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  const std::string name = Narrow(szName);
  if (name.empty()) return E_INVALIDARG;
  // After DetachServer, names cannot be checked, so renaming fails.
  if (!server_) return E_FAIL;
  if (server_->PrivateNameInUse(name)) return OPC_E_DUPLICATENAME;
  settings_.Name = name;
  return S_OK;
}

HRESULT TOPCGroup::CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  // Only IUnknown or IOPCGroupStateMgt may be asked of the clone.
  if (riid != IID_IUnknown && riid != IID_IOPCGroupStateMgt) return E_NOINTERFACE;
  if (!server_) return E_FAIL;
  std::string name = Narrow(szName);
  // A given name must not already be in use.
  if (!name.empty() && server_->NameInUse(name)) return OPC_E_DUPLICATENAME;
  if (name.empty() && server_->NameInUse(name) && !server_->GenerateName(name)) return E_FAIL;
  TGroupSettings settings = settings_;
  settings.Name = name;
  // The clone always starts inactive, whatever the source's state.
  settings.Active = false;
  // The new group comes back holding the server list's single initial reference.
  TOPCGroup* clone = server_->AddPrivateGroup(settings);
  // Copying the last update time keeps the clone on the source's timed-update schedule.
  clone->last_update_ms_ = last_update_ms_;
  // Each item is copied into a new object with the same server handle, so later changes to one
  // group's items do not reach the other's.
  for (const ItemPtr& item : items_) clone->items_.push_back(std::make_shared<TOPCItem>(*item));
  // The interface asked for, not the group's IUnknown passed off as it.
  return clone->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
}

// Keep-alive is not supported; both calls return E_FAIL.
HRESULT TOPCGroup::SetKeepAlive(DWORD, DWORD*) { return E_FAIL; }
HRESULT TOPCGroup::GetKeepAlive(DWORD*) { return E_FAIL; }

// --- IOPCPublicGroupStateMgt ---

HRESULT TOPCGroup::GetState(BOOL* pPublic) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  // A group is always reported private, in line with MoveToPublic always failing.
  if (!pPublic) return E_POINTER;
  *pPublic = false;
  return S_OK;
}

HRESULT TOPCGroup::MoveToPublic() {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  return E_FAIL;  // public groups are never formed
}

// --- IOPCItemDeadbandMgt ---

HRESULT TOPCGroup::SetItemDeadband(DWORD, OPCHANDLE*, FLOAT*, HRESULT**) { return E_FAIL; }
// Item deadbands are not kept; all three calls return E_FAIL without touching their arguments.
HRESULT TOPCGroup::GetItemDeadband(DWORD, OPCHANDLE*, FLOAT**, HRESULT**) { return E_FAIL; }
HRESULT TOPCGroup::ClearItemDeadband(DWORD, OPCHANDLE*, HRESULT**) { return E_FAIL; }

// --- connection point ---

HRESULT TOPCGroup::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  // The output is cleared even though the call is not implemented.
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT TOPCGroup::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  // The group's only connection point is for IOPCDataCallback.
  if (riid != IID_IOPCDataCallback) return CONNECT_E_NOCONNECTION;
  *ppCP = &callback_point_;
  // callback_point_ shares the group's count, so this reference keeps the whole group alive until
  // the caller releases the point.
  AddRef();
  return S_OK;
}

HRESULT TOPCGroup::TCallbackPoint::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Queries on the point reach only its own interfaces, never the group's.
  if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT TOPCGroup::TCallbackPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = IID_IOPCDataCallback;
  return S_OK;
}

HRESULT TOPCGroup::TCallbackPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = static_cast<IConnectionPointContainer*>(&group_);
  // The container handed out is the group itself, with a reference added for the caller.
  group_.AddRef();
  return S_OK;
}

HRESULT TOPCGroup::TCallbackPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!group_.apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  TComPtr<IOPCDataCallback> sink;
  // A sink without IOPCDataCallback is refused.
  if (FAILED(pUnkSink->QueryInterface(IID_IOPCDataCallback, sink.OutVoid())))
    return CONNECT_E_CANNOTCONNECT;
  // Each Advise gets a new cookie counting up from 1, but only the latest sink is kept.
  group_.data_callback_ = sink;  // replaces an earlier sink
  *pdwCookie = ++group_.next_cookie_;
  return S_OK;
}

// The cookie is ignored; whatever sink is current is dropped.
HRESULT TOPCGroup::TCallbackPoint::Unadvise(DWORD) {
  if (!group_.apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!group_.data_callback_) return CONNECT_E_NOCONNECTION;
  group_.data_callback_.Reset();
  return S_OK;
}

HRESULT TOPCGroup::TCallbackPoint::EnumConnections(IEnumConnections** ppEnum) {
  // Connections cannot be enumerated; the output is cleared.
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

}  // namespace qv::opc
