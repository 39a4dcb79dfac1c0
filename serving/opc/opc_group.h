// TOPCGroup: a client's group of items on one server. It lives while the
// client holds references; the server's list holds one more until
// RemoveGroup. Every call is made on the apartment's thread; the server's
// tick polls the cache at the group's update rate, runs the waiting
// asynchronous requests and calls the client's IOPCDataCallback.
#ifndef QV_SERVING_OPC_OPC_GROUP_H_
#define QV_SERVING_OPC_OPC_GROUP_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "serving/com/task_allocator.h"
#include "serving/opc/da3_identifiers.h"
#include "serving/opc/opc_item.h"
#include "serving/opc/server_list.h"

namespace qv::opc {

class TDA3;

// The settings a group is created with (AddGroup, CloneGroup).
struct TGroupSettings {
  std::string Name;
  bool Active = true;
  DWORD UpdateRate = 1000;  // already revised
  OPCHANDLE ClientGroupHandle = 0;
  LONG TimeBias = 0;
  FLOAT PercentDeadband = 0;
  LCID LocaleID = LOCALE_SYSTEM_DEFAULT;
};

// A requested update rate as the server runs it: 199 ms and more stay,
// anything faster (0 included) becomes 1000 ms.
DWORD ReviseUpdateRate(DWORD requested);

class TOPCGroup final : public IOPCItemMgt,
                        public IOPCGroupStateMgt2,
                        public IOPCPublicGroupStateMgt,
                        public IOPCSyncIO2,
                        public IOPCAsyncIO3,
                        public IOPCItemDeadbandMgt,
                        public IConnectionPointContainer,
                        public IOPCGroup {
 public:
  // A new group with one reference (the server list's).
  TOPCGroup(TDA3* server, const TGroupSettings& settings);

  IUnknown* Identity() { return static_cast<IOPCItemMgt*>(this); }
  const std::string& Name() const { return settings_.Name; }
  OPCHANDLE ServerGroupHandle() const { return server_handle_; }
  ULONG RefCount() const { return refs_; }
  // The server is going away; calls that need it fail from now on.
  void DetachServer() {
    server_ = nullptr;
    listed_ = false;
  }
  // Taken out of the server's list: the tick under way sends nothing more.
  void Unlist() { listed_ = false; }
  // The group tick: waiting requests, then a timed update when the update
  // rate has elapsed. `now` is the local date-time.
  void Tick(double now);

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  // IOPCItemMgt
  HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                   HRESULT** ppErrors) override;
  HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                        OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) override;
  HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) override;
  HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                         HRESULT** ppErrors) override;
  HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                           HRESULT** ppErrors) override;
  HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                       HRESULT** ppErrors) override;
  HRESULT CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) override;

  // IOPCGroupStateMgt, IOPCGroupStateMgt2
  HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                   FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                   OPCHANDLE* phServerGroup) override;
  HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                   LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD* pLCID,
                   OPCHANDLE* phClientGroup) override;
  HRESULT SetName(LPCWSTR szName) override;
  HRESULT CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;
  HRESULT SetKeepAlive(DWORD dwKeepAliveTime, DWORD* pdwRevisedKeepAliveTime) override;
  HRESULT GetKeepAlive(DWORD* pdwKeepAliveTime) override;

  // IOPCPublicGroupStateMgt
  HRESULT GetState(BOOL* pPublic) override;
  HRESULT MoveToPublic() override;

  // IOPCSyncIO, IOPCSyncIO2
  HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
               OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) override;
  HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                HRESULT** ppErrors) override;
  HRESULT ReadMaxAge(DWORD dwCount, OPCHANDLE* phServer, DWORD* pdwMaxAge, VARIANT** ppvValues,
                     WORD** ppwQualities, FILETIME** ppftTimeStamps, HRESULT** ppErrors) override;
  HRESULT WriteVQT(DWORD dwCount, OPCHANDLE* phServer, OPCITEMVQT* pItemVQT,
                   HRESULT** ppErrors) override;

  // IOPCAsyncIO2, IOPCAsyncIO3
  HRESULT Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID, DWORD* pdwCancelID,
               HRESULT** ppErrors) override;
  HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, DWORD dwTransactionID,
                DWORD* pdwCancelID, HRESULT** ppErrors) override;
  HRESULT Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) override;
  HRESULT Cancel2(DWORD dwCancelID) override;
  HRESULT SetEnable(BOOL bEnable) override;
  HRESULT GetEnable(BOOL* pbEnable) override;
  HRESULT ReadMaxAge(DWORD dwCount, OPCHANDLE* phServer, DWORD* pdwMaxAge, DWORD dwTransactionID,
                     DWORD* pdwCancelID, HRESULT** ppErrors) override;
  HRESULT WriteVQT(DWORD dwCount, OPCHANDLE* phServer, OPCITEMVQT* pItemVQT, DWORD dwTransactionID,
                   DWORD* pdwCancelID, HRESULT** ppErrors) override;
  HRESULT RefreshMaxAge(DWORD dwMaxAge, DWORD dwTransactionID, DWORD* pdwCancelID) override;

  // IOPCItemDeadbandMgt
  HRESULT SetItemDeadband(DWORD dwCount, OPCHANDLE* phServer, FLOAT* pPercentDeadband,
                          HRESULT** ppErrors) override;
  HRESULT GetItemDeadband(DWORD dwCount, OPCHANDLE* phServer, FLOAT** ppPercentDeadband,
                          HRESULT** ppErrors) override;
  HRESULT ClearItemDeadband(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) override;

  // IConnectionPointContainer: one point, for IOPCDataCallback.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 private:
  // The data callback's connection point; shares the group's lifetime.
  class TCallbackPoint : public IConnectionPoint {
   public:
    explicit TCallbackPoint(TOPCGroup& group) : group_(group) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return group_.AddRef(); }
    ULONG Release() override { return group_.Release(); }
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

   private:
    TOPCGroup& group_;
  };

  using ItemPtr = std::shared_ptr<TOPCItem>;

  ~TOPCGroup();
  ItemPtr FindItem(OPCHANDLE server_handle) const;
  // Runs `apply` for each handle; unknown handles get OPC_E_INVALIDHANDLE.
  // S_FALSE when any entry failed (with `only_unknown`, only unknown handles
  // count).
  template <class Apply>
  HRESULT ForEachHandle(DWORD count, OPCHANDLE* handles, HRESULT** errors, Apply apply,
                        bool only_unknown = false);
  HRESULT AddOrValidate(DWORD count, OPCITEMDEF* defs, bool add, OPCITEMRESULT** results,
                        HRESULT** errors);
  HRESULT QueueRequest(TAsyncIO2 request, bool any_known, DWORD* cancel_id);
  void Execute(const TAsyncIO2& request, IOPCDataCallback* callback, double now);
  void ExecuteRead(const TAsyncIO2& request, IOPCDataCallback* callback);
  void ExecuteWrite(const TAsyncIO2& request, IOPCDataCallback* callback);
  void ExecuteRefresh(const TAsyncIO2& request, IOPCDataCallback* callback, double now);
  // Sends the items' delivered values to OnDataChange or OnReadComplete.
  void SendValues(bool data_change, DWORD transaction_id, const std::vector<ItemPtr>& items,
                  IOPCDataCallback* callback, const FILETIME* tick_time);
  std::vector<ItemPtr> ItemsOf(const std::vector<OPCHANDLE>& handles) const;

  TApartment apartment_;
  std::atomic<ULONG> refs_{1};
  TDA3* server_;  // null once the server is gone
  bool listed_ = true;
  TGroupSettings settings_;
  OPCHANDLE server_handle_;
  std::vector<ItemPtr> items_;
  std::vector<TAsyncIO2> pending_io_;
  bool callbacks_enabled_ = true;
  TComPtr<IOPCDataCallback> data_callback_;
  DWORD next_cookie_ = 0;
  int64_t last_update_ms_ = 0;
  TCallbackPoint callback_point_{*this};

  friend class TDA3;  // CloneGroup's copy of items and LastUpdateMs
};

template <class Apply>
inline HRESULT TOPCGroup::ForEachHandle(DWORD count, OPCHANDLE* handles, HRESULT** errors,
                                        Apply apply, bool only_unknown) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!errors) return E_POINTER;
  *errors = nullptr;
  if (count == 0 || !handles) return E_INVALIDARG;
  HRESULT* out = CoTaskAllocArray<HRESULT>(count);
  if (!out) return E_OUTOFMEMORY;
  HRESULT result = S_OK;
  for (DWORD i = 0; i < count; ++i) {
    ItemPtr item = FindItem(handles[i]);
    out[i] = item ? apply(*item, i) : OPC_E_INVALIDHANDLE;
    if (!item || (!only_unknown && out[i] != S_OK)) result = S_FALSE;
  }
  *errors = out;
  return result;
}

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_OPC_GROUP_H_
