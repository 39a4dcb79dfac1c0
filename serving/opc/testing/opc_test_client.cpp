/*
 * A test-side OPC client. The sink copies each callback's arrays into TCallbackRecord entries, and
 * the string helpers narrow and free COM-allocated text. TOpcTestClient creates DA3 by ProgID and
 * wraps AddGroup, AddItems and Advise. TTestClock advances a day-fraction clock and runs
 * OpcServerTickAll, so callbacks arrive synchronously inside Tick and land in Records.
 */
#include "serving/opc/testing/opc_test_client.h"

#include "serving/com/convert_variant.h"
#include "serving/opc/da3.h"
#include "serving/opc/server_list.h"

namespace qv::opc::testing {

HRESULT TRecordingCallback::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only IUnknown and IOPCDataCallback are answered; for any other IID, *object stays null.
  if (iid != IID_IUnknown && iid != IID_IOPCDataCallback) return E_NOINTERFACE;
  *object = static_cast<IOPCDataCallback*>(this);
  AddRef();
  return S_OK;
}

// `values` and `qualities` may be null, as write and cancel pass; then Values, Types and Qualities
// stay empty while Handles and Errors still get `count` entries. `errors` is read whenever count >
// 0; cancel passes count 0.
HRESULT TRecordingCallback::Record(const char* kind, DWORD transaction_id, OPCHANDLE group,
                                   HRESULT quality, HRESULT error, DWORD count, OPCHANDLE* handles,
                                   VARIANT* values, WORD* qualities, HRESULT* errors) {
  TCallbackRecord r;
  r.Kind = kind;
  r.TransactionId = transaction_id;
  r.Group = group;
  r.MasterQuality = quality;
  r.MasterError = error;
  for (DWORD i = 0; i < count; ++i) {
    r.Handles.push_back(handles[i]);
    if (values) {
      r.Values.push_back(TextOf(values[i]));
      r.Types.push_back(values[i].vt);
    }
    if (qualities) r.Qualities.push_back(qualities[i]);
    r.Errors.push_back(errors[i]);
  }
  Records.push_back(r);
  // During runs after the push, so Records already holds this callback when the hook looks.
  if (During) During(r);
  return S_OK;
}

HRESULT TRecordingCallback::OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                         HRESULT hrMastererror, DWORD dwCount,
                                         OPCHANDLE* phClientItems, VARIANT* pvValues,
                                         WORD* pwQualities, FILETIME*, HRESULT* pErrors) {
  return Record("data", dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount, phClientItems,
                pvValues, pwQualities, pErrors);
}

HRESULT TRecordingCallback::OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup,
                                           HRESULT hrMasterquality, HRESULT hrMastererror,
                                           DWORD dwCount, OPCHANDLE* phClientItems,
                                           VARIANT* pvValues, WORD* pwQualities, FILETIME*,
                                           HRESULT* pErrors) {
  return Record("read", dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount, phClientItems,
                pvValues, pwQualities, pErrors);
}

HRESULT TRecordingCallback::OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr,
                                            DWORD dwCount, OPCHANDLE* pClienthandles,
                                            HRESULT* pErrors) {
  // A write completion carries no master quality, so S_OK fills it.
  return Record("write", dwTransid, hGroup, S_OK, hrMastererr, dwCount, pClienthandles, nullptr,
                nullptr, pErrors);
}

HRESULT TRecordingCallback::OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) {
  return Record("cancel", dwTransid, hGroup, S_OK, S_OK, 0, nullptr, nullptr, nullptr, nullptr);
}

// Returns copies, in arrival order.
std::vector<TCallbackRecord> TRecordingCallback::Of(const std::string& kind) const {
  std::vector<TCallbackRecord> found;
  for (const auto& r : Records) {
    if (r.Kind == kind) found.push_back(r);
  }
  return found;
}

std::u16string W(const std::string& text) { return Widen(text); }

std::string TakeString(LPWSTR text) {
  std::string narrow = Narrow(text);
  CoTaskMemFree(text);
  return narrow;
}

