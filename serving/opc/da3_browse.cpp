// The address space side of TDA3: browsing, item properties and direct
// item reads and writes.
#include "serving/cache_list.h"
#include "serving/com/convert_variant.h"
#include "serving/com/task_allocator.h"
#include "serving/opc/da3.h"
#include "serving/opc/enumerators.h"
#include "serving/opc/opc_item.h"

namespace qv::opc {
namespace {

// These are the property IDs this server numbers itself: 0 for "Value" and 1 for "Name". Any other
// ID a client passes is treated as unknown by the functions below.
constexpr DWORD kValueProperty = 0;
constexpr DWORD kNameProperty = 1;

// True when the full ID names an existing item (nothing is created).
bool ItemExists(const std::string& id) { return !id.empty() && OpcItemHandle(id) != 0; }

// The item's cache value as a text variant; false when it cannot be read.
bool ReadValue(const std::string& id, VARIANT* out, double* time_stamp = nullptr) {
  std::string text;
  double stamp = 0;
  // OpcReadItem signals success with 1. The stamp is written only then, and the text becomes the
  // variant.
  if (OpcReadItem(OpcItemHandle(id), text, stamp) != 1) return false;
  if (time_stamp) *time_stamp = stamp;
  return SetVariantText(out, text);
}

// Each record's two strings are freed and its variant cleared before the array itself is freed; a
// null array is ignored.
void FreePropertyRecords(OPCITEMPROPERTY* records, DWORD count) {
  if (!records) return;
  for (DWORD i = 0; i < count; ++i) {
    CoTaskMemFree(records[i].szItemID);
    CoTaskMemFree(records[i].szDescription);
    VariantClear(&records[i].vValue);
  }
  CoTaskMemFree(records);
}

// Element strings and their nested property arrays are freed element by element, so Browse hands a
// partly filled array here whole.
void FreeBrowseElements(OPCBROWSEELEMENT* elements, DWORD count) {
  if (!elements) return;
  for (DWORD i = 0; i < count; ++i) {
    CoTaskMemFree(elements[i].szName);
    CoTaskMemFree(elements[i].szItemID);
    FreePropertyRecords(elements[i].ItemProperties.pItemProperties,
                        elements[i].ItemProperties.dwNumProperties);
  }
  CoTaskMemFree(elements);
}

// One property record: "Value" (VT_VARIANT) or "Name" (VT_BSTR) of an item;
// other IDs get OPC_E_INVALIDITEMID. False when out of memory.
bool FillProperty(const std::string& item_id, DWORD id, bool with_value, OPCITEMPROPERTY& p) {
  p.dwPropertyID = id;
  // An unknown ID still yields a record, marked OPC_E_INVALIDITEMID, and counts as success; only a
  // failed string allocation returns false.
  if (id != kValueProperty && id != kNameProperty) {
    p.hrErrorID = OPC_E_INVALIDITEMID;
    return true;
  }
  p.vtDataType = id == kValueProperty ? VT_VARIANT : VT_BSTR;
  p.szItemID = TaskWideString(item_id);
  p.szDescription = TaskWideString(id == kValueProperty ? "Value" : "Name");
  if (!p.szItemID || !p.szDescription) return false;
  p.hrErrorID = S_OK;
  if (!with_value) return true;
  // The Name property's value is the item ID itself.
  if (id == kNameProperty) return SetVariantText(&p.vValue, item_id);
  // A failed read marks the record OPC_E_UNKNOWNITEMID but returns true, so one unreadable value
  // does not abort the whole result.
  if (!ReadValue(item_id, &p.vValue)) p.hrErrorID = OPC_E_UNKNOWNITEMID;
  return true;
}

}  // namespace

// --- IOPCBrowseServerAddressSpace ---

HRESULT TDA3::QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pNameSpaceType) return E_POINTER;
  *pNameSpaceType = OPC_NS_HIERARCHIAL;
  return S_OK;
}

