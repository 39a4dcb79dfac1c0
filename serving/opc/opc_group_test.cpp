// Groups and items through the published interfaces: item management,
// reads and writes, the tick with its data-change callbacks, and
// asynchronous requests, driven by an injected clock.
#include <gtest/gtest.h>

#include "platform/env/posix_env.h"
#include "serving/data_base.h"
#include "serving/opc/testing/opc_test_client.h"
#include "serving/ruradodud_database.h"
#include "text/time_value.h"

namespace qv::opc {
namespace {

using testing::TCallbackRecord;
using testing::TextOf;
using testing::W;

// Each test starts with a fresh cache, a client and one group "g". Teardown then checks that the
// test freed every task-memory block it was handed and that the group let go of the recording
// sink. A test that forgets a CoTaskMemFree or VariantClear fails here instead of leaking quietly.
class OpcGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count is taken before the cache, client and group exist, so anything they still hold at
    // teardown counts as a leak.
    blocks_before_ = TaskBlocksInUse();
    cache_ = CreateSystemCache(nullptr, *PosixEnv());
    client_ = std::make_unique<testing::TOpcTestClient>();
    // Name "g", update rate 500 ms and client group handle 77. DataChangeCallbacks expects 77 as
    // the callback's group, and CloneGroup expects both numbers to be copied.
    group_ = client_->AddGroup("g", 500, 77);
    ASSERT_TRUE(group_);
  }
  void TearDown() override {
    // The group reference goes first, then the client that owns the server, then the cache the
    // items point into. Only after all three are gone are the blocks counted.
    group_.Reset();
    client_.reset();
    cache_.reset();
    EXPECT_EQ(TaskBlocksInUse(), blocks_before_);
    EXPECT_EQ(sink_.Refs, 0u);  // the group let go of the sink
  }
  // Asks the group for another of its interfaces. The result code is not checked, and every caller
  // asks for an interface the group is expected to provide.
  template <class T>
  TComPtr<T> GroupAs(const IID& iid) {
    TComPtr<T> p;
    group_->QueryInterface(iid, p.OutVoid());
    return p;
  }
  // Reads one item synchronously: its value as text, type and quality.
  void ReadOne(OPCHANDLE handle, OPCDATASOURCE source, std::string& text, VARTYPE& type,
               WORD& quality) {
    auto sync = GroupAs<IOPCSyncIO>(IID_IOPCSyncIO);
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    // states[0] is filled only on S_OK; the assertion ends the test before the array is touched
    // otherwise.
    ASSERT_EQ(sync->Read(source, 1, &handle, &states, &errors), S_OK);
    text = TextOf(states[0].vDataValue);
    type = states[0].vDataValue.vt;
    quality = states[0].wQuality;
    // The value's own storage, such as the BSTR of a text value, is released before the array that
    // holds it, or TearDown would count it.
    VariantClear(&states[0].vDataValue);
    CoTaskMemFree(states);
    CoTaskMemFree(errors);
  }
  // Setting the value alone is not enough: ItemChanged marks the entry changed, so that the
  // group's next due tick reports it as a data change.
  void SetStatus(const std::string& value) {
    cache_->SetItemValue("$STATUS", value);
    cache_->ItemChanged("$STATUS");
  }
  // Frees a per-item error array and returns its entries.
  static std::vector<HRESULT> Take(HRESULT* errors, size_t n) {
    std::vector<HRESULT> v(errors, errors + n);
    CoTaskMemFree(errors);
    return v;
  }

  int64_t blocks_before_ = 0;
  std::unique_ptr<TQVRuraDodudDatabase> cache_;
  std::unique_ptr<testing::TOpcTestClient> client_;
  TComPtr<IOPCItemMgt> group_;
  // A fixture member, so it outlives the group. TearDown requires its reference count to be back
  // at zero.
  testing::TRecordingCallback sink_;
  // Drives every tick of the groups. A plain Tick() moves 200 ms, as UpdateRateIsMetWithinOneTick
  // counts.
  testing::TTestClock clock_;
};

