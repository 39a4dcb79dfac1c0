// Item IDs and values from the fuzzer through the OPC server: AddItems,
// GetItemID, Browse, IOPCItemIO, group writes and ConvertVariant. Every block
// the server hands out is freed again, so the leak checker sees a leak as one.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/env/posix_env.h"
#include "serving/com/convert_variant.h"
#include "serving/com/task_allocator.h"
#include "serving/opc/da3.h"
#include "serving/ruradodud_database.h"

using namespace qv::opc;  // NOLINT

namespace {

// Built once by the static in the entry point, so the server, its group and one item outlive every
// input. Cache is declared first, so it is constructed before Server and Group and destroyed after
// them.
struct Fixture {
  Fixture() : Cache(qv::CreateSystemCache(nullptr, *qv::PosixEnv())) {
    TDA3::CreateInstance(IID_IOPCServer, Server.OutVoid());
    OPCHANDLE handle = 0;
    DWORD rate = 0;
    Server->AddGroup(u"fuzz", 1, 500, 1, nullptr, nullptr, 2048, &handle, &rate, IID_IOPCItemMgt,
                     reinterpret_cast<LPUNKNOWN*>(Group.Out()));
    std::u16string id = u"DATA.$STATUS";
    // A requested type of VT_EMPTY leaves the item in the server's own type. The fuzzed items use
    // client handle 9, and this one uses client handle 1.
    OPCITEMDEF def{nullptr, id.data(), 1, 1, 0, nullptr, VT_EMPTY, 0};
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    Group->AddItems(1, &def, &results, &errors);
    // Item keeps the server handle that FuzzValue writes to. The result and error arrays belong to
    // the caller and are freed at once.
    Item = results[0].hServer;
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
  }
  std::unique_ptr<qv::TQVRuraDodudDatabase> Cache;
  TComPtr<IOPCServer> Server;
  TComPtr<IOPCItemMgt> Group;
  OPCHANDLE Item = 0;
};

// The arrays belong to the caller only when AddItems succeeds. An item that was really added
// (errors[0] is S_OK) is removed again, so the shared group does not grow from run to run.
void FuzzAddItems(Fixture& f, std::u16string& id, VARTYPE type) {
  OPCITEMDEF def{nullptr, id.data(), 1, 9, 0, nullptr, type, 0};
  OPCITEMRESULT* results = nullptr;
  HRESULT* errors = nullptr;
  if (SUCCEEDED(f.Group->AddItems(1, &def, &results, &errors))) {
    if (errors[0] == S_OK) {
      HRESULT* removed = nullptr;
      f.Group->RemoveItems(1, &results[0].hServer, &removed);
      CoTaskMemFree(removed);
    }
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
  }
}

void FuzzGetItemID(Fixture& f, std::u16string& id) {
  TComPtr<IOPCBrowseServerAddressSpace> browse;
  f.Server->QueryInterface(IID_IOPCBrowseServerAddressSpace, browse.OutVoid());
  // The parity of the ID's length picks the start: an odd length such as "ABC" browses from DATA,
  // and an even length from the root.
  browse->ChangeBrowsePosition(OPC_BROWSE_TO, id.size() % 2 ? u"DATA" : nullptr);
  LPWSTR out = nullptr;
  browse->GetItemID(id.data(), &out);
  CoTaskMemFree(out);
}

// Frees every block of a Browse result, innermost first: each property's ID, description and
// value, then each element's property array, and last the element array.
void FreeElements(OPCBROWSEELEMENT* elements, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    CoTaskMemFree(elements[i].szName);
    CoTaskMemFree(elements[i].szItemID);
    OPCITEMPROPERTIES& p = elements[i].ItemProperties;
    for (DWORD j = 0; j < p.dwNumProperties; ++j) {
      CoTaskMemFree(p.pItemProperties[j].szItemID);
      CoTaskMemFree(p.pItemProperties[j].szDescription);
      VariantClear(&p.pItemProperties[j].vValue);
    }
    CoTaskMemFree(p.pItemProperties);
  }
  CoTaskMemFree(elements);
}

// Asks for at most two elements, with the values of property IDs 0, 1 and 2. If Browse fails,
// count stays 0 and only the element pointer is freed.
void FuzzBrowse(Fixture& f, std::u16string& id) {
  TComPtr<IOPCBrowse> browse;
  f.Server->QueryInterface(IID_IOPCBrowse, browse.OutVoid());
  BOOL more = 0;
  DWORD count = 0;
  OPCBROWSEELEMENT* elements = nullptr;
  DWORD ids[] = {0, 1, 2};
  browse->Browse(id.data(), nullptr, 2, OPC_BROWSE_FILTER_ALL, nullptr, nullptr, 0, 1, 3, ids,
                 &more, &count, &elements);
  FreeElements(elements, count);
}