HRESULT TDA3::ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  const std::string target = Narrow(szString);
  // The position is either empty, which is the root, or one cache name. At the root, DOWN "C1"
  // sets "C1"; a second DOWN fails with E_INVALIDARG because items have no children; UP returns to
  // the root, and UP at the root is E_FAIL.
  switch (dwBrowseDirection) {
    case OPC_BROWSE_UP:
      if (browse_position_.empty()) return E_FAIL;
      browse_position_.clear();
      return S_OK;
    case OPC_BROWSE_DOWN:
      if (!browse_position_.empty() || !OpcCacheExists(target)) return E_INVALIDARG;
      browse_position_ = target;
      return S_OK;
    case OPC_BROWSE_TO:
      // TO with a null string goes to the root; any other string must name an existing cache.
      if (!szString) {
        browse_position_.clear();
        return S_OK;
      }
      if (!OpcCacheExists(target)) return E_INVALIDARG;
      browse_position_ = target;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

HRESULT TDA3::BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR, VARTYPE, DWORD,
                               LPENUMSTRING* ppIEnumString) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppIEnumString) return E_POINTER;
  *ppIEnumString = nullptr;
  std::vector<std::string> names;
  // Filter criteria, data type and access rights are ignored. BRANCH lists caches only at the root
  // and LEAF lists items only inside a cache, so the other case yields an empty enumerator. FLAT
  // also moves the position back to the root.
  switch (dwBrowseFilterType) {
    case OPC_BRANCH:
      if (browse_position_.empty()) OpcCacheNames(names);
      break;
    case OPC_LEAF:
      if (!browse_position_.empty()) OpcItemNames(names, browse_position_);
      break;
    case OPC_FLAT:
      browse_position_.clear();
      OpcBrowseItemIDs(names);
      break;
    default:
      return E_INVALIDARG;
  }
  *ppIEnumString = TOPCStringsEnumerator::Create(std::move(names));
  return S_OK;
}

HRESULT TDA3::GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!szItemID) return E_POINTER;
  *szItemID = nullptr;
  std::string id = Narrow(szItemDataID);
  if (!id.empty()) {
    // A relative name is joined to the position: at "C1", "X" becomes "C1.X". An empty name skips
    // the lookup and returns an empty ID.
    if (!browse_position_.empty()) id = browse_position_ + "." + id;
    const DWORD handle = OpcItemHandle(id);
    // Handle 0 means no item has this ID.
    if (handle == 0) return OPC_E_UNKNOWNITEMID;
    id = OpcItemIDOfHandle(handle);  // in the letter case it was first registered in
  }
  *szItemID = TaskWideString(id);
  return *szItemID ? S_OK : E_OUTOFMEMORY;
}

HRESULT TDA3::BrowseAccessPaths(LPCWSTR, LPENUMSTRING* ppIEnumString) {
  if (ppIEnumString) *ppIEnumString = nullptr;
  return E_NOTIMPL;
}

// --- IOPCItemProperties ---

HRESULT TDA3::QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                       LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pdwCount || !ppPropertyIDs || !ppDescriptions || !ppvtDataTypes) return E_POINTER;
  *pdwCount = 0;
  *ppPropertyIDs = nullptr;
  *ppDescriptions = nullptr;
  *ppvtDataTypes = nullptr;
  // Existence is checked before anything is allocated, and every existing item offers the same two
  // properties.
  if (!ItemExists(Narrow(szItemID))) return OPC_E_INVALIDITEMID;
  auto* ids = CoTaskAllocArray<DWORD>(2);
  auto* descriptions = CoTaskAllocArray<LPWSTR>(2);
  auto* types = CoTaskAllocArray<VARTYPE>(2);
  // The description slots are filled only when their array exists, so the check below can read
  // them.
  if (descriptions) {
    descriptions[0] = TaskWideString("Value");
    descriptions[1] = TaskWideString("Name");
  }
  // Any failed allocation frees all three arrays and both strings, and the client gets count 0
  // with null arrays.
  if (!ids || !descriptions || !types || !descriptions[0] || !descriptions[1]) {
    if (descriptions) {
      CoTaskMemFree(descriptions[0]);
      CoTaskMemFree(descriptions[1]);
    }
    CoTaskMemFree(ids);
    CoTaskMemFree(descriptions);
    CoTaskMemFree(types);
    return E_OUTOFMEMORY;
  }
  ids[0] = kValueProperty;
  ids[1] = kNameProperty;
  types[0] = VT_VARIANT;
  types[1] = VT_BSTR;
  *pdwCount = 2;
  *ppPropertyIDs = ids;
  *ppDescriptions = descriptions;
  *ppvtDataTypes = types;
  return S_OK;
}