// Each case is one item definition, and its client handle is its index, so errors[i] and
// results[i] line up with cases[i]. Item IDs are the cache name, a dot and the entry, matched
// regardless of case ("data.$error" is accepted). The same ID may be added twice, as cases 0 and 7
// show.
TEST_F(OpcGroupTest, AddItemsCases) {
  const struct {
    const char* id;
    VARTYPE type;
    HRESULT error;
  } cases[] = {
      {"DATA.$STATUS", VT_EMPTY, S_OK},
      {"data.$error", VT_I4, S_OK},
      {"DATA.NOSUCH", VT_EMPTY, OPC_E_UNKNOWNITEMID},
      {"", VT_EMPTY, OPC_E_INVALIDITEMID},
      {"NOCACHE.$STATUS", VT_EMPTY, OPC_E_UNKNOWNITEMID},
      {"DATA.$STATUS", VT_ARRAY | VT_BSTR, OPC_E_BADTYPE},
      {"DATA.$STATUS", VT_UI8, OPC_E_BADTYPE},
      {"DATA.$STATUS", VT_I8, S_OK},
  };
  // The definitions only borrow pointers into these strings, so ids must stay alive and unchanged
  // until AddItems and ValidateItems return.
  std::vector<std::u16string> ids;
  std::vector<OPCITEMDEF> defs;
  for (const auto& c : cases) ids.push_back(W(c.id));
  // Pointers are taken in a second loop, after ids has stopped growing. Taking them while pushing
  // would leave earlier pointers dangling when the vector reallocates and moves short strings.
  for (size_t i = 0; i < std::size(cases); ++i) {
    OPCITEMDEF def{};
    def.szItemID = ids[i].data();
    def.hClient = static_cast<OPCHANDLE>(i);
    def.vtRequestedDataType = cases[i].type;
    defs.push_back(def);
  }
  OPCITEMRESULT* results = nullptr;
  HRESULT* errors = nullptr;
  // S_FALSE means the call ran but at least one item failed; here five of the eight do.
  ASSERT_EQ(group_->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors),
            S_FALSE);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(errors[i], cases[i].error);
    // A failed item's result entry has nothing to check.
    if (cases[i].error != S_OK) continue;
    EXPECT_NE(results[i].hServer, 0u);
    // The canonical type is VT_VARIANT whatever was requested, including VT_I4 in case 1 and VT_I8
    // in case 7.
    EXPECT_EQ(results[i].vtCanonicalDataType, VT_VARIANT);
    EXPECT_EQ(results[i].dwAccessRights, OPC_READABLE | OPC_WRITEABLE);
    EXPECT_EQ(results[i].pBlob, nullptr);
  }
  // Distinct entries get distinct, non-zero server handles.
  EXPECT_NE(results[0].hServer, results[1].hServer);
  CoTaskMemFree(results);
  CoTaskMemFree(errors);
  // Looking up an unknown entry must not create it in the cache.
  EXPECT_FALSE(cache_->ItemExists("NOSUCH"));

  // Validation creates nothing and ignores requested types.
  defs[5].vtRequestedDataType = VT_ARRAY | VT_BSTR;
  ASSERT_EQ(
      group_->ValidateItems(static_cast<DWORD>(defs.size()), defs.data(), false, &results, &errors),
      S_FALSE);
  // Validation reports an unknown entry of a known cache as OPC_E_INVALIDITEMID, where AddItems
  // reported OPC_E_UNKNOWNITEMID.
  EXPECT_EQ(errors[2], OPC_E_INVALIDITEMID);
  EXPECT_EQ(errors[3], OPC_E_INVALIDITEMID);
  EXPECT_EQ(errors[5], S_OK);
  // Validation hands out no server handle, even for an item it accepts.
  EXPECT_EQ(results[5].hServer, 0u);
  CoTaskMemFree(results);
  CoTaskMemFree(errors);
  // The argument checks: a zero count or a null array gives E_INVALIDARG, a null results pointer
  // gives E_POINTER, and a count of 0xFFFFFFFF gives E_OUTOFMEMORY.
  EXPECT_EQ(group_->AddItems(0, defs.data(), &results, &errors), E_INVALIDARG);
  EXPECT_EQ(group_->AddItems(1, nullptr, &results, &errors), E_INVALIDARG);
  EXPECT_EQ(group_->AddItems(1, defs.data(), nullptr, &errors), E_POINTER);
  EXPECT_EQ(group_->AddItems(0xFFFFFFFF, defs.data(), &results, &errors), E_OUTOFMEMORY);
}

