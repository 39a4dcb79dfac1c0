// Reads, writes, asynchronous requests and the tick of TOPCGroup.
#include <cmath>

#include "serving/com/task_allocator.h"
#include "serving/opc/opc_group.h"

namespace qv::opc {
namespace {

// Days from 0001-01-01 to 1899-12-30, counting the first day as 1.
constexpr double kDateTimeDelta = 693594.0;

// Adds kDateTimeDelta and scales by 86,400,000 ms per day, giving milliseconds from 0001-01-01.
// For example, 0.5 gives 693594.5 × 86400000 = 59,926,564,800,000. Tick only compares these values
// with one another.
int64_t MillisecondsOf(double date_time) {
  return std::llround((date_time + kDateTimeDelta) * 86400000.0);
}

// The arrays of one callback; freed when the callback returned.
struct TCallbackArrays {
  // Every vector gets one entry per item, so the callback receives parallel arrays of length n.
  explicit TCallbackArrays(size_t n) : handles(n), values(n), qualities(n), times(n), errors(n) {}
  std::vector<OPCHANDLE> handles;
  std::vector<TVariant> values;
  std::vector<WORD> qualities;
  std::vector<FILETIME> times;
  std::vector<HRESULT> errors;
  // TVariant holds exactly one VARIANT, so the vector is a VARIANT array.
  VARIANT* Values() { return values.empty() ? nullptr : values[0].get(); }
};
// This guards Values: a vector of TVariant is passed where the callback expects a contiguous
// VARIANT array.
static_assert(sizeof(TVariant) == sizeof(VARIANT));

}  // namespace

// --- IOPCSyncIO ---

HRESULT TOPCGroup::Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                        OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppItemValues || !ppErrors) return E_POINTER;
  *ppItemValues = nullptr;
  *ppErrors = nullptr;
  // The outputs are already cleared, so an E_INVALIDARG here leaves them null.
  if (dwCount == 0 || !phServer) return E_INVALIDARG;
  // Both arrays pass to the caller, who frees them with CoTaskMemFree; for an invalid handle, only
  // the error entry is set.
  auto* states = CoTaskAllocArray<OPCITEMSTATE>(dwCount);
  auto* errors = CoTaskAllocArray<HRESULT>(dwCount);
  if (!states || !errors) {
    CoTaskMemFree(states);
    CoTaskMemFree(errors);
    return E_OUTOFMEMORY;
  }
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    ItemPtr item = FindItem(phServer[i]);
    if (!item) {
      errors[i] = OPC_E_INVALIDHANDLE;
      // An unknown handle makes the call S_FALSE while the other handles are still read.
      result = S_FALSE;
      continue;
    }
    const bool device = dwSource == OPC_DS_DEVICE;
    // The item's stored quality is reset on each read: good for a device read or an active item,
    // out of service for a cache read of an inactive item. QualityFor then derives the reported
    // quality from it and from whether the value converted.
    item->Quality = device || item->Active ? OPC_QUALITY_GOOD : OPC_QUALITY_OUT_OF_SERVICE;
    const bool converted = item->DeliveredValue(&states[i].vDataValue);
    states[i].hClient = item->ClientHandle;
    states[i].ftTimeStamp = DateTimeToUtcFileTime(item->TimeStamp);
    states[i].wQuality = item->QualityFor(converted);
    // A cache read from an inactive group reports out of service even for an active item whose
    // value converted; a device read ignores the group's state.
    if (converted && !device && !settings_.Active) states[i].wQuality = OPC_QUALITY_OUT_OF_SERVICE;
    errors[i] = S_OK;
  }
  *ppItemValues = states;
  *ppErrors = errors;
  return result;
}

HRESULT TOPCGroup::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                         HRESULT** ppErrors) {
  if (!pItemValues && ppErrors) return E_INVALIDARG;
  return ForEachHandle(dwCount, phServer, ppErrors, [&](TOPCItem& item, DWORD i) {
    // Only writable items are written. The cache write's own result is reported per item, and any
    // entry other than S_OK makes the call S_FALSE.
    if (!item.Writable) return OPC_E_BADRIGHTS;
    return WriteItemValue(item.ItemID, item.CacheHandle, pItemValues[i]);
  });
}

