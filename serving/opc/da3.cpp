/*
 * Implements the per-client OPC Data Access server object: COM identity and reference counting,
 * the private and public group lists, status and locale queries, the single IOPCShutdown
 * connection point, and the class-table entry that creates it. Each group in either list carries
 * one reference owned by the list. AddGroup creates private groups, RemoveGroup, RemovePublicGroup
 * and the destructor drop them, and OpcServerTick drives every group's Tick from outside. Almost
 * every client-facing method first checks that it runs on the apartment's thread and returns
 * RPC_E_WRONG_THREAD otherwise. The shutdown point lives inside the server and forwards its
 * reference counting to it, so handing out the point keeps the server alive.
 */
#include "serving/opc/da3.h"

#include <algorithm>
#include <chrono>

#include "serving/com/class_table.h"
#include "serving/com/file_time.h"
#include "serving/com/task_allocator.h"
#include "serving/opc/enumerators.h"
#include "serving/opc/opc_error_text.h"
#include "serving/opc/opc_group.h"

namespace qv::opc {
namespace {

// Milliseconds since the system started, as the name generator uses them.
uint64_t TickCount() {
  // The steady clock's count is cut to whole milliseconds; GenerateName appends it as decimal
  // text, so two tries within the same millisecond append the same digits.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Shared by both GetErrorString overloads, which ignore the locale. The text comes back in task
// memory for the client to free, and a null out pointer gives E_INVALIDARG rather than E_POINTER.
HRESULT ErrorStringOf(HRESULT code, LPWSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = TaskWideString(OpcErrorText(code));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT TDA3::CreateInstance(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The count starts at 0, AddRef makes it 1, a granted interface makes it 2, and the final
  // Release leaves 1 owned by the caller. When QueryInterface refuses, Release drops it to 0 and
  // the object deletes itself, so a failed creation leaves nothing behind.
  TDA3* server = new TDA3();
  server->AddRef();
  const HRESULT hr = server->QueryInterface(iid, object);
  server->Release();  // frees it again when the interface was refused
  return hr;
}

// The start time is taken once here and reported by GetStatus as ftStartTime; the object enters
// the server list here and leaves it in the destructor.
TDA3::TDA3() : start_time_(com::LocalDateTimeNow()) { AddToServerList(this); }

TDA3::~TDA3() {
  RemoveFromServerList(this);
  // Each group is detached from this server before the list's reference is released, since a group
  // still referenced by a client can outlive the server.
  for (auto* list : {&private_groups_, &public_groups_}) {
    for (TOPCGroup* group : *list) {
      group->DetachServer();
      group->Release();
    }
  }
}

HRESULT TDA3::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown resolves to the IOPCServer base, so every IUnknown query returns the same pointer;
  // IDispatch maps onto IDA3 and IPersist onto IPersistFile.
  if (iid == IID_IUnknown || iid == IID_IOPCServer) {
    *object = static_cast<IOPCServer*>(this);
  } else if (iid == IID_IOPCCommon) {
    *object = static_cast<IOPCCommon*>(this);
  } else if (iid == IID_IOPCServerPublicGroups) {
    *object = static_cast<IOPCServerPublicGroups*>(this);
  } else if (iid == IID_IOPCBrowseServerAddressSpace) {
    *object = static_cast<IOPCBrowseServerAddressSpace*>(this);
  } else if (iid == IID_IOPCItemProperties) {
    *object = static_cast<IOPCItemProperties*>(this);
  } else if (iid == IID_IOPCBrowse) {
    *object = static_cast<IOPCBrowse*>(this);
  } else if (iid == IID_IOPCItemIO) {
    *object = static_cast<IOPCItemIO*>(this);
  } else if (iid == IID_IConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IID_IPersistFile || iid == IID_IPersist) {
    *object = static_cast<IPersistFile*>(this);
  } else if (iid == IID_IDA3 || iid == IID_IDispatch) {
    *object = static_cast<IDA3*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // Every granted interface counts as a new reference, which the client releases.
  AddRef();
  return S_OK;
}

ULONG TDA3::Release() {
  // refs_ is atomic, so the decrement and the zero test use one value, and only the call that
  // brings the count to zero deletes the object.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// --- groups ---

bool TDA3::PrivateNameInUse(const std::string& name) const {
  return std::any_of(private_groups_.begin(), private_groups_.end(),
                     [&](const TOPCGroup* g) { return g->Name() == name; });
}

bool TDA3::NameInUse(const std::string& name) const {
  return PrivateNameInUse(name) ||
         std::any_of(public_groups_.begin(), public_groups_.end(),
                     [&](const TOPCGroup* g) { return g->Name() == name; });
}

bool TDA3::GenerateName(std::string& name) const {
  // Each try appends to the name as it already stands, not to the caller's original: "" becomes
  // "5000", and on a clash within the same millisecond the next try tests "50005000". After ten
  // clashes the result is false.
  for (int attempt = 0; attempt < 10; ++attempt) {
    name += std::to_string(TickCount());
    if (!NameInUse(name)) return true;
  }
  return false;
}

TOPCGroup* TDA3::AddPrivateGroup(const TGroupSettings& settings) {
  auto* group = new TOPCGroup(this, settings);
  // AddGroup relies on the new group being the last element when it has to undo the addition.
  private_groups_.push_back(group);
  last_update_time_ = com::LocalDateTimeNow();
  return group;
}

TOPCGroup* TDA3::FindPrivateGroup(const std::string& name) const {
  for (TOPCGroup* group : private_groups_) {
    if (group->Name() == name) return group;
  }
  return nullptr;
}

void TDA3::OpcServerTick(double now) {
  last_update_time_ = now;
  std::vector<TComPtr<IOPCItemMgt>> groups;  // held: a callback may remove them
  for (auto* list : {&private_groups_, &public_groups_}) {
    for (TOPCGroup* group : *list) {
      // Every group of both lists is referenced before any of them ticks, so the loop below walks
      // a snapshot that a tick changing the member vectors cannot disturb.
      group->AddRef();
      groups.emplace_back(static_cast<IOPCItemMgt*>(group));
    }
  }
  for (auto& group : groups) static_cast<TOPCGroup*>(group.Get())->Tick(now);
}

// --- IOPCServer ---

HRESULT TDA3::AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                       OPCHANDLE hClientGroup, LONG* pTimeBias, FLOAT* pPercentDeadband,
                       DWORD dwLCID, OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate,
                       REFIID riid, LPUNKNOWN* ppUnk) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!phServerGroup || !pRevisedUpdateRate || !ppUnk) return E_POINTER;
  *phServerGroup = 0;
  *ppUnk = nullptr;
  std::string name = Narrow(szName);
  // An empty name gets a generated one. A client-given name that any private or public group
  // already uses is refused, as is a generated name that still clashes after ten tries.
  if (name.empty() && !GenerateName(name)) return OPC_E_DUPLICATENAME;
  if (NameInUse(name)) return OPC_E_DUPLICATENAME;
  TGroupSettings settings;
  settings.Name = name;
  settings.Active = bActive != 0;
  // When ReviseUpdateRate changes the requested rate, the group is still created and the
  // difference is reported at the end as OPC_S_UNSUPPORTEDRATE, a success code, together with the
  // revised rate.
  settings.UpdateRate = ReviseUpdateRate(dwRequestedUpdateRate);
  settings.ClientGroupHandle = hClientGroup;
  // A null time bias falls back to the local time zone's bias, and a null deadband to 0.
  settings.TimeBias = pTimeBias ? *pTimeBias : LocalTimeZoneBias();
  settings.PercentDeadband = pPercentDeadband ? *pPercentDeadband : 0;
  settings.LocaleID = dwLCID;
  TOPCGroup* group = AddPrivateGroup(settings);
  // The interface asked for, not the group's IUnknown passed off as it.
  const HRESULT hr = group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
  if (FAILED(hr)) {
    // AddPrivateGroup appended the group last, so pop_back removes exactly it before the list's
    // reference is dropped; the client receives no group and no handle.
    private_groups_.pop_back();
    group->Release();
    return hr;
  }
  *phServerGroup = group->ServerGroupHandle();
  *pRevisedUpdateRate = settings.UpdateRate;
  return settings.UpdateRate != dwRequestedUpdateRate ? OPC_S_UNSUPPORTEDRATE : S_OK;
}

HRESULT TDA3::GetErrorString(HRESULT dwError, LCID, LPWSTR* ppString) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  return ErrorStringOf(dwError, ppString);
}

HRESULT TDA3::GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppUnk) return E_INVALIDARG;
  *ppUnk = nullptr;
  // Only private groups are searched, by exact name. An unknown name gives E_INVALIDARG, while
  // GetPublicGroupByName answers OPC_E_NOTFOUND.
  TOPCGroup* group = FindPrivateGroup(Narrow(szName));
  if (!group) return E_INVALIDARG;
  return group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
}

