/*
 * Implements three COM enumerators, each over a snapshot taken at creation. The string enumerator
 * copies out task-allocated wide strings, the unknown enumerator hands out pointers with an added
 * reference, and the attribute enumerator builds one task-allocated record array. Each keeps a
 * reference count starting at one and a position into its snapshot. Next reads from the position
 * and advances it, Skip goes through SkipWithin, Reset returns to zero, and Clone builds a fresh
 * enumerator over a copy.
 */
#include "serving/opc/enumerators.h"

#include "serving/com/task_allocator.h"

namespace qv::opc {
namespace {

// Advances a position by `celt` within `size`; S_FALSE when it hit the end.
HRESULT SkipWithin(size_t& position, size_t size, ULONG celt) {
  // position never exceeds size, so size - position cannot wrap. With 5 elements at position 3, a
  // celt of 4 exceeds the 2 left, so position becomes 5 and S_FALSE comes back; a celt of 2 lands
  // exactly on 5 and gives S_OK.
  if (celt > size - position) {
    position = size;
    return S_FALSE;
  }
  position += celt;
  return S_OK;
}

// Answers only IUnknown and the enumerator's own IID, handing out the object itself with one more
// reference; any other IID clears *object.
template <class Interface>
HRESULT AnswerFor(Interface* self, const IID& own, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == own) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

// --- strings ---

IEnumString* TOPCStringsEnumerator::Create(std::vector<std::string> strings) {
  return new TOPCStringsEnumerator(std::move(strings));
}

TOPCStringsEnumerator::TOPCStringsEnumerator(std::vector<std::string> strings)
    : strings_(std::move(strings)) {}

HRESULT TOPCStringsEnumerator::QueryInterface(REFIID iid, void** object) {
  return AnswerFor<IEnumString>(this, IID_IEnumString, iid, object);
}

ULONG TOPCStringsEnumerator::Release() {
  // The count is read into left before delete, so the returned value never touches the freed
  // object.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT TOPCStringsEnumerator::Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) {
  // A zero count returns kEnumEndReached before the arguments are checked.
  if (celt == 0) return kEnumEndReached;
  if (!pceltFetched || !rgelt) return E_INVALIDARG;
  *pceltFetched = 0;
  ULONG fetched = 0;
  while (fetched < celt && position_ < strings_.size()) {
    // Each string is a new task allocation that the caller frees with CoTaskMemFree.
    rgelt[fetched] = TaskWideString(strings_[position_]);
    if (!rgelt[fetched]) {
      while (fetched > 0) CoTaskMemFree(rgelt[--fetched]);
      return E_OUTOFMEMORY;
    }
    ++fetched;
    ++position_;
  }
  *pceltFetched = fetched;
  // With 3 strings at position 1 and a celt of 5, two are fetched, *pceltFetched is 2 and
  // kEnumEndReached comes back.
  return fetched == celt ? S_OK : kEnumEndReached;
}

HRESULT TOPCStringsEnumerator::Skip(ULONG celt) {
  return SkipWithin(position_, strings_.size(), celt);
}

HRESULT TOPCStringsEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TOPCStringsEnumerator::Clone(IEnumString** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = Create(strings_);
  return S_OK;
}

// --- unknowns ---

IEnumUnknown* TS3UnknownEnumerator::Create(const std::vector<IUnknown*>& objects) {
  return new TS3UnknownEnumerator(objects);
}

TS3UnknownEnumerator::TS3UnknownEnumerator(const std::vector<IUnknown*>& objects)
    : objects_(objects) {
  // The enumerator holds one reference to every object for its whole life, and the destructor
  // releases them.
  for (IUnknown* o : objects_) o->AddRef();
}

TS3UnknownEnumerator::~TS3UnknownEnumerator() {
  for (IUnknown* o : objects_) o->Release();
}

HRESULT TS3UnknownEnumerator::QueryInterface(REFIID iid, void** object) {
  return AnswerFor<IEnumUnknown>(this, IID_IEnumUnknown, iid, object);
}

ULONG TS3UnknownEnumerator::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT TS3UnknownEnumerator::Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) {
  if (celt == 0) return kEnumEndReached;
  if (!pceltFetched || !rgelt) return E_INVALIDARG;
  ULONG fetched = 0;
  while (fetched < celt && position_ < objects_.size()) {
    rgelt[fetched] = objects_[position_++];
    // Each pointer handed out carries its own reference for the caller to release.
    rgelt[fetched++]->AddRef();
  }
  *pceltFetched = fetched;
  return fetched == celt ? S_OK : kEnumEndReached;
}

HRESULT TS3UnknownEnumerator::Skip(ULONG celt) {
  return SkipWithin(position_, objects_.size(), celt);
}

HRESULT TS3UnknownEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TS3UnknownEnumerator::Clone(IEnumUnknown** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = Create(objects_);
  return S_OK;
}

// --- item attributes ---

IEnumOPCItemAttributes* TOPCItemAttEnumerator::Create(std::vector<TOPCItemAttributes> items) {
  return new TOPCItemAttEnumerator(std::move(items));
}

TOPCItemAttEnumerator::TOPCItemAttEnumerator(std::vector<TOPCItemAttributes> items)
    : items_(std::move(items)) {}

HRESULT TOPCItemAttEnumerator::QueryInterface(REFIID iid, void** object) {
  return AnswerFor<IEnumOPCItemAttributes>(this, IID_IEnumOPCItemAttributes, iid, object);
}

ULONG TOPCItemAttEnumerator::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void FreeItemAttributes(OPCITEMATTRIBUTES* items, ULONG count) {
  if (!items) return;
  for (ULONG i = 0; i < count; ++i) {
    CoTaskMemFree(items[i].szAccessPath);
    CoTaskMemFree(items[i].szItemID);
    VariantClear(&items[i].vEUInfo);
  }
  CoTaskMemFree(items);
}

HRESULT TOPCItemAttEnumerator::Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray,
                                    ULONG* pceltFetched) {
  if (celt == 0) return kEnumEndReached;
  if (!ppItemArray) return E_POINTER;
  *ppItemArray = nullptr;
  if (pceltFetched) *pceltFetched = 0;
  auto* out = CoTaskAllocArray<OPCITEMATTRIBUTES>(celt);  // the full count, also at the end
  if (!out) return E_OUTOFMEMORY;
  ULONG fetched = 0;
  // Reads ahead of position_ and advances it only after the whole batch succeeded, so a failure
  // leaves the position unchanged.
  while (fetched < celt && position_ + fetched < items_.size()) {
    const TOPCItemAttributes& item = items_[position_ + fetched];
    OPCITEMATTRIBUTES& a = out[fetched++];
    a.szAccessPath = TaskWideString("");
    a.szItemID = TaskWideString(item.ItemID);
    // fetched already counts the failing record, so its one allocated string is freed along with
    // the earlier records.
    if (!a.szAccessPath || !a.szItemID) {
      FreeItemAttributes(out, fetched);
      return E_OUTOFMEMORY;
    }
    a.bActive = item.Active;
    a.hClient = item.ClientHandle;
    a.hServer = item.ServerHandle;
    a.dwAccessRights = item.AccessRights;
    a.vtRequestedDataType = item.RequestedType;
    a.vtCanonicalDataType = item.CanonicalType;
    // No engineering-unit info is kept: the type is OPC_NOENUM and vEUInfo holds an I4 of 0.
    a.dwEUType = OPC_NOENUM;
    SetVariantI4(&a.vEUInfo, 0);
  }
  position_ += fetched;
  *ppItemArray = out;
  // pceltFetched is optional here, unlike in the other two Next methods.
  if (pceltFetched) *pceltFetched = fetched;
  return fetched == celt ? S_OK : kEnumEndReached;
}

HRESULT TOPCItemAttEnumerator::Skip(ULONG celt) {
  return SkipWithin(position_, items_.size(), celt);
}

HRESULT TOPCItemAttEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TOPCItemAttEnumerator::Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) {
  if (!ppEnumItemAttributes) return E_POINTER;
  *ppEnumItemAttributes = Create(items_);
  return S_OK;
}

}  // namespace qv::opc