// Handle 999999 was never issued. It sits between the two real handles in the calls below to show
// per-item errors.
TEST_F(OpcGroupTest, ItemStateChanges) {
  const OPCHANDLE a = client_->AddItem(group_.Get(), "DATA.$STATUS", 1);
  const OPCHANDLE b = client_->AddItem(group_.Get(), "DATA.$ERROR", 2);
  OPCHANDLE handles[] = {a, 999999, b};
  HRESULT* errors = nullptr;
  // With valid and invalid handles mixed, the call succeeds with S_FALSE and the unknown handle
  // gets OPC_E_INVALIDHANDLE. Both real items are now inactive.
  EXPECT_EQ(group_->SetActiveState(3, handles, false, &errors), S_FALSE);
  EXPECT_EQ(Take(errors, 3), (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK}));
  OPCHANDLE clients[] = {11, 12, 13};
  // Client handles pair with server handles by position: a gets 11 (checked below), 12 goes to the
  // unknown handle and is dropped, and b gets 13.
  EXPECT_EQ(group_->SetClientHandles(3, handles, clients, &errors), S_FALSE);
  Take(errors, 3);
  // SetDatatypes gets count 2, so only the first two types are used. a is offered an array type,
  // refuses it and keeps VT_VARIANT; b takes VT_I4.
  VARTYPE types[] = {VT_ARRAY | VT_I4, VT_I4, VT_R8};
  OPCHANDLE known[] = {a, b};
  EXPECT_EQ(group_->SetDatatypes(2, known, types, &errors), S_OK);  // a refused type: still S_OK
  EXPECT_EQ(Take(errors, 2), (std::vector<HRESULT>{OPC_E_BADTYPE, S_OK}));

  TComPtr<IUnknown> e;
  ASSERT_EQ(group_->CreateEnumerator(IID_IEnumOPCItemAttributes, e.Out()), S_OK);
  auto* attributes = static_cast<IEnumOPCItemAttributes*>(
      static_cast<IUnknown*>(e.Get()));  // handed out as the enumerator's own interface
  OPCITEMATTRIBUTES* got = nullptr;
  ULONG fetched = 0;
  // Asking for zero entries still returns kEnumEndReached, and nothing is fetched.
  EXPECT_EQ(attributes->Next(0, &got, &fetched), kEnumEndReached);
  // Asking for three entries when there are two items fetches both and reports the early end.
  ASSERT_EQ(attributes->Next(3, &got, &fetched), kEnumEndReached);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(Narrow(got[0].szItemID), "DATA.$STATUS");
  EXPECT_FALSE(got[0].bActive);
  EXPECT_EQ(got[0].hClient, 11u);
  EXPECT_EQ(got[0].vtRequestedDataType, VT_VARIANT);
  EXPECT_EQ(got[1].vtRequestedDataType, VT_I4);
  // 3 is OPC_READABLE | OPC_WRITEABLE.
  EXPECT_EQ(got[1].dwAccessRights, 3u);
  EXPECT_EQ(got[1].vEUInfo.vt, VT_I4);
  // Each entry's two strings, and then the array itself, belong to the caller.
  for (ULONG i = 0; i < fetched; ++i) {
    CoTaskMemFree(got[i].szAccessPath);
    CoTaskMemFree(got[i].szItemID);
  }
  CoTaskMemFree(got);
  // The cursor is at the end, so Skip(1) reports S_FALSE. After Reset, Skip(2) ends exactly on the
  // last item and succeeds.
  EXPECT_EQ(attributes->Skip(1), S_FALSE);
  EXPECT_EQ(attributes->Reset(), S_OK);
  EXPECT_EQ(attributes->Skip(2), S_OK);

  // Removal reports per item, the same way SetActiveState does.
  EXPECT_EQ(group_->RemoveItems(3, handles, &errors), S_FALSE);
  EXPECT_EQ(Take(errors, 3), (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK}));
  e.Reset();
  // A group with no items yields S_FALSE and no enumerator at all.
  EXPECT_EQ(group_->CreateEnumerator(IID_IEnumOPCItemAttributes, e.Out()), S_FALSE);
  EXPECT_FALSE(e);
}