// The age and VQT variants of the synchronous calls are not supported and return E_FAIL.
HRESULT TOPCGroup::ReadMaxAge(DWORD, OPCHANDLE*, DWORD*, VARIANT**, WORD**, FILETIME**, HRESULT**) {
  return E_FAIL;
}

HRESULT TOPCGroup::WriteVQT(DWORD, OPCHANDLE*, OPCITEMVQT*, HRESULT**) { return E_FAIL; }

// --- IOPCAsyncIO2 ---

HRESULT TOPCGroup::QueueRequest(TAsyncIO2 request, bool any_known, DWORD* cancel_id) {
  // A cancel ID is issued even when nothing is queued, so the client always gets one back.
  request.CancelID = NextCancelID();
  *cancel_id = request.CancelID;
  // With no known handle, nothing is queued and no callback will follow.
  if (!any_known) return S_FALSE;
  pending_io_.push_back(std::move(request));
  return S_OK;
}

HRESULT TOPCGroup::Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID,
                        DWORD* pdwCancelID, HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pdwCancelID || !ppErrors) return E_POINTER;
  *ppErrors = nullptr;
  // Asynchronous calls need an advised sink, since their results arrive only through it.
  if (!data_callback_) return CONNECT_E_NOCONNECTION;
  TAsyncIO2 request;
  request.Kind = TAsyncIO2::kRead;
  request.TransactionID = dwTransactionID;
  // Only known handles enter the request, each with its current client handle; unknown ones get
  // OPC_E_INVALIDHANDLE in *ppErrors.
  HRESULT hr = ForEachHandle(dwCount, phServer, ppErrors, [&](TOPCItem& item, DWORD) {
    request.ServerHandles.push_back(item.ServerHandle);
    request.ClientHandles.push_back(item.ClientHandle);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // Read before the request moves: arguments have no order of evaluation.
  const bool any_known = !request.ServerHandles.empty();
  return QueueRequest(std::move(request), any_known, pdwCancelID);
}

HRESULT TOPCGroup::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                         DWORD dwTransactionID, DWORD* pdwCancelID, HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pdwCancelID || !ppErrors) return E_POINTER;
  *ppErrors = nullptr;
  if (!data_callback_) return CONNECT_E_NOCONNECTION;
  // Values are required here; the handle checks are left to ForEachHandle.
  if (!pItemValues) return E_INVALIDARG;
  TAsyncIO2 request;
  request.Kind = TAsyncIO2::kWrite;
  request.TransactionID = dwTransactionID;
  HRESULT hr = ForEachHandle(dwCount, phServer, ppErrors, [&](TOPCItem& item, DWORD i) {
    request.ServerHandles.push_back(item.ServerHandle);
    request.ClientHandles.push_back(item.ClientHandle);
    request.Values.emplace_back();
    // The value is copied into the request, so the client's array need not outlive this call.
    return VariantCopy(request.Values.back().get(), &pItemValues[i]) == E_OUTOFMEMORY
               ? E_OUTOFMEMORY
               : S_OK;
  });
  if (FAILED(hr)) return hr;
  // Read before the request moves: arguments have no order of evaluation.
  const bool any_known = !request.ServerHandles.empty();
  return QueueRequest(std::move(request), any_known, pdwCancelID);
}

HRESULT TOPCGroup::Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pdwCancelID) return E_POINTER;
  if (!data_callback_) return CONNECT_E_NOCONNECTION;
  bool any_active = false;
  for (const ItemPtr& item : items_) any_active = any_active || item->Active;
  // A refresh needs an active group with at least one active item; otherwise it fails and nothing
  // is queued.
  if (!settings_.Active || !any_active) return E_FAIL;
  TAsyncIO2 request;
  request.Kind = TAsyncIO2::kRefresh;
  request.Source = dwSource;
  request.TransactionID = dwTransactionID;
  // A refresh carries no handles, because its items are chosen when it runs.
  return QueueRequest(std::move(request), true, pdwCancelID);
}