HRESULT TDA3::GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                                VARIANT** ppvData, HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppvData || !ppErrors) return E_POINTER;
  *ppvData = nullptr;
  *ppErrors = nullptr;
  const std::string id = Narrow(szItemID);
  // The item check comes before the argument check, so an unknown item with no property IDs still
  // gives OPC_E_INVALIDITEMID.
  if (!ItemExists(id)) return OPC_E_INVALIDITEMID;
  if (dwCount == 0 || !pdwPropertyIDs) return E_INVALIDARG;
  auto* values = CoTaskAllocArray<VARIANT>(dwCount);
  auto* errors = CoTaskAllocArray<HRESULT>(dwCount);
  if (!values || !errors) {
    CoTaskMemFree(values);
    CoTaskMemFree(errors);
    return E_OUTOFMEMORY;
  }
  HRESULT result = S_OK;
  // IDs {0, 7} give a value and OPC_E_INVALID_PID, with result S_FALSE. A Value whose read fails
  // also reports OPC_E_INVALID_PID.
  for (DWORD i = 0; i < dwCount; ++i) {
    bool ok = false;
    if (pdwPropertyIDs[i] == kValueProperty) ok = ReadValue(id, &values[i]);
    if (pdwPropertyIDs[i] == kNameProperty) ok = SetVariantText(&values[i], id);
    errors[i] = ok ? S_OK : OPC_E_INVALID_PID;
    if (!ok) result = S_FALSE;
  }
  *ppvData = values;
  *ppErrors = errors;
  return result;
}

HRESULT TDA3::LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                            LPWSTR** ppszNewItemIDs, HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppszNewItemIDs || !ppErrors) return E_POINTER;
  *ppszNewItemIDs = nullptr;
  *ppErrors = nullptr;
  const std::string id = Narrow(szItemID);
  if (!ItemExists(id)) return OPC_E_INVALIDITEMID;
  if (dwCount == 0 || !pdwPropertyIDs) return E_INVALIDARG;
  auto* ids = CoTaskAllocArray<LPWSTR>(dwCount);
  auto* errors = CoTaskAllocArray<HRESULT>(dwCount);
  bool ok = ids && errors;
  // Every entry gets the item's own ID; only the Value property reports S_OK, and every other ID
  // reports OPC_E_UNKNOWNITEMID. The loop stops at the first string that cannot be allocated.
  for (DWORD i = 0; ok && i < dwCount; ++i) {
    ids[i] = TaskWideString(id);
    ok = ids[i] != nullptr;
    errors[i] = pdwPropertyIDs[i] == kValueProperty ? S_OK : OPC_E_UNKNOWNITEMID;
  }
  if (!ok) {
    for (DWORD i = 0; ids && i < dwCount; ++i) CoTaskMemFree(ids[i]);
    CoTaskMemFree(ids);
    CoTaskMemFree(errors);
    return E_OUTOFMEMORY;
  }
  *ppszNewItemIDs = ids;
  *ppErrors = errors;
  return S_OK;
}

// --- IOPCBrowse ---

HRESULT TDA3::FillProperties(const std::string& item_id, bool with_values, DWORD count,
                             const DWORD* ids, OPCITEMPROPERTIES& out) {
  static const DWORD kBoth[] = {kValueProperty, kNameProperty};
  // A count of 0 means both properties, in the order Value, Name.
  if (count == 0) {
    count = 2;
    ids = kBoth;
  }
  out.pItemProperties = CoTaskAllocArray<OPCITEMPROPERTY>(count);
  if (!out.pItemProperties) return E_OUTOFMEMORY;
  // The count is set before filling, so a caller that frees after a failure midway covers all of
  // the records.
  out.dwNumProperties = count;
  for (DWORD i = 0; i < count; ++i) {
    if (!FillProperty(item_id, ids[i], with_values, out.pItemProperties[i])) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT TDA3::GetProperties(DWORD dwItemCount, LPWSTR* pszItemIDs, BOOL bReturnPropertyValues,
                            DWORD dwPropertyCount, DWORD* pdwPropertyIDs,
                            OPCITEMPROPERTIES** ppItemProperties) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppItemProperties) return E_POINTER;
  *ppItemProperties = nullptr;
  // An empty property list is allowed, because count 0 means both properties; a nonzero count
  // needs the ID array.
  if (dwItemCount == 0 || !pszItemIDs || (dwPropertyCount > 0 && !pdwPropertyIDs))
    return E_INVALIDARG;
  auto* records = CoTaskAllocArray<OPCITEMPROPERTIES>(dwItemCount);
  if (!records) return E_OUTOFMEMORY;
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwItemCount; ++i) {
    const std::string id = Narrow(pszItemIDs[i]);
    // The first unknown item stops the loop with E_FAIL. The array is still returned: that record
    // carries OPC_E_INVALIDITEMID and later records stay unfilled.
    if (!ItemExists(id)) {
      records[i].hrErrorID = OPC_E_INVALIDITEMID;
      result = E_FAIL;
      break;
    }
    if (FillProperties(id, bReturnPropertyValues != 0, dwPropertyCount, pdwPropertyIDs,
                       records[i]) != S_OK) {
      // Record i may be partly filled, so j runs through i inclusive.
      for (DWORD j = 0; j <= i; ++j)
        FreePropertyRecords(records[j].pItemProperties, records[j].dwNumProperties);
      CoTaskMemFree(records);
      return E_OUTOFMEMORY;
    }
  }
  *ppItemProperties = records;
  return result;
}