TEST_F(OpcGroupTest, GroupStateAndNames) {
  auto state = GroupAs<IOPCGroupStateMgt>(IID_IOPCGroupStateMgt);
  DWORD requested = 50, revised = 0;
  // Only the rate is set here; every other pointer is null.
  EXPECT_EQ(state->SetState(&requested, &revised, nullptr, nullptr, nullptr, nullptr, nullptr),
            OPC_S_UNSUPPORTEDRATE);
  // A request of 50 ms is revised to 1000 ms, which OPC_S_UNSUPPORTEDRATE signals. The 250 ms
  // request below is kept as asked.
  EXPECT_EQ(revised, 1000u);
  requested = 250;
  EXPECT_EQ(state->SetState(&requested, &revised, nullptr, nullptr, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(revised, 250u);
  // A second group now holds the name "other".
  auto other = client_->AddGroup("other");
  EXPECT_EQ(state->SetName(W("").c_str()), E_INVALIDARG);
  EXPECT_EQ(state->SetName(W("other").c_str()), OPC_E_DUPLICATENAME);
  EXPECT_EQ(state->SetName(W("g").c_str()), OPC_E_DUPLICATENAME);  // its own name too
  EXPECT_EQ(state->SetName(W("renamed").c_str()), S_OK);
  TComPtr<IUnknown> found;
  EXPECT_EQ(
      client_->Server()->GetGroupByName(W("renamed").c_str(), IID_IOPCGroupStateMgt, found.Out()),
      S_OK);
  // Identity check: the server hands back the group's own IOPCGroupStateMgt pointer, not a
  // wrapper.
  EXPECT_EQ(static_cast<IUnknown*>(state.Get()), found.Get());
  auto state2 = GroupAs<IOPCGroupStateMgt2>(IID_IOPCGroupStateMgt2);
  DWORD keep = 0;
  // Keep-alive, public groups and item deadbands all fail with E_FAIL here, even for an empty
  // request.
  EXPECT_EQ(state2->SetKeepAlive(1000, &keep), E_FAIL);
  auto pub = GroupAs<IOPCPublicGroupStateMgt>(IID_IOPCPublicGroupStateMgt);
  BOOL is_public = true;
  EXPECT_EQ(pub->GetState(&is_public), S_OK);
  EXPECT_FALSE(is_public);
  EXPECT_EQ(pub->MoveToPublic(), E_FAIL);
  auto deadband = GroupAs<IOPCItemDeadbandMgt>(IID_IOPCItemDeadbandMgt);
  EXPECT_EQ(deadband->ClearItemDeadband(0, nullptr, nullptr), E_FAIL);
}

TEST_F(OpcGroupTest, DataChangeCallbacks) {
  // The sink is connected before the item is added, so the first tick reports the item's initial
  // value.
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_), S_OK);
  SetStatus("first");
  const OPCHANDLE handle = client_->AddItem(group_.Get(), "DATA.$STATUS", 5);
  ASSERT_NE(handle, 0u);
  // The first report carries transaction 0 and the client handle 5 that was given to AddItem.
  clock_.Tick();
  auto data = sink_.Of("data");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].Group, 77u);
  EXPECT_EQ(data[0].TransactionId, 0u);
  EXPECT_EQ(data[0].Handles, std::vector<OPCHANDLE>{5});
  EXPECT_EQ(data[0].Values, std::vector<std::string>{"first"});
  EXPECT_EQ(data[0].Qualities, std::vector<WORD>{OPC_QUALITY_GOOD});
  for (int i = 0; i < 10; ++i) clock_.Tick();
  EXPECT_EQ(sink_.Of("data").size(), 1u);  // nothing written, nothing sent
  SetStatus("second");
  // A whole 500 ms update period passes, so the change is due.
  clock_.Tick(500);
  data = sink_.Of("data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1].Values, std::vector<std::string>{"second"});

  // Disabled callbacks: values are still polled and read back.
  auto async = GroupAs<IOPCAsyncIO2>(IID_IOPCAsyncIO2);
  // With callbacks disabled, the group keeps polling: no third callback arrives, yet a cache read
  // sees "third".
  ASSERT_EQ(async->SetEnable(false), S_OK);
  SetStatus("third");
  clock_.Tick(500);
  EXPECT_EQ(sink_.Of("data").size(), 2u);
  std::string text;
  VARTYPE type = 0;
  WORD quality = 0;
  ReadOne(handle, OPC_DS_CACHE, text, type, quality);
  EXPECT_EQ(text, "third");
  // An item with no requested type reads its text as VT_BSTR.
  EXPECT_EQ(type, VT_BSTR);
}

TEST_F(OpcGroupTest, UpdateRateIsMetWithinOneTick) {
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_), S_OK);
  client_->AddItem(group_.Get(), "DATA.$STATUS", 5);
  // The initial report starts the 500 ms period that the ticks below count.
  clock_.Tick();
  ASSERT_EQ(sink_.Of("data").size(), 1u);
  SetStatus("a");
  clock_.Tick();  // 200 ms of the 500 ms rate
  clock_.Tick();  // 400 ms
  EXPECT_EQ(sink_.Of("data").size(), 1u);
  clock_.Tick();  // 600 ms
  // The change is reported at the first tick at or past the rate, not one tick later.
  EXPECT_EQ(sink_.Of("data").size(), 2u);
}

// A value that does not convert to the requested type is reported with
// quality BAD, not passed off as a good reading.
TEST_F(OpcGroupTest, ConversionFailureHasBadQuality) {
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_), S_OK);
  // VT_I4 is requested, so the group converts the text on every poll.
  const OPCHANDLE handle = client_->AddItem(group_.Get(), "DATA.$STATUS", 5, VT_I4);
  SetStatus("12");
  clock_.Tick();
  std::string text;
  VARTYPE type = 0;
  WORD quality = 0;
  ReadOne(handle, OPC_DS_CACHE, text, type, quality);
  EXPECT_EQ(type, VT_I4);
  EXPECT_EQ(text, "12");
  // "12" converts and is reported with GOOD quality.
  EXPECT_EQ(quality, OPC_QUALITY_GOOD);
  SetStatus("abc");
  // "abc" has no VT_I4 form; 1000 ms covers two update periods.
  clock_.Tick(1000);
  ReadOne(handle, OPC_DS_CACHE, text, type, quality);
  EXPECT_EQ(type, VT_I4);
  // The value keeps type VT_I4 and holds the number the failed conversion left, not the earlier
  // 12.
  EXPECT_EQ(text, "-2147352571");
  EXPECT_EQ(quality, OPC_QUALITY_BAD);
  auto data = sink_.Of("data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1].Values, std::vector<std::string>{"-2147352571"});
  EXPECT_EQ(data[1].Qualities, std::vector<WORD>{OPC_QUALITY_BAD});
  // Because an item in the callback is not GOOD, the callback's master quality is S_FALSE.
  EXPECT_EQ(data[1].MasterQuality, S_FALSE);
}