HRESULT TOPCGroup::Cancel2(DWORD dwCancelID) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  // Only requests still waiting in pending_io_ are found. Once Tick has taken a request, Cancel2
  // fails for it, and a second Cancel2 for the same ID also fails.
  for (TAsyncIO2& request : pending_io_) {
    if (request.CancelID == dwCancelID && !request.Cancelled) {
      // The request stays queued, and Execute skips it.
      request.Cancelled = true;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT TOPCGroup::SetEnable(BOOL bEnable) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!data_callback_) return CONNECT_E_NOCONNECTION;
  // This flag gates only Tick's timed updates; completions of queued requests are still sent.
  callbacks_enabled_ = bEnable != 0;
  return S_OK;
}

HRESULT TOPCGroup::GetEnable(BOOL* pbEnable) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pbEnable) return E_POINTER;
  if (!data_callback_) return CONNECT_E_NOCONNECTION;
  *pbEnable = callbacks_enabled_;
  return S_OK;
}

// The asynchronous age and VQT requests are not supported either.
HRESULT TOPCGroup::ReadMaxAge(DWORD, OPCHANDLE*, DWORD*, DWORD, DWORD*, HRESULT**) {
  return E_FAIL;
}
HRESULT TOPCGroup::WriteVQT(DWORD, OPCHANDLE*, OPCITEMVQT*, DWORD, DWORD*, HRESULT**) {
  return E_FAIL;
}
HRESULT TOPCGroup::RefreshMaxAge(DWORD, DWORD, DWORD*) { return E_FAIL; }

// --- the tick ---

std::vector<TOPCGroup::ItemPtr> TOPCGroup::ItemsOf(const std::vector<OPCHANDLE>& handles) const {
  // Handles whose items were removed are dropped; the rest keep their order.
  std::vector<ItemPtr> found;
  for (OPCHANDLE handle : handles) {
    if (ItemPtr item = FindItem(handle)) found.push_back(std::move(item));
  }
  return found;
}

void TOPCGroup::SendValues(bool data_change, DWORD transaction_id,
                           const std::vector<ItemPtr>& items, IOPCDataCallback* callback,
                           const FILETIME* tick_time) {
  TCallbackArrays a(items.size());
  // Becomes S_FALSE when any item's quality is not good.
  HRESULT master_quality = S_OK;
  for (size_t i = 0; i < items.size(); ++i) {
    const TOPCItem& item = *items[i];
    const bool converted = item.DeliveredValue(a.values[i].get());
    a.handles[i] = item.ClientHandle;
    a.qualities[i] = item.QualityFor(converted);
    // A refresh stamps every item with the tick's time; reads and timed updates use each item's
    // own timestamp.
    a.times[i] = tick_time ? *tick_time : DateTimeToUtcFileTime(item.TimeStamp);
    a.errors[i] = S_OK;
    if (a.qualities[i] != OPC_QUALITY_GOOD) master_quality = S_FALSE;
  }
  // For zero items, n is 0 and Values() is null.
  const DWORD n = static_cast<DWORD>(items.size());
  const OPCHANDLE group = settings_.ClientGroupHandle;
  if (data_change) {
    // The arrays are freed when this call returns, so the sink must copy anything it keeps.
    callback->OnDataChange(transaction_id, group, master_quality, S_OK, n, a.handles.data(),
                           a.Values(), a.qualities.data(), a.times.data(), a.errors.data());
  } else {
    callback->OnReadComplete(transaction_id, group, master_quality, S_OK, n, a.handles.data(),
                             a.Values(), a.qualities.data(), a.times.data(), a.errors.data());
  }
}

void TOPCGroup::ExecuteRead(const TAsyncIO2& request, IOPCDataCallback* callback) {
  // Items removed since the request are left out.
  SendValues(false, request.TransactionID, ItemsOf(request.ServerHandles), callback, nullptr);
}