HRESULT TDA3::FillElements(const std::vector<std::string>& names, const std::string& cache,
                           bool all_properties, bool with_values, DWORD property_count,
                           const DWORD* property_ids, OPCBROWSEELEMENT* out) {
  for (size_t i = 0; i < names.size(); ++i) {
    OPCBROWSEELEMENT& e = out[i];
    // At the root the names are caches, their IDs are the names themselves, and they are flagged
    // as having children. Inside cache "C1", item "X" gets the ID "C1.X" and is flagged as an
    // item.
    const std::string id = cache.empty() ? names[i] : cache + "." + names[i];
    e.szName = TaskWideString(names[i]);
    e.szItemID = TaskWideString(id);
    if (!e.szName || !e.szItemID) return E_OUTOFMEMORY;
    e.dwFlagValue = cache.empty() ? OPC_BROWSE_HASCHILDREN : OPC_BROWSE_ISITEM;
    OpcItemHandle(id);  // registers existing items in the handle registry
    // Properties are filled only when all of them or a list is requested; asking for all passes
    // count 0, which FillProperties turns into both.
    if (!all_properties && property_count == 0) continue;
    if (FillProperties(id, with_values, all_properties ? 0 : property_count, property_ids,
                       e.ItemProperties) != S_OK)
      return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT TDA3::Browse(LPWSTR szItemID, LPWSTR* pszContinuationPoint, DWORD dwMaxElementsReturned,
                     OPCBROWSEFILTER, LPWSTR, LPWSTR, BOOL bReturnAllProperties,
                     BOOL bReturnPropertyValues, DWORD dwPropertyCount, DWORD* pdwPropertyIDs,
                     BOOL* pbMoreElements, DWORD* pdwCount, OPCBROWSEELEMENT** ppBrowseElements) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pbMoreElements || !pdwCount || !ppBrowseElements) return E_POINTER;
  *pbMoreElements = false;
  *pdwCount = 0;
  *ppBrowseElements = nullptr;
  if (pszContinuationPoint) {
    CoTaskMemFree(*pszContinuationPoint);  // [in, out]: the client's block comes back as null
    *pszContinuationPoint = nullptr;
  }
  if (dwPropertyCount > 0 && !pdwPropertyIDs) return E_INVALIDARG;
  std::vector<std::string> names;
  std::string cache;
  // A null ID browses the root and lists the caches. A non-null empty ID, or an unknown cache,
  // gives OPC_E_UNKNOWNITEMID. The browse, name and vendor filters are ignored.
  if (szItemID) {
    cache = Narrow(szItemID);
    if (cache.empty() || !OpcCacheExists(cache)) return OPC_E_UNKNOWNITEMID;
    OpcItemNames(names, cache);
  } else {
    OpcCacheNames(names);
  }
  // A maximum of 0 means no limit. No continuation point is issued: with 5 names and a maximum of
  // 2, the first 2 come back with more elements set, and the other 3 cannot be reached by
  // continuing.
  if (dwMaxElementsReturned != 0 && dwMaxElementsReturned < names.size()) {
    names.resize(dwMaxElementsReturned);
    *pbMoreElements = true;
  }
  // With nothing to return, the result is S_OK with count 0 and a null array.
  if (names.empty()) return S_OK;
  auto* elements = CoTaskAllocArray<OPCBROWSEELEMENT>(names.size());
  if (!elements) return E_OUTOFMEMORY;
  if (FillElements(names, cache, bReturnAllProperties != 0, bReturnPropertyValues != 0,
                   dwPropertyCount, pdwPropertyIDs, elements) != S_OK) {
    // On failure the whole array is freed, including elements already filled.
    FreeBrowseElements(elements, static_cast<DWORD>(names.size()));
    return E_OUTOFMEMORY;
  }
  *pdwCount = static_cast<DWORD>(names.size());
  *ppBrowseElements = elements;
  return S_OK;
}