TEST_F(OpcGroupTest, SyncReadQualities) {
  const OPCHANDLE handle = client_->AddItem(group_.Get(), "DATA.$STATUS", 5);
  std::string text;
  VARTYPE type = 0;
  WORD quality = 0;
  ReadOne(handle, OPC_DS_CACHE, text, type, quality);
  EXPECT_EQ(quality, OPC_QUALITY_GOOD);
  auto state = GroupAs<IOPCGroupStateMgt>(IID_IOPCGroupStateMgt);
  BOOL inactive = false;
  // Only the active flag is passed, and false deactivates the group.
  state->SetState(nullptr, nullptr, &inactive, nullptr, nullptr, nullptr, nullptr);
  ReadOne(handle, OPC_DS_CACHE, text, type, quality);
  // Cache reads from an inactive group come back OUT_OF_SERVICE, while device reads still come
  // back GOOD.
  EXPECT_EQ(quality, OPC_QUALITY_OUT_OF_SERVICE);
  ReadOne(handle, OPC_DS_DEVICE, text, type, quality);
  EXPECT_EQ(quality, OPC_QUALITY_GOOD);
  auto sync = GroupAs<IOPCSyncIO>(IID_IOPCSyncIO);
  OPCHANDLE unknown = 424242;
  OPCITEMSTATE* states = nullptr;
  HRESULT* errors = nullptr;
  // An unknown handle makes the read return S_FALSE. Both arrays are still handed out, and the
  // caller frees them.
  ASSERT_EQ(sync->Read(OPC_DS_CACHE, 1, &unknown, &states, &errors), S_FALSE);
  EXPECT_EQ(errors[0], OPC_E_INVALIDHANDLE);
  CoTaskMemFree(states);
  CoTaskMemFree(errors);
  auto sync2 = GroupAs<IOPCSyncIO2>(IID_IOPCSyncIO2);
  // WriteVQT fails with E_FAIL, here with a null value array.
  EXPECT_EQ(sync2->WriteVQT(1, &unknown, nullptr, &errors), E_FAIL);
}

TEST_F(OpcGroupTest, SyncWriteReachesTheCache) {
  const OPCHANDLE handle = client_->AddItem(group_.Get(), "DATA.$STATUS", 5);
  auto sync = GroupAs<IOPCSyncIO>(IID_IOPCSyncIO);
  VARIANT values[2];
  VariantInit(&values[0]);
  VariantInit(&values[1]);
  // values[1] stays VT_EMPTY. It pairs with the unknown handle 31337, so it is never written.
  values[0].vt = VT_R8;
  values[0].dblVal = 2.5;
  OPCHANDLE handles[] = {handle, 31337};
  HRESULT* errors = nullptr;
  EXPECT_EQ(sync->Write(2, handles, values, &errors), S_FALSE);
  EXPECT_EQ(Take(errors, 2), (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE}));
  std::string value;
  cache_->GetItemValue("$STATUS", value);
  // The double 2.5 is stored in the cache as the text "2.5".
  EXPECT_EQ(value, "2.5");
  // A value with no text form is refused, and the cache keeps its value.
  values[0].vt = VT_NULL;
  EXPECT_EQ(sync->Write(1, handles, values, &errors), S_FALSE);
  EXPECT_EQ(Take(errors, 1), std::vector<HRESULT>{OPC_E_BADTYPE});
  cache_->GetItemValue("$STATUS", value);
  EXPECT_EQ(value, "2.5");
}

// A write says what the cache did with it, item by item: an item of another
// cache takes no writes, and a value the cache could not keep (its entry
// purged from a full cache that creates no entries) is no success, in a
// synchronous write as in an asynchronous one.
TEST_F(OpcGroupTest, WritesReportWhatTheCacheDid) {
  // A second cache named "OTHER" with one entry X, reachable from the same group as "OTHER.X".
  TQVDataBase other(16, nullptr, 16, *PosixEnv());
  other.SetCacheName("OTHER");
  ASSERT_TRUE(other.AddItem("X"));
  const OPCHANDLE in_other = client_->AddItem(group_.Get(), "OTHER.X", 1);
  const OPCHANDLE status = client_->AddItem(group_.Get(), "DATA.$STATUS", 2);
  const OPCHANDLE error = client_->AddItem(group_.Get(), "DATA.$ERROR", 3);
  // Every entry is unchanged, so the next look-up of a full cache purges them all.
  cache_->SetAutoCreate(false, "");
  // Setting the limit to the current count makes the cache full, and with auto-create off a purged
  // entry is not made again.
  cache_->Store().MaxCount = static_cast<uint32_t>(cache_->Store().Count());
  VARIANT value;
  VariantInit(&value);
  SetVariantText(&value, "written");
  VARIANT values[] = {value, value};  // the same text twice; cleared once below
  // The first item belongs to another cache and refuses writes; the second was purged and is gone.
  const std::vector<HRESULT> expected = {OPC_E_BADRIGHTS, OPC_E_UNKNOWNITEMID};

  auto sync = GroupAs<IOPCSyncIO>(IID_IOPCSyncIO);
  OPCHANDLE first[] = {in_other, status};
  HRESULT* errors = nullptr;
  EXPECT_EQ(sync->Write(2, first, values, &errors), S_FALSE);
  EXPECT_EQ(Take(errors, 2), expected);
  std::string text = "unset";
  // X still exists and still holds empty text, so the refused write changed nothing.
  EXPECT_TRUE(other.GetItemValue("X", text));
  EXPECT_EQ(text, "");
  // $STATUS was purged, not rewritten.
  EXPECT_FALSE(cache_->ItemExists("$STATUS"));

  auto async = GroupAs<IOPCAsyncIO2>(IID_IOPCAsyncIO2);
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_), S_OK);
  DWORD cancel = 0;
  OPCHANDLE second[] = {in_other, error};
  // Here the asynchronous write is only accepted. The per-item outcomes arrive through
  // OnWriteComplete at the next tick.
  ASSERT_EQ(async->Write(2, second, values, 7, &cancel, &errors), S_OK);
  Take(errors, 2);
  clock_.Tick();
  const auto writes = sink_.Of("write");
  ASSERT_EQ(writes.size(), 1u);
  // Because an item failed, the master error is S_FALSE.
  EXPECT_EQ(writes[0].MasterError, S_FALSE);
  EXPECT_EQ(writes[0].Errors, expected);
  VariantClear(&value);
}

