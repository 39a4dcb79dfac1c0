// An in-process OPC client for tests, written against the published
// interfaces only: it creates the server through the class table, records
// what its IOPCDataCallback receives, and drives the 200 ms tick with an
// injected clock.
#ifndef QV_SERVING_OPC_TESTING_OPC_TEST_CLIENT_H_
#define QV_SERVING_OPC_TESTING_OPC_TEST_CLIENT_H_

#include <functional>
#include <string>
#include <vector>

#include "serving/com/class_table.h"
#include "serving/com/task_allocator.h"
#include "serving/opc/da3_identifiers.h"

namespace qv::opc::testing {

// One callback as the sink saw it, its arrays copied out.
struct TCallbackRecord {
  std::string Kind;  // "data", "read", "write", "cancel"
  DWORD TransactionId = 0;
  OPCHANDLE Group = 0;
  HRESULT MasterQuality = S_OK;
  HRESULT MasterError = S_OK;
  std::vector<OPCHANDLE> Handles;
  std::vector<std::string> Values;  // each value as text, "<vt N>" when not text
  std::vector<VARTYPE> Types;
  std::vector<WORD> Qualities;
  std::vector<HRESULT> Errors;
};

// A recording IOPCDataCallback. `During` runs inside each callback, after
// recording, so a test can call back into the server from there.
class TRecordingCallback final : public IOPCDataCallback {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++Refs; }
  ULONG Release() override { return --Refs; }  // lives on the test's stack
  HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                       HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                       VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                       HRESULT* pErrors) override;
  HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                         HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                         VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                         HRESULT* pErrors) override;
  HRESULT OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr, DWORD dwCount,
                          OPCHANDLE* pClienthandles, HRESULT* pErrors) override;
  HRESULT OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) override;

  // Records of one kind.
  std::vector<TCallbackRecord> Of(const std::string& kind) const;

  ULONG Refs = 0;
  std::vector<TCallbackRecord> Records;
  std::function<void(const TCallbackRecord&)> During;

 private:
  HRESULT Record(const char* kind, DWORD transaction_id, OPCHANDLE group, HRESULT quality,
                 HRESULT error, DWORD count, OPCHANDLE* handles, VARIANT* values, WORD* qualities,
                 HRESULT* errors);
};

// A wide, zero-terminated copy of an 8-bit text that the test owns.
std::u16string W(const std::string& text);
// The text of a task-allocated wide string, which is freed.
std::string TakeString(LPWSTR text);
// Every string an IEnumString still has, read one at a time; releases it.
std::vector<std::string> DrainStrings(IEnumString* strings);
// The text of a variant ("<vt N>" when it has no text form).
std::string TextOf(const VARIANT& value);

// The client side of one server object and its groups.
class TOpcTestClient {
 public:
  // Creates DA3 through the class table by ProgID.
  TOpcTestClient();
  ~TOpcTestClient();

  IOPCServer* Server() { return server_.Get(); }
  template <class T>
  TComPtr<T> As(const IID& iid) {
    TComPtr<T> p;
    server_->QueryInterface(iid, p.OutVoid());
    return p;
  }
  // AddGroup with the given name and rate, active; the group's IOPCItemMgt.
  TComPtr<IOPCItemMgt> AddGroup(const std::string& name, DWORD rate = 500,
                                OPCHANDLE client_handle = 77, OPCHANDLE* server_handle = nullptr);
  // Adds one item; its server handle, 0 when refused (error in *error).
  OPCHANDLE AddItem(IOPCItemMgt* group, const std::string& id, OPCHANDLE client_handle,
                    VARTYPE type = VT_EMPTY, HRESULT* error = nullptr);
  // Connects the sink to the group's data callback point.
  HRESULT Connect(IUnknown* group, IOPCDataCallback* sink, DWORD* cookie = nullptr);

 private:
  TComPtr<IOPCServer> server_;
};

// The tick clock: a local date-time that tests advance by hand.
class TTestClock {
 public:
  explicit TTestClock(double start = 46000.5) : now_(start) {}
  // Advances by `ms` and runs the server tick of every server.
  void Tick(int ms = 200);
  double Now() const { return now_; }

 private:
  double now_;
};

}  // namespace qv::opc::testing

#endif  // QV_SERVING_OPC_TESTING_OPC_TEST_CLIENT_H_
