// One item of a group, and an asynchronous request waiting for the tick.
#ifndef QV_SERVING_OPC_OPC_ITEM_H_
#define QV_SERVING_OPC_OPC_ITEM_H_

#include <string>
#include <vector>

#include "serving/opc/opc_interfaces.h"

namespace qv::opc {

class TOPCItem {
 public:
  // A new active or inactive item; its value is empty until the first poll.
  TOPCItem(std::string item_id, OPCHANDLE server_handle, OPCHANDLE client_handle,
           DWORD cache_handle, VARTYPE requested_type, bool active);

  // Polls the cache into Value and TimeStamp; true when the value or the
  // time stamp differs from the previous check. A failed read is no change.
  bool CheckChanged();
  // Value in RequestedType into `out` (cleared first); false when the
  // conversion failed (then `out` holds the failure value).
  bool DeliveredValue(VARIANT* out) const;
  // Quality to report with a delivered value: BAD when it did not convert.
  WORD QualityFor(bool converted) const { return converted ? Quality : OPC_QUALITY_BAD; }

  std::string ItemID;
  bool Active;
  bool Writable = true;
  WORD Quality = OPC_QUALITY_GOOD;
  TVariant Value;
  double TimeStamp;  // local date-time of the cache value
  TVariant LastSentValue;
  double LastSentTimeStamp = 0;
  OPCHANDLE ServerHandle;
  OPCHANDLE ClientHandle;
  DWORD CacheHandle;
  VARTYPE RequestedType;
  VARTYPE CanonicalType = VT_VARIANT;
};

// True for a type a client may request: VT_EMPTY through VT_I8, no arrays.
inline bool AcceptableType(VARTYPE type) { return type <= VT_I8; }

// Writes `text` to the cache entry of `cache_handle` and signals the change:
// S_OK, or OPC_E_UNKNOWNITEMID when the cache or the entry is gone (the
// cache freed, the entry purged from a cache that creates none).
HRESULT WriteCacheText(DWORD cache_handle, const std::string& text);
// Writes a value to the item's cache entry (WriteCacheText) when the ID
// names the DATA cache; an item of another cache takes no writes
// (OPC_E_BADRIGHTS). OPC_E_BADTYPE when the value has no text form. Nothing
// is written on an error.
HRESULT WriteItemValue(const std::string& item_id, DWORD cache_handle, const VARIANT& value);

struct TAsyncIO2 {
  enum : DWORD { kRead = 1, kWrite = 2, kRefresh = 3, kDataChange = 4 };
  DWORD Kind = kRead;
  DWORD Source = OPC_DS_DEVICE;
  bool Cancelled = false;
  DWORD TransactionID = 0;
  DWORD CancelID = 0;
  // Server handles of the items, with their client handles when the request
  // was made: an item removed meanwhile is reported or left out, never
  // mistaken for another.
  std::vector<OPCHANDLE> ServerHandles;
  std::vector<OPCHANDLE> ClientHandles;
  std::vector<TVariant> Values;  // write requests only
};

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_OPC_ITEM_H_