TEST_F(OpcGroupTest, AsyncReadWriteRefreshAndCancel) {
  const OPCHANDLE a = client_->AddItem(group_.Get(), "DATA.$STATUS", 5);
  auto async = GroupAs<IOPCAsyncIO2>(IID_IOPCAsyncIO2);
  DWORD cancel = 0;
  HRESULT* errors = nullptr;
  OPCHANDLE handles[] = {a};
  // With no callback connected, Read, Refresh2 and GetEnable fail with CONNECT_E_NOCONNECTION.
  // Cancel2 of an unknown id fails with E_FAIL.
  EXPECT_EQ(async->Read(1, handles, 9, &cancel, &errors), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 9, &cancel), CONNECT_E_NOCONNECTION);
  BOOL enabled = false;
  EXPECT_EQ(async->GetEnable(&enabled), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(async->Cancel2(12345), E_FAIL);
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_), S_OK);
  clock_.Tick();
  // Drops the initial data change, so that only replies to requests are counted below.
  sink_.Records.clear();
  SetStatus("now");

  ASSERT_EQ(async->Read(1, handles, 9, &cancel, &errors), S_OK);
  Take(errors, 1);
  EXPECT_TRUE(sink_.Of("read").empty());  // not before the tick
  clock_.Tick();
  auto reads = sink_.Of("read");
  ASSERT_EQ(reads.size(), 1u);
  // The read completion carries the caller's transaction id 9 and the item's client handle.
  EXPECT_EQ(reads[0].TransactionId, 9u);
  EXPECT_EQ(reads[0].Handles, std::vector<OPCHANDLE>{5});

  OPCHANDLE unknown_only[] = {4711};
  // When every handle is unknown, the read request returns S_FALSE and reports per item.
  EXPECT_EQ(async->Read(1, unknown_only, 10, &cancel, &errors), S_FALSE);
  EXPECT_EQ(Take(errors, 1), std::vector<HRESULT>{OPC_E_INVALIDHANDLE});

  VARIANT value;
  VariantInit(&value);
  SetVariantText(&value, "cancelled");
  ASSERT_EQ(async->Write(1, handles, &value, 11, &cancel, &errors), S_OK);
  Take(errors, 1);
  // Cancel2 takes the id that the write returned and drops the request before any tick runs it.
  EXPECT_EQ(async->Cancel2(cancel), S_OK);
  VariantClear(&value);
  SetVariantText(&value, "written");
  ASSERT_EQ(async->Write(1, handles, &value, 12, &cancel, &errors), S_OK);
  Take(errors, 1);
  VariantClear(&value);
  clock_.Tick();
  auto writes = sink_.Of("write");
  ASSERT_EQ(writes.size(), 1u);  // the cancelled one never ran
  EXPECT_EQ(writes[0].TransactionId, 12u);
  // The write succeeded for its one item, and its value reached the cache.
  EXPECT_EQ(writes[0].Errors, std::vector<HRESULT>{S_OK});
  std::string text;
  cache_->GetItemValue("$STATUS", text);
  EXPECT_EQ(text, "written");

  sink_.Records.clear();
  // Refresh2 answers through OnDataChange, carrying transaction id 13 instead of 0.
  ASSERT_EQ(async->Refresh2(OPC_DS_DEVICE, 13, &cancel), S_OK);
  clock_.Tick();
  auto refresh = sink_.Of("data");
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(refresh[0].TransactionId, 13u);
  EXPECT_EQ(refresh[0].Values, std::vector<std::string>{"written"});

  auto state = GroupAs<IOPCGroupStateMgt>(IID_IOPCGroupStateMgt);
  BOOL inactive = false;
  // With the group inactive, Refresh2 and RefreshMaxAge both fail with E_FAIL.
  state->SetState(nullptr, nullptr, &inactive, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(async->Refresh2(OPC_DS_CACHE, 14, &cancel), E_FAIL);
  auto async3 = GroupAs<IOPCAsyncIO3>(IID_IOPCAsyncIO3);
  EXPECT_EQ(async3->RefreshMaxAge(0, 1, &cancel), E_FAIL);
}