HRESULT TDA3::GetStatus(OPCSERVERSTATUS** ppServerStatus) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppServerStatus) return E_INVALIDARG;
  *ppServerStatus = nullptr;
  // Both blocks are allocated before either is checked, so one cleanup covers every failure;
  // CoTaskMemFree accepts null.
  auto* status = CoTaskAllocArray<OPCSERVERSTATUS>(1);
  LPWSTR vendor = TaskWideString("QUVANET");
  if (!status || !vendor) {
    CoTaskMemFree(status);
    CoTaskMemFree(vendor);
    return E_OUTOFMEMORY;
  }
  status->ftStartTime = DateTimeToUtcFileTime(start_time_);
  status->ftCurrentTime = CurrentUtcFileTime();
  // A zero last update time means no tick and no group addition has set it yet, and it is reported
  // as an all-zero FILETIME.
  status->ftLastUpdateTime =
      last_update_time_ == 0 ? FILETIME{0, 0} : DateTimeToUtcFileTime(last_update_time_);
  status->dwServerState = OPC_STATUS_RUNNING;
  // The count covers both the private and the public list.
  status->dwGroupCount = static_cast<DWORD>(private_groups_.size() + public_groups_.size());
  status->dwBandWidth = 100;
  status->wMajorVersion = 1;
  status->wMinorVersion = 2;
  status->wBuildNumber = 5;
  status->szVendorInfo = vendor;
  *ppServerStatus = status;
  return S_OK;
}