// Writes the value to the fuzzed ID through WriteVQT, with quality and timestamp left unspecified
// by the zeroed OPCITEMVQT, then reads the ID back.
void FuzzItemIO(Fixture& f, std::u16string& id, const VARIANT& value) {
  TComPtr<IOPCItemIO> io;
  f.Server->QueryInterface(IID_IOPCItemIO, io.OutVoid());
  LPCWSTR ids[] = {id.c_str()};
  OPCITEMVQT vqt{};
  vqt.vDataValue = value;  // borrowed: the server copies what it keeps
  HRESULT* errors = nullptr;
  io->WriteVQT(1, ids, &vqt, &errors);
  CoTaskMemFree(errors);
  VARIANT* values = nullptr;
  WORD* qualities = nullptr;
  FILETIME* times = nullptr;
  if (SUCCEEDED(io->Read(1, ids, nullptr, &values, &qualities, &times, &errors))) {
    // The value read may hold a string or other block, so it is cleared before its array is freed.
    VariantClear(&values[0]);
    CoTaskMemFree(values);
    CoTaskMemFree(qualities);
    CoTaskMemFree(times);
    CoTaskMemFree(errors);
  }
}

// The conversion lands in a TVariant. The raw value is then written through the group's sync
// interface to the fixture's item.
void FuzzValue(Fixture& f, const VARIANT& value, VARTYPE requested) {
  TVariant converted;
  ConvertVariant(value, requested, converted.get());
  TComPtr<IOPCSyncIO> sync;
  f.Group->QueryInterface(IID_IOPCSyncIO, sync.OutVoid());
  HRESULT* errors = nullptr;
  // Write takes a non-const VARIANT, so it gets a shallow copy. The caller's TVariant still holds
  // any string.
  VARIANT copy = value;
  sync->Write(1, &f.Item, &copy, &errors);
  CoTaskMemFree(errors);
}

}  // namespace

// Byte 0 mod 6 picks the operation, and both 4 and 5 go to FuzzValue. Bytes 1–2 are the VARTYPE,
// byte 3 the requested type (0–255), bytes 4–11 the raw payload, and the rest the text. For
// example, data[0] = 10 gives 10 % 6 = 4, which is FuzzValue.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size < 12) return 0;
  const uint8_t op = data[0] % 6;
  VARTYPE vt = 0;
  std::memcpy(&vt, data + 1, 2);
  VARTYPE requested = data[3];
  const std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
  std::u16string id = Widen(text);
  // A value of any type: pointer types carry no pointer, a text its bytes.
  TVariant value;
  value->vt = vt;
  std::memcpy(&value->llVal, data + 4, 8);
  // The mask drops the flag bits in the top nibble. For example, vt 0x2008 (VT_ARRAY|VT_BSTR) has
  // base 8.
  const VARTYPE base = vt & 0x0FFF;
  // Interfaces, arrays, references, DECIMAL and types above VT_UINT get no payload. Both pointer
  // slots of the union are zeroed, so no fuzzer bytes are read as a pointer.
  if ((vt & (VT_ARRAY | VT_BYREF)) || base == VT_UNKNOWN || base == VT_DISPATCH ||
      base == VT_DECIMAL || base > VT_UINT) {
    value->llVal = 0;
    value->record.pRecInfo = nullptr;
    if (vt & (VT_ARRAY | VT_BYREF)) value->vt = vt & ~(VT_ARRAY | VT_BYREF);
    // Stripping the flags from 0x2008 leaves VT_BSTR with no string, so the value is made empty
    // instead.
    if (value->vt == VT_BSTR) value->vt = VT_EMPTY;
  } else if (vt == VT_BSTR) {
    value->bstrVal = SysAllocNarrow(text);
  }
  switch (op) {
    case 0:
      FuzzAddItems(fixture, id, requested);
      break;
    case 1:
      FuzzGetItemID(fixture, id);
      break;
    case 2:
      FuzzBrowse(fixture, id);
      break;
    case 3:
      FuzzItemIO(fixture, id, *value);
      break;
    default:
      FuzzValue(fixture, *value, requested);
      break;
  }
  return 0;
}