void TOPCGroup::ExecuteWrite(const TAsyncIO2& request, IOPCDataCallback* callback) {
  const size_t n = request.ServerHandles.size();
  // Starting from the request's client handles means an item removed since the request is still
  // reported under the handle it had when queued; a found item is reported under its current one.
  std::vector<OPCHANDLE> handles(request.ClientHandles);
  std::vector<HRESULT> errors(n);
  HRESULT master = S_OK;
  for (size_t i = 0; i < n; ++i) {
    ItemPtr item = FindItem(request.ServerHandles[i]);
    if (!item) {
      errors[i] = OPC_E_INVALIDHANDLE;  // removed since the request
    } else if (!item->Writable) {
      errors[i] = OPC_E_BADRIGHTS;
    } else {
      handles[i] = item->ClientHandle;
      // Values[i] matches ServerHandles[i] because Write filled both in the same step.
      errors[i] = WriteItemValue(item->ItemID, item->CacheHandle, *request.Values[i]);
    }
    // Any failed item makes the master result S_FALSE.
    if (errors[i] != S_OK) master = S_FALSE;
  }
  callback->OnWriteComplete(request.TransactionID, settings_.ClientGroupHandle, master,
                            static_cast<DWORD>(n), handles.data(), errors.data());
}

void TOPCGroup::ExecuteRefresh(const TAsyncIO2& request, IOPCDataCallback* callback, double now) {
  std::vector<ItemPtr> active;
  for (const ItemPtr& item : items_) {
    if (!item->Active) continue;
    // For a device refresh with a nonzero transaction ID, CheckChanged runs first. Its result is
    // ignored, since every active item is sent whether it changed or not.
    if (request.TransactionID != 0 && request.Source == OPC_DS_DEVICE) item->CheckChanged();
    active.push_back(item);
  }
  const FILETIME tick_time = DateTimeToUtcFileTime(now);
  // A refresh answers through OnDataChange, carrying its transaction ID.
  SendValues(true, request.TransactionID, active, callback, &tick_time);
}

void TOPCGroup::Execute(const TAsyncIO2& request, IOPCDataCallback* callback, double now) {
  // A request marked by Cancel2 is dropped without any callback.
  if (request.Cancelled) return;
  switch (request.Kind) {
    case TAsyncIO2::kRead:
      ExecuteRead(request, callback);
      break;
    case TAsyncIO2::kWrite:
      ExecuteWrite(request, callback);
      break;
    case TAsyncIO2::kRefresh:
      ExecuteRefresh(request, callback, now);
      break;
    default:
      break;
  }
}

void TOPCGroup::Tick(double now) {
  // Held until the end: a callback may release the client's last reference
  // or remove items; nothing below keeps an iterator across a callback.
  TComPtr<IOPCItemMgt> keep(this);
  AddRef();
  // With no items, queued requests are dropped unanswered and no timed update runs.
  if (items_.empty()) {
    pending_io_.clear();
    return;
  }
  std::vector<TAsyncIO2> pending;
  // Swapping first sends requests queued from inside a callback to pending_io_ for the next tick,
  // and keeps this loop's vector unchanged.
  pending.swap(pending_io_);
  for (const TAsyncIO2& request : pending) {
    // The sink is read afresh for each request, because a callback may Unadvise or Advise another
    // sink. A request met with no sink is dropped.
    TComPtr<IOPCDataCallback> callback = data_callback_;  // the sink lives through its call
    if (callback) Execute(request, callback.Get(), now);
    if (!listed_) return;  // removed from within the callback: no further callbacks
  }
  const int64_t now_ms = MillisecondsOf(now);
  // With UpdateRate 1000 and the last update at 5000 ms, a tick at 5800 ms returns here and one at
  // 6000 ms goes on. The first timed check always passes, since last_update_ms_ starts at 0.
  if (now_ms < last_update_ms_ + static_cast<int64_t>(settings_.UpdateRate)) return;
  // The time is recorded even when nothing changed or callbacks are off, so the next update waits
  // a full period.
  last_update_ms_ = now_ms;
  // CheckChanged only reads the cache (no client call), so items_ stays as
  // it is while it is walked.
  std::vector<ItemPtr> changed;
  for (const ItemPtr& item : items_) {
    if (item->Active && item->CheckChanged()) changed.push_back(item);
  }
  TComPtr<IOPCDataCallback> callback = data_callback_;
  // A timed update goes out only when the group is still listed and active, a sink is advised,
  // callbacks are enabled and some active item changed. It carries transaction ID 0.
  if (listed_ && settings_.Active && callback && callbacks_enabled_ && !changed.empty())
    SendValues(true, 0, changed, callback.Get(), nullptr);
}

}  // namespace qv::opc