HRESULT TDA3::RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  // Handle 0 is rejected up front. A handle not found in the private list is reported as S_OK,
  // with nothing removed.
  if (hServerGroup == 0) return E_INVALIDARG;
  auto found = std::find_if(private_groups_.begin(), private_groups_.end(),
                            [&](TOPCGroup* g) { return g->ServerGroupHandle() == hServerGroup; });
  if (found == private_groups_.end()) return S_OK;
  TOPCGroup* group = *found;
  // Unless forced, a group with more than two references counts as in use and stays listed.
  // Forcing removes it from the list even then, and the remaining client references keep it alive
  // after Unlist.
  if (group->RefCount() > 2 && !bForce) return OPC_S_INUSE;
  private_groups_.erase(found);
  group->Unlist();
  group->Release();  // the list's reference; the client's keep it alive
  return S_OK;
}

HRESULT TDA3::CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  std::vector<TOPCGroup*> groups;
  // Scopes 1 and 4 select private groups, 2 and 5 public ones, and 3 and 6 both; private groups
  // come first in the result.
  const bool with_private = dwScope == 1 || dwScope == 4 || dwScope == 3 || dwScope == 6;
  const bool with_public = dwScope == 2 || dwScope == 5 || dwScope == 3 || dwScope == 6;
  if (!with_private && !with_public) return E_INVALIDARG;
  if (with_private) groups.insert(groups.end(), private_groups_.begin(), private_groups_.end());
  if (with_public) groups.insert(groups.end(), public_groups_.begin(), public_groups_.end());
  // Names work even with no groups, which gives an empty enumerator.
  if (riid == IID_IEnumString) {
    std::vector<std::string> names;
    for (TOPCGroup* g : groups) names.push_back(g->Name());
    *ppUnk = TOPCStringsEnumerator::Create(std::move(names));
    return S_OK;
  }
  if (riid == IID_IEnumUnknown) {
    // For IEnumUnknown with no groups, S_OK comes back with *ppUnk still null.
    if (groups.empty()) return S_OK;
    std::vector<IUnknown*> objects;
    for (TOPCGroup* g : groups) objects.push_back(g->Identity());
    *ppUnk = TS3UnknownEnumerator::Create(objects);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// --- IOPCCommon ---

HRESULT TDA3::SetLocaleID(LCID dwLcid) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  // Only the system and user default locales are accepted, the same two that
  // QueryAvailableLocaleIDs reports.
  if (dwLcid != LOCALE_SYSTEM_DEFAULT && dwLcid != LOCALE_USER_DEFAULT) return E_INVALIDARG;
  locale_id_ = dwLcid;
  return S_OK;
}

HRESULT TDA3::GetLocaleID(LCID* pdwLcid) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pdwLcid) return E_POINTER;
  *pdwLcid = locale_id_;
  return S_OK;
}

HRESULT TDA3::QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pdwCount || !pdwLcid) return E_POINTER;
  *pdwCount = 0;
  *pdwLcid = CoTaskAllocArray<LCID>(2);
  if (!*pdwLcid) return E_OUTOFMEMORY;
  (*pdwLcid)[0] = LOCALE_SYSTEM_DEFAULT;
  (*pdwLcid)[1] = LOCALE_USER_DEFAULT;
  *pdwCount = 2;
  return S_OK;
}