// A request made before RemoveItems must not land on the item that took the
// removed one's place.
TEST_F(OpcGroupTest, PendingRequestsFollowServerHandles) {
  // $ERROR gets a value of its own, so a write misrouted to b would show below.
  cache_->SetItemValue("$ERROR", "error text");
  const OPCHANDLE a = client_->AddItem(group_.Get(), "DATA.$STATUS", 1);
  const OPCHANDLE b = client_->AddItem(group_.Get(), "DATA.$ERROR", 2);
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_), S_OK);
  clock_.Tick();
  sink_.Records.clear();
  auto async = GroupAs<IOPCAsyncIO2>(IID_IOPCAsyncIO2);
  DWORD cancel = 0;
  HRESULT* errors = nullptr;
  OPCHANDLE first[] = {a};
  VARIANT value;
  VariantInit(&value);
  SetVariantText(&value, "meant for $STATUS");
  // A write (21) and a read (22) for a are queued, and a is then removed before the tick runs
  // them.
  ASSERT_EQ(async->Write(1, first, &value, 21, &cancel, &errors), S_OK);
  Take(errors, 1);
  VariantClear(&value);
  ASSERT_EQ(async->Read(1, first, 22, &cancel, &errors), S_OK);
  Take(errors, 1);
  ASSERT_EQ(group_->RemoveItems(1, first, &errors), S_OK);
  Take(errors, 1);
  clock_.Tick();

  auto writes = sink_.Of("write");
  ASSERT_EQ(writes.size(), 1u);
  // The write still completes under a's client handle 1, with OPC_E_INVALIDHANDLE, instead of
  // writing to b.
  EXPECT_EQ(writes[0].Handles, std::vector<OPCHANDLE>{1});
  EXPECT_EQ(writes[0].Errors, std::vector<HRESULT>{OPC_E_INVALIDHANDLE});
  EXPECT_EQ(writes[0].MasterError, S_FALSE);
  std::string text;
  cache_->GetItemValue("$ERROR", text);
  EXPECT_EQ(text, "error text");
  auto reads = sink_.Of("read");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(reads[0].Handles.empty());  // the removed item is left out
  (void)b;
}

// A callback may call back into the server: remove its own group, release
// the last reference and remove items while the tick is running.
TEST_F(OpcGroupTest, CallbackMayRemoveAndReleaseTheGroup) {
  OPCHANDLE server_handle = 0;
  // server_handle receives the group's server handle, which the callback passes to RemoveGroup.
  auto doomed = client_->AddGroup("doomed", 500, 8, &server_handle);
  const OPCHANDLE a = client_->AddItem(doomed.Get(), "DATA.$STATUS", 1);
  client_->AddItem(doomed.Get(), "DATA.$ERROR", 2);
  ASSERT_EQ(client_->Connect(doomed.Get(), &sink_), S_OK);
  // Kept as a raw pointer because doomed is reset inside the callback; the callback uses raw only
  // before that reset.
  IOPCItemMgt* raw = doomed.Get();
  int calls = 0;
  // Runs during each callback while the tick is still inside the group: it removes an item,
  // force-removes the group and drops the client's last reference.
  sink_.During = [&](const TCallbackRecord&) {
    ++calls;
    HRESULT* errors = nullptr;
    OPCHANDLE handles[] = {a};
    raw->RemoveItems(1, handles, &errors);
    CoTaskMemFree(errors);
    client_->Server()->RemoveGroup(server_handle, true);
    doomed.Reset();  // the client's last reference
  };
  // One tick gives exactly one callback, because the group stops after it.
  clock_.Tick();
  EXPECT_EQ(calls, 1);
  clock_.Tick(1000);
  EXPECT_EQ(calls, 1);  // the group is gone
}