// --- IOPCItemIO ---

HRESULT TDA3::Read(DWORD dwCount, LPCWSTR* pszItemIDs, DWORD*, VARIANT** ppvValues,
                   WORD** ppwQualities, FILETIME** ppftTimeStamps, HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppvValues || !ppwQualities || !ppftTimeStamps || !ppErrors) return E_POINTER;
  *ppvValues = nullptr;
  *ppwQualities = nullptr;
  *ppftTimeStamps = nullptr;
  *ppErrors = nullptr;
  // The max-age argument is ignored, and every value is read from the cache.
  if (dwCount == 0 || !pszItemIDs) return E_INVALIDARG;
  auto* values = CoTaskAllocArray<VARIANT>(dwCount);
  auto* qualities = CoTaskAllocArray<WORD>(dwCount);
  auto* times = CoTaskAllocArray<FILETIME>(dwCount);
  auto* errors = CoTaskAllocArray<HRESULT>(dwCount);
  // If any of the four blocks fails to allocate, all four are freed.
  if (!values || !qualities || !times || !errors) {
    for (void* block : {static_cast<void*>(values), static_cast<void*>(qualities),
                        static_cast<void*>(times), static_cast<void*>(errors)})
      CoTaskMemFree(block);
    return E_OUTOFMEMORY;
  }
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    const std::string id = Narrow(pszItemIDs[i]);
    double stamp = 0;
    // An item that fails is marked OPC_E_UNKNOWNITEMID and the result becomes S_FALSE; that item's
    // quality and time slots are not set.
    if (!ItemExists(id) || !ReadValue(id, &values[i], &stamp)) {
      errors[i] = OPC_E_UNKNOWNITEMID;
      result = S_FALSE;
      continue;
    }
    qualities[i] = OPC_QUALITY_GOOD;
    // The cache stamp is a local date-time and is converted to a UTC FILETIME.
    times[i] = DateTimeToUtcFileTime(stamp);
    errors[i] = S_OK;
  }
  *ppvValues = values;
  *ppwQualities = qualities;
  *ppftTimeStamps = times;
  *ppErrors = errors;
  return result;
}

HRESULT TDA3::WriteVQT(DWORD dwCount, LPCWSTR* pszItemIDs, OPCITEMVQT* pItemVQT,
                       HRESULT** ppErrors) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppErrors) return E_POINTER;
  *ppErrors = nullptr;
  if (dwCount == 0 || !pszItemIDs || !pItemVQT) return E_INVALIDARG;
  auto* errors = CoTaskAllocArray<HRESULT>(dwCount);
  if (!errors) return E_OUTOFMEMORY;
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    const std::string id = Narrow(pszItemIDs[i]);
    // An empty ID is treated as unknown without a lookup.
    const DWORD handle = id.empty() ? 0 : OpcItemHandle(id);
    errors[i] = S_OK;
    if (handle == 0) {
      errors[i] = OPC_E_UNKNOWNITEMID;
      result = S_FALSE;
      continue;
    }
    const VARIANT& value = pItemVQT[i].vDataValue;
    // An empty variant is accepted, writes nothing and reports S_OK. The quality and time stamp of
    // each VQT are never used.
    if (value.vt == VT_EMPTY) continue;
    std::string text;
    if (!VariantToText(value, text)) {
      errors[i] = OPC_E_BADTYPE;  // a value without a text form is not stored as ""
      result = S_FALSE;
      continue;
    }
    // The HRESULT from WriteCacheText becomes the item's error, and anything but S_OK turns the
    // overall result into S_FALSE.
    errors[i] = WriteCacheText(handle, text);
    if (errors[i] != S_OK) result = S_FALSE;
  }
  *ppErrors = errors;
  return result;
}

}  // namespace qv::opc