HRESULT TDA3::GetErrorString(HRESULT dwError, LPWSTR* ppString) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  return ErrorStringOf(dwError, ppString);
}

HRESULT TDA3::SetClientName(LPCWSTR szName) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  client_name_ = Narrow(szName);
  return S_OK;
}

// --- IOPCServerPublicGroups ---

HRESULT TDA3::GetPublicGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  const std::string name = Narrow(szName);
  // Only the public list is searched, by exact name.
  for (TOPCGroup* group : public_groups_) {
    if (group->Name() == name) return group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
  }
  return OPC_E_NOTFOUND;
}

// The force flag is ignored: a found public group is always removed, and an unknown handle still
// gives S_OK.
HRESULT TDA3::RemovePublicGroup(OPCHANDLE hServerGroup, BOOL) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  auto found = std::find_if(public_groups_.begin(), public_groups_.end(),
                            [&](TOPCGroup* g) { return g->ServerGroupHandle() == hServerGroup; });
  if (found != public_groups_.end()) {
    TOPCGroup* group = *found;
    public_groups_.erase(found);
    group->Unlist();
    group->Release();
  }
  return S_OK;
}

// --- connection point, persistence, dispatch ---

HRESULT TDA3::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  // There is no thread check here; the out pointer is cleared and the call always reports
  // E_NOTIMPL.
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT TDA3::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  // Only IOPCShutdown has a point. The returned point is the embedded member, and the AddRef goes
  // to the server because the point's counting forwards there.
  if (riid != IID_IOPCShutdown) return CONNECT_E_NOCONNECTION;
  *ppCP = &shutdown_point_;
  AddRef();
  return S_OK;
}

HRESULT TDA3::TShutdownPoint::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown and IConnectionPoint both resolve to the point itself, while its AddRef raises the
  // server's count.
  if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT TDA3::TShutdownPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = IID_IOPCShutdown;
  return S_OK;
}

HRESULT TDA3::TShutdownPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  // The container is the owning server, returned with a reference for the caller.
  if (!ppCPC) return E_POINTER;
  *ppCPC = static_cast<IConnectionPointContainer*>(&server_);
  server_.AddRef();
  return S_OK;
}

HRESULT TDA3::TShutdownPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!server_.apartment_.Here()) return RPC_E_WRONG_THREAD;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  // There is one sink at a time: a second Advise fails with CONNECT_E_ADVISELIMIT until Unadvise.
  // The sink must answer IOPCShutdown, and 1 is the only cookie ever issued.
  if (server_.shutdown_sink_) return CONNECT_E_ADVISELIMIT;
  TComPtr<IOPCShutdown> sink;
  if (FAILED(pUnkSink->QueryInterface(IID_IOPCShutdown, sink.OutVoid())))
    return CONNECT_E_CANNOTCONNECT;
  server_.shutdown_sink_ = sink;
  *pdwCookie = 1;
  return S_OK;
}

HRESULT TDA3::TShutdownPoint::Unadvise(DWORD dwCookie) {
  if (!server_.apartment_.Here()) return RPC_E_WRONG_THREAD;
  // Only cookie 1 with a sink present is accepted; Reset drops the stored reference.
  if (dwCookie != 1 || !server_.shutdown_sink_) return CONNECT_E_NOCONNECTION;
  server_.shutdown_sink_.Reset();
  return S_OK;
}

HRESULT TDA3::TShutdownPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT TDA3::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_DA3;
  return S_FALSE;
}

HRESULT TDA3::GetCurFile(LPOLESTR* ppszFileName) {
  if (ppszFileName) *ppszFileName = nullptr;
  return S_FALSE;
}

HRESULT TDA3::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT TDA3::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TDA3::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }

HRESULT TDA3::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// --- class table ---

void RegisterDA3Class() {
  TClassEntry entry;
  entry.Clsid = CLSID_DA3;
  entry.ProgId = kDA3ProgID;
  entry.Description = kDA3Description;
  entry.Vendor = kDA3Vendor;
  entry.Categories.push_back({CATID_OPCDAServer20, kDA3CategoryDescription});
  // The entry's creator is CreateInstance, so each creation through this class yields a fresh
  // server object.
  entry.Create = &TDA3::CreateInstance;
  RegisterClassEntry(std::move(entry));
}

}  // namespace qv::opc