// The same while more requests of the group are waiting and another group
// of the server still has to tick.
TEST_F(OpcGroupTest, CallbackMayReleaseTheGroupWhileRequestsWait) {
  OPCHANDLE server_handle = 0;
  auto doomed = client_->AddGroup("doomed", 500, 8, &server_handle);
  OPCHANDLE after_handle = 0;
  // A second group, added after doomed, whose tick must still happen after doomed goes away.
  auto after = client_->AddGroup("after", 500, 9, &after_handle);
  OPCHANDLE a = client_->AddItem(doomed.Get(), "DATA.$STATUS", 1);
  client_->AddItem(after.Get(), "DATA.$STATUS", 1);
  ASSERT_EQ(client_->Connect(doomed.Get(), &sink_), S_OK);
  testing::TRecordingCallback other;
  ASSERT_EQ(client_->Connect(after.Get(), &other), S_OK);
  TComPtr<IOPCAsyncIO2> async;
  ASSERT_EQ(doomed->QueryInterface(IID_IOPCAsyncIO2, async.OutVoid()), S_OK);
  // Three read requests on doomed wait for the tick.
  for (DWORD transaction : {1u, 2u, 3u}) {
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(async->Read(1, &a, transaction, &cancel, &errors), S_OK);
    CoTaskMemFree(errors);
  }
  // After this, the reset inside the callback drops the client's last reference to doomed.
  async.Reset();
  sink_.During = [&](const TCallbackRecord&) {
    client_->Server()->RemoveGroup(server_handle, true);
    doomed.Reset();
  };
  // The first read completion removes and releases doomed, and its two remaining reads are never
  // delivered.
  clock_.Tick();
  EXPECT_EQ(sink_.Of("read").size(), 1u);  // the group went with its first callback
  EXPECT_EQ(other.Of("data").size(), 1u);  // the next group still ticked
  client_->Server()->RemoveGroup(after_handle, true);
  after.Reset();
  // Removing and releasing the second group also releases its sink.
  EXPECT_EQ(other.Refs, 0u);
}

TEST_F(OpcGroupTest, CloneGroupCopiesItemsAndHandsOutTheAskedInterface) {
  const OPCHANDLE a = client_->AddItem(group_.Get(), "DATA.$STATUS", 5);
  auto state = GroupAs<IOPCGroupStateMgt>(IID_IOPCGroupStateMgt);
  TComPtr<IUnknown> clone;
  // Asked for IOPCItemMgt, CloneGroup fails with E_NOINTERFACE.
  EXPECT_EQ(state->CloneGroup(W("c").c_str(), IID_IOPCItemMgt, clone.Out()), E_NOINTERFACE);
  // The name "g" is taken, so even a clone asked for as IUnknown is refused.
  EXPECT_EQ(state->CloneGroup(W("g").c_str(), IID_IUnknown, clone.Out()), OPC_E_DUPLICATENAME);
  ASSERT_EQ(state->CloneGroup(W("c").c_str(), IID_IOPCGroupStateMgt, clone.Out()), S_OK);
  TComPtr<IOPCGroupStateMgt> asked;
  ASSERT_EQ(clone->QueryInterface(IID_IOPCGroupStateMgt, asked.OutVoid()), S_OK);
  // The clone hands out the interface it was asked for, and the same pointer answers
  // QueryInterface for it.
  EXPECT_EQ(static_cast<IUnknown*>(asked.Get()), clone.Get());
  DWORD rate = 0, lcid = 0;
  BOOL active = true;
  LPWSTR name = nullptr;
  LONG bias = 0;
  FLOAT deadband = 0;
  OPCHANDLE client_group = 0, server_group = 0;
  ASSERT_EQ(
      asked->GetState(&rate, &active, &name, &bias, &deadband, &lcid, &client_group, &server_group),
      S_OK);
  EXPECT_EQ(testing::TakeString(name), "c");
  // The clone starts inactive, under its new name, with the source's rate and client group handle.
  EXPECT_FALSE(active);
  EXPECT_EQ(rate, 500u);
  EXPECT_EQ(client_group, 77u);
  TComPtr<IOPCSyncIO> sync;
  ASSERT_EQ(clone->QueryInterface(IID_IOPCSyncIO, sync.OutVoid()), S_OK);
  OPCHANDLE handles[] = {a};
  OPCITEMSTATE* states = nullptr;
  HRESULT* errors = nullptr;
  ASSERT_EQ(sync->Read(OPC_DS_DEVICE, 1, handles, &states, &errors), S_OK);  // same server handle
  // Items are copied with their server and client handles.
  EXPECT_EQ(states[0].hClient, 5u);
  VariantClear(&states[0].vDataValue);
  CoTaskMemFree(states);
  CoTaskMemFree(errors);
}

TEST_F(OpcGroupTest, CallbackPointReplacesAndClears) {
  testing::TRecordingCallback second;
  DWORD cookie = 0;
  ASSERT_EQ(client_->Connect(group_.Get(), &sink_, &cookie), S_OK);
  // Connecting holds one reference on the sink.
  EXPECT_EQ(sink_.Refs, 1u);
  ASSERT_EQ(client_->Connect(group_.Get(), &second), S_OK);
  // A second Connect replaces the first sink and releases it.
  EXPECT_EQ(sink_.Refs, 0u);  // replaced
  EXPECT_EQ(second.Refs, 1u);
  TComPtr<IConnectionPointContainer> container;
  group_->QueryInterface(IID_IConnectionPointContainer, container.OutVoid());
  TComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
  // The point has a single slot, so the cookie from the first connection disconnects the second
  // sink.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(second.Refs, 0u);
  // Once the slot is empty, Unadvise reports no connection.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  TComPtr<IConnectionPoint> none;
  // A group offers no shutdown connection point.
  EXPECT_EQ(container->FindConnectionPoint(IID_IOPCShutdown, none.Out()), CONNECT_E_NOCONNECTION);
}

}  // namespace
}  // namespace qv::opc
