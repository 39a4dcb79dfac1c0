/*
 * Holds one subscribed item's polled cache text as a variant with its time stamp, and writes
 * client values back into the cache. CheckChanged reads the entry named by CacheHandle into Value
 * and TimeStamp, compares them with the LastSent pair, and advances that pair on any difference.
 * It runs before DeliveredValue hands Value out converted to RequestedType. WriteItemValue refuses
 * IDs whose cache part is not DATA before WriteCacheText stores the text.
 */
#include "serving/opc/opc_item.h"

#include "serving/cache_list.h"
#include "serving/com/convert_variant.h"
#include "serving/com/file_time.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv::opc {

// A requested type of VT_EMPTY becomes VT_VARIANT.
TOPCItem::TOPCItem(std::string item_id, OPCHANDLE server_handle, OPCHANDLE client_handle,
                   DWORD cache_handle, VARTYPE requested_type, bool active)
    : ItemID(std::move(item_id)),
      Active(active),
      TimeStamp(com::LocalDateTimeNow()),
      ServerHandle(server_handle),
      ClientHandle(client_handle),
      CacheHandle(cache_handle),
      RequestedType(requested_type == VT_EMPTY ? VARTYPE{VT_VARIANT} : requested_type) {
  // The first CheckChanged compares the polled value against this null.
  LastSentValue->vt = VT_NULL;
}

bool TOPCItem::CheckChanged() {
  std::string text;
  double stamp = TimeStamp;
  const bool read = OpcReadItem(CacheHandle, text, stamp) == 1;
  // The common case, an unchanged text, keeps the stored string.
  bool stored = Value->vt == VT_BSTR && SysStringLen(Value->bstrVal) == text.size() &&
                Narrow(Value->bstrVal, text.size()) == text;
  if (!stored) {
    VariantClear(Value.get());
    stored = SetVariantText(Value.get(), text);
  }
  if (read) TimeStamp = stamp;
  const bool same = VariantEqual(*Value, *LastSentValue) && TimeStamp == LastSentTimeStamp;
  if (same) return false;  // LastSentValue already holds Value: no copy
  LastSentValue = Value;
  LastSentTimeStamp = TimeStamp;
  // A differing value is recorded as sent even after a failed read or store, and returning false
  // then keeps it from being delivered.
  return read && stored;
}

bool TOPCItem::DeliveredValue(VARIANT* out) const {
  if (RequestedType == CanonicalType) return SUCCEEDED(VariantCopy(out, Value.get()));
  return SUCCEEDED(ConvertVariant(*Value, RequestedType, out));
}

HRESULT WriteCacheText(DWORD cache_handle, const std::string& text) {
  return OpcWriteItem(cache_handle, text) == 1 ? S_OK : OPC_E_UNKNOWNITEMID;
}

HRESULT WriteItemValue(const std::string& item_id, DWORD cache_handle, const VARIANT& value) {
  std::string cache_name, item_name;
  ScanText(item_id, "%s.%s", cache_name, item_name);
  if (!SameText(cache_name, "DATA")) return OPC_E_BADRIGHTS;
  std::string text;
  if (!VariantToText(value, text)) return OPC_E_BADTYPE;
  return WriteCacheText(cache_handle, text);
}

}  // namespace qv::opc