std::vector<std::string> DrainStrings(IEnumString* strings) {
  std::vector<std::string> out;
  if (!strings) return out;
  LPOLESTR one = nullptr;
  ULONG fetched = 0;
  while (strings->Next(1, &one, &fetched) == S_OK && fetched == 1) out.push_back(TakeString(one));
  strings->Release();
  return out;
}

std::string TextOf(const VARIANT& value) {
  std::string text;
  // A BSTR is narrowed with the length from SysStringLen rather than by a terminator.
  if (value.vt == VT_BSTR) return Narrow(value.bstrVal, SysStringLen(value.bstrVal));
  if (!VariantToText(value, text)) return "<vt " + std::to_string(value.vt) + ">";
  return text;
}

TOpcTestClient::TOpcTestClient() {
  RegisterDA3Class();
  CLSID clsid{};
  const std::u16string prog_id = W(kDA3ProgID);
  // When the ProgID lookup fails, no instance is created and server_ stays empty.
  if (CLSIDFromProgID(prog_id.c_str(), &clsid) == S_OK)
    CoCreateInstance(clsid, nullptr, IID_IOPCServer, server_.OutVoid());
}

TOpcTestClient::~TOpcTestClient() = default;

TComPtr<IOPCItemMgt> TOpcTestClient::AddGroup(const std::string& name, DWORD rate,
                                              OPCHANDLE client_handle, OPCHANDLE* server_handle) {
  TComPtr<IOPCItemMgt> group;
  OPCHANDLE handle = 0;
  DWORD revised = 0;
  const std::u16string wide = W(name);
  // handle starts at 0, so *server_handle is 0 unless AddGroup writes one; the revised rate is
  // discarded.
  server_->AddGroup(wide.c_str(), true, rate, client_handle, nullptr, nullptr,
                    LOCALE_SYSTEM_DEFAULT, &handle, &revised, IID_IOPCItemMgt,
                    reinterpret_cast<LPUNKNOWN*>(group.Out()));
  if (server_handle) *server_handle = handle;
  return group;
}

OPCHANDLE TOpcTestClient::AddItem(IOPCItemMgt* group, const std::string& id,
                                  OPCHANDLE client_handle, VARTYPE type, HRESULT* error) {
  std::u16string wide = W(id);
  OPCITEMDEF def{};
  // The ID points into `wide`, which lives until after AddItems returns.
  def.szItemID = wide.data();
  def.bActive = true;
  def.hClient = client_handle;
  def.vtRequestedDataType = type;
  OPCITEMRESULT* results = nullptr;
  HRESULT* errors = nullptr;
  const HRESULT hr = group->AddItems(1, &def, &results, &errors);
  OPCHANDLE handle = 0;
  // If the call succeeds, the per-item error goes to *error, and the handle is kept only when that
  // error is exactly S_OK. If the call fails, its own HRESULT becomes *error and errors[0] is not
  // read.
  if (SUCCEEDED(hr)) {
    if (error) *error = errors[0];
    if (errors[0] == S_OK) handle = results[0].hServer;
  } else if (error) {
    *error = hr;
  }
  // Both arrays start null, so these frees also run after a failed call.
  CoTaskMemFree(results);
  CoTaskMemFree(errors);
  return handle;
}

HRESULT TOpcTestClient::Connect(IUnknown* group, IOPCDataCallback* sink, DWORD* cookie) {
  TComPtr<IConnectionPointContainer> container;
  HRESULT hr = group->QueryInterface(IID_IConnectionPointContainer, container.OutVoid());
  if (FAILED(hr)) return hr;
  TComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IOPCDataCallback, point.Out());
  if (FAILED(hr)) return hr;
  DWORD local = 0;
  // `local` receives the cookie when the caller passes none.
  return point->Advise(sink, cookie ? cookie : &local);
}

void TTestClock::Tick(int ms) {
  // now_ counts days, so the default 200 ms adds 200 / 86400000 ≈ 2.3e-6 day.
  now_ += ms / 86400000.0;
  OpcServerTickAll(now_);
}

}  // namespace qv::opc::testing
