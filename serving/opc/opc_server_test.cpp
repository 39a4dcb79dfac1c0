// The server object through its published interfaces, as a client in the
// same process uses it.
#include <gtest/gtest.h>

#include <thread>

#include "platform/env/posix_env.h"
#include "serving/opc/testing/opc_test_client.h"
#include "serving/ruradodud_database.h"

namespace qv::opc {
namespace {

using testing::DrainStrings;
using testing::TakeString;
using testing::W;

// Each test gets a fresh system cache and a fresh in-process client. The block count taken before
// setup is compared after teardown, so a test that leaves a handed-out block unfreed fails there.
class OpcServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the cache and client exist, so blocks they allocate during setup must also be
    // gone by TearDown.
    blocks_before_ = TaskBlocksInUse();
    cache_ = CreateSystemCache(nullptr, *PosixEnv());
    client_ = std::make_unique<testing::TOpcTestClient>();
    // Setup fails when the client has no server object.
    ASSERT_NE(client_->Server(), nullptr);
  }
  void TearDown() override {
    // The client goes first, so the server and its groups are released while the cache still
    // exists.
    client_.reset();
    cache_.reset();
    // Every object and every block handed to the client is gone again.
    EXPECT_EQ(TaskBlocksInUse(), blocks_before_);
  }
  // Reads dwGroupCount from GetStatus and frees both blocks GetStatus returns, the vendor string
  // and the structure, so calling it leaves the block count unchanged.
  DWORD GroupCount() {
    OPCSERVERSTATUS* status = nullptr;
    EXPECT_EQ(client_->Server()->GetStatus(&status), S_OK);
    const DWORD n = status->dwGroupCount;
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);
    return n;
  }

  int64_t blocks_before_ = 0;
  std::unique_ptr<TQVRuraDodudDatabase> cache_;
  std::unique_ptr<testing::TOpcTestClient> client_;
};

TEST_F(OpcServerTest, AddGroupNamesAndRates) {
  // Requested rates below 199, including 0, come back revised to 1000 with the success code
  // OPC_S_UNSUPPORTEDRATE. Rates of 199 and above are kept, so 500 stays 500 with S_OK.
  const struct {
    DWORD requested;
    DWORD revised;
    HRESULT hr;
  } rates[] = {{100, 1000, OPC_S_UNSUPPORTEDRATE},
               {0, 1000, OPC_S_UNSUPPORTEDRATE},
               {198, 1000, OPC_S_UNSUPPORTEDRATE},
               {199, 199, S_OK},
               {500, 500, S_OK}};
  IOPCServer* server = client_->Server();
  std::vector<TComPtr<IUnknown>> groups;
  int n = 0;
  // Each case adds a group named rate0, rate1 and so on, so five groups exist after the loop. Each
  // gets a nonzero server handle, even one whose rate was revised.
  for (const auto& c : rates) {
    const std::u16string name = W("rate" + std::to_string(n++));
    OPCHANDLE handle = 0;
    DWORD revised = 0;
    // The slot is created first so the out-pointer points into storage that outlives the call.
    groups.emplace_back();
    EXPECT_EQ(server->AddGroup(name.c_str(), true, c.requested, 1, nullptr, nullptr, 2048, &handle,
                               &revised, IID_IUnknown, groups.back().Out()),
              c.hr);
    EXPECT_EQ(revised, c.revised);
    EXPECT_NE(handle, 0u);
  }
  // Two unnamed groups get two generated names.
  OPCHANDLE h1 = 0, h2 = 0;
  // An empty name asks the server to generate one.
  auto g1 = client_->AddGroup("", 500, 1, &h1);
  auto g2 = client_->AddGroup("", 500, 1, &h2);
  ASSERT_TRUE(g1 && g2);
  auto s1 = DrainStrings([&] {
    TComPtr<IUnknown> e;
    server->CreateGroupEnumerator(OPC_ENUM_PRIVATE, IID_IEnumString, e.Out());
    IEnumString* strings = nullptr;
    e->QueryInterface(IID_IEnumString, reinterpret_cast<void**>(&strings));
    return strings;
  }());
  // The five rate groups plus the two unnamed ones give seven names. Checking indexes 5 and 6
  // relies on the enumerator listing groups in creation order.
  ASSERT_EQ(s1.size(), 7u);
  EXPECT_NE(s1[5], s1[6]);
  EXPECT_FALSE(s1[5].empty());
  // A name in use is refused with server handle 0.
  OPCHANDLE handle = 99;
  DWORD revised = 0;
  TComPtr<IUnknown> dup;
  const std::u16string taken = W("rate0");
  EXPECT_EQ(server->AddGroup(taken.c_str(), true, 500, 1, nullptr, nullptr, 2048, &handle, &revised,
                             IID_IUnknown, dup.Out()),
            OPC_E_DUPLICATENAME);
  EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(dup);
  // Still seven, because the refused duplicate added no group.
  EXPECT_EQ(GroupCount(), 7u);
}

// AddGroup hands out the interface the client asked for; a client calling
// IOPCGroupStateMgt through it must reach GetState, not AddItems.
TEST_F(OpcServerTest, AddGroupReturnsTheRequestedInterface) {
  IOPCServer* server = client_->Server();
  OPCHANDLE handle = 0;
  DWORD revised = 0;
  TComPtr<IOPCGroupStateMgt> state;
  const std::u16string name = W("state");
  ASSERT_EQ(server->AddGroup(name.c_str(), true, 500, 5, nullptr, nullptr, 2048, &handle, &revised,
                             IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(state.Out())),
            S_OK);
  TComPtr<IOPCGroupStateMgt> asked;
  // Asking the returned pointer for the same interface must yield the identical pointer, which
  // shows AddGroup handed out IOPCGroupStateMgt itself.
  ASSERT_EQ(state->QueryInterface(IID_IOPCGroupStateMgt, asked.OutVoid()), S_OK);
  EXPECT_EQ(state.Get(), asked.Get());
  DWORD rate = 0, lcid = 0;
  BOOL active = false;
  LPWSTR got_name = nullptr;
  LONG bias = 0;
  // Preset to 1 so the 0 read back shows GetState wrote it. AddGroup was given no deadband
  // pointer.
  FLOAT deadband = 1;
  OPCHANDLE client_group = 0, server_group = 0;
  ASSERT_EQ(state->GetState(&rate, &active, &got_name, &bias, &deadband, &lcid, &client_group,
                            &server_group),
            S_OK);
  EXPECT_EQ(TakeString(got_name), "state");
  EXPECT_EQ(rate, 500u);
  EXPECT_EQ(client_group, 5u);
  EXPECT_EQ(server_group, handle);
  EXPECT_EQ(deadband, 0.0f);

  // An interface the group does not have: refused, and no group is left.
  TComPtr<IUnknown> none;
  const std::u16string other = W("other");
  // IOPCServer is not an interface a group offers, so AddGroup fails and, as GroupCount shows,
  // does not keep the group.
  EXPECT_EQ(server->AddGroup(other.c_str(), true, 500, 5, nullptr, nullptr, 2048, &handle, &revised,
                             IID_IOPCServer, none.Out()),
            E_NOINTERFACE);
  EXPECT_FALSE(none);
  EXPECT_EQ(GroupCount(), 1u);
}

TEST_F(OpcServerTest, RemoveGroupKeepsGroupsStillInUse) {
  IOPCServer* server = client_->Server();
  OPCHANDLE handle = 0;
  auto group = client_->AddGroup("g", 500, 1, &handle);
  // Handle 0 is refused, while an unknown nonzero handle is accepted with S_OK.
  EXPECT_EQ(server->RemoveGroup(0, false), E_INVALIDARG);
  EXPECT_EQ(server->RemoveGroup(handle + 1000, false), S_OK);
  TComPtr<IOPCItemMgt> second = group;  // the client holds two references
  // With two client references the group counts as in use: RemoveGroup returns OPC_S_INUSE and the
  // group stays counted.
  EXPECT_EQ(server->RemoveGroup(handle, false), OPC_S_INUSE);
  EXPECT_EQ(GroupCount(), 1u);
  second.Reset();
  // Down to the one reference in group, removal succeeds and the count drops to zero, yet the
  // object stays usable through that reference.
  EXPECT_EQ(server->RemoveGroup(handle, false), S_OK);
  EXPECT_EQ(GroupCount(), 0u);
  // The group lives on while the client holds it.
  TComPtr<IOPCGroupStateMgt> state;
  ASSERT_EQ(group->QueryInterface(IID_IOPCGroupStateMgt, state.OutVoid()), S_OK);
  EXPECT_EQ(state->SetName(W("renamed").c_str()), S_OK);
  TComPtr<IUnknown> found;
  // A removed group is no longer found by name, even after a rename.
  EXPECT_EQ(server->GetGroupByName(W("renamed").c_str(), IID_IUnknown, found.Out()), E_INVALIDARG);
  // Removal by force ignores the references.
  OPCHANDLE forced = 0;
  auto held = client_->AddGroup("f", 500, 1, &forced);
  TComPtr<IOPCItemMgt> extra = held;
  // The force flag removes the group despite the two references held through held and extra.
  EXPECT_EQ(server->RemoveGroup(forced, true), S_OK);
  EXPECT_EQ(GroupCount(), 0u);
}

TEST_F(OpcServerTest, GroupEnumeratorsByScope) {
  IOPCServer* server = client_->Server();
  auto a = client_->AddGroup("a");
  auto b = client_->AddGroup("b");
  // Scopes follow OPCENUMSCOPE. The private scopes (1, 4) and the all scopes (3, 6) list both
  // groups, and the public scopes (2, 5) list none, so client-added groups count as private. 0 and
  // 7 lie outside the enumeration.
  const struct {
    DWORD scope;
    HRESULT hr;
    size_t count;
  } cases[] = {{1, S_OK, 2}, {4, S_OK, 2}, {2, S_OK, 0},         {5, S_OK, 0},
               {3, S_OK, 2}, {6, S_OK, 2}, {0, E_INVALIDARG, 0}, {7, E_INVALIDARG, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    TComPtr<IUnknown> e;
    EXPECT_EQ(
        server->CreateGroupEnumerator(static_cast<OPCENUMSCOPE>(c.scope), IID_IEnumString, e.Out()),
        c.hr);
    if (c.hr != S_OK) continue;
    IEnumString* strings = nullptr;
    ASSERT_EQ(e->QueryInterface(IID_IEnumString, reinterpret_cast<void**>(&strings)), S_OK);
    EXPECT_EQ(DrainStrings(strings).size(), c.count);
    TComPtr<IUnknown> u;
    EXPECT_EQ(server->CreateGroupEnumerator(static_cast<OPCENUMSCOPE>(c.scope), IID_IEnumUnknown,
                                            u.Out()),
              S_OK);
    EXPECT_EQ(static_cast<bool>(u), c.count > 0);  // no enumerator when there are no groups
  }
  TComPtr<IUnknown> e;
  // Only an enumerator interface may be requested; IOPCServer is refused.
  EXPECT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IOPCServer, e.Out()), E_NOINTERFACE);

  // The unknown enumerator hands out counted references.
  TComPtr<IUnknown> u;
  ASSERT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumUnknown, u.Out()), S_OK);
  IEnumUnknown* unknowns = static_cast<IEnumUnknown*>(u.Get());
  IUnknown* got[3] = {};
  ULONG fetched = 0;
  // Asking for zero elements already returns the end code kEnumEndReached.
  EXPECT_EQ(unknowns->Next(0, got, &fetched), kEnumEndReached);
  // Asking for more than one element requires a fetched counter; without one the call is refused.
  EXPECT_EQ(unknowns->Next(3, got, nullptr), E_INVALIDARG);
  // Three are asked for but two groups exist, so both come back with fetched set to 2 and the end
  // code. got[0] and got[1] now hold references the test must release.
  EXPECT_EQ(unknowns->Next(3, got, &fetched), kEnumEndReached);
  ASSERT_EQ(fetched, 2u);
  // The enumerator is already past both groups, so Skip(1) falls short and returns S_FALSE.
  EXPECT_EQ(unknowns->Skip(1), S_FALSE);
  EXPECT_EQ(unknowns->Reset(), S_OK);
  // After Reset, skipping exactly the two groups succeeds.
  EXPECT_EQ(unknowns->Skip(2), S_OK);
  TComPtr<IEnumUnknown> clone;
  ASSERT_EQ(unknowns->Clone(clone.Out()), S_OK);
  IUnknown* first = nullptr;
  // The clone starts at the first group, not at the end where Skip(2) left the original. It
  // returns the same object the first Next did.
  EXPECT_EQ(clone->Next(1, &first, &fetched), S_OK);
  EXPECT_EQ(first, got[0]);
  // Each pointer handed out carries a reference: one from the clone and two from the first Next.
  first->Release();
  got[0]->Release();
  got[1]->Release();
}

TEST_F(OpcServerTest, Locales) {
  auto common = client_->As<IOPCCommon>(IID_IOPCCommon);
  LCID lcid = 0;
  // A new server starts at locale 2048.
  EXPECT_EQ(common->GetLocaleID(&lcid), S_OK);
  EXPECT_EQ(lcid, 2048u);
  // 1031 is not among the available IDs, so it is refused and the locale stays 2048.
  EXPECT_EQ(common->SetLocaleID(1031), E_INVALIDARG);
  EXPECT_EQ(common->GetLocaleID(&lcid), S_OK);
  EXPECT_EQ(lcid, 2048u);
  EXPECT_EQ(common->SetLocaleID(1024), S_OK);
  EXPECT_EQ(common->GetLocaleID(&lcid), S_OK);
  EXPECT_EQ(lcid, 1024u);
  DWORD count = 0;
  LCID* ids = nullptr;
  // The available list holds exactly the two accepted IDs, 2048 first, in an array the caller
  // frees.
  ASSERT_EQ(common->QueryAvailableLocaleIDs(&count, &ids), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 2048u);
  EXPECT_EQ(ids[1], 1024u);
  CoTaskMemFree(ids);
  EXPECT_EQ(common->SetClientName(W("test client").c_str()), S_OK);
}

TEST_F(OpcServerTest, BrowsePositionMoves) {
  auto browse = client_->As<IOPCBrowseServerAddressSpace>(IID_IOPCBrowseServerAddressSpace);
  OPCNAMESPACETYPE type{};
  EXPECT_EQ(browse->QueryOrganization(&type), S_OK);
  EXPECT_EQ(type, OPC_NS_HIERARCHIAL);
  // The steps run in order against one browse position. UP at the root fails, DOWN to an unknown
  // name is invalid, DOWN to data matches DATA despite the case, a second DOWN finds no data under
  // DATA, and UP returns to the root where another UP fails. TO reaches DATA, refuses an empty
  // string but takes a null target as the root. A direction past the defined three is invalid.
  const struct {
    OPCBROWSEDIRECTION direction;
    const char* target;  // null: a null string
    HRESULT hr;
  } steps[] = {
      {OPC_BROWSE_UP, nullptr, E_FAIL}, {OPC_BROWSE_DOWN, "nothing", E_INVALIDARG},
      {OPC_BROWSE_DOWN, "data", S_OK},  {OPC_BROWSE_DOWN, "data", E_INVALIDARG},
      {OPC_BROWSE_UP, nullptr, S_OK},   {OPC_BROWSE_UP, nullptr, E_FAIL},
      {OPC_BROWSE_TO, "DATA", S_OK},    {OPC_BROWSE_TO, "", E_INVALIDARG},
      {OPC_BROWSE_TO, nullptr, S_OK},   {static_cast<OPCBROWSEDIRECTION>(4), "DATA", E_INVALIDARG},
  };
  for (const auto& s : steps) {
    const std::u16string target = W(s.target ? s.target : "");
    EXPECT_EQ(browse->ChangeBrowsePosition(s.direction, s.target ? target.c_str() : nullptr), s.hr)
        << s.direction << " " << (s.target ? s.target : "(null)");
  }
}

TEST_F(OpcServerTest, BrowseItemIDs) {
  auto browse = client_->As<IOPCBrowseServerAddressSpace>(IID_IOPCBrowseServerAddressSpace);
  auto list = [&](OPCBROWSETYPE type) {
    IEnumString* e = nullptr;
    // Browses at the current position with no filter, no data type and no access-rights
    // restriction.
    EXPECT_EQ(browse->BrowseOPCItemIDs(type, nullptr, VT_EMPTY, 0, &e), S_OK);
    return DrainStrings(e);
  };
  // At the root the only branch is DATA, and there are no leaves.
  EXPECT_EQ(list(OPC_BRANCH), std::vector<std::string>{"DATA"});
  EXPECT_TRUE(list(OPC_LEAF).empty());
  ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, W("DATA").c_str()), S_OK);
  EXPECT_TRUE(list(OPC_BRANCH).empty());
  // Inside DATA the leaves are the three built-in entries, listed alphabetically.
  EXPECT_EQ(list(OPC_LEAF), (std::vector<std::string>{"$DBSTATUS", "$ERROR", "$STATUS"}));
  // OPC_FLAT gives full item IDs with the branch name as prefix.
  EXPECT_EQ(list(OPC_FLAT),
            (std::vector<std::string>{"DATA.$DBSTATUS", "DATA.$ERROR", "DATA.$STATUS"}));
  EXPECT_TRUE(list(OPC_LEAF).empty());  // Flat went back to the root
  IEnumString* e = nullptr;
  // A browse type outside OPCBROWSETYPE is refused.
  EXPECT_EQ(browse->BrowseOPCItemIDs(static_cast<OPCBROWSETYPE>(9), nullptr, VT_EMPTY, 0, &e),
            E_INVALIDARG);
  // Access paths are not implemented, and the output pointer is left null.
  EXPECT_EQ(browse->BrowseAccessPaths(W("DATA.$STATUS").c_str(), &e), E_NOTIMPL);
  EXPECT_EQ(e, nullptr);
}

TEST_F(OpcServerTest, GetItemIDUsesTheRegisteredLetterCase) {
  auto browse = client_->As<IOPCBrowseServerAddressSpace>(IID_IOPCBrowseServerAddressSpace);
  LPWSTR id = nullptr;
  std::u16string empty = W("");
  // An empty name resolves to an empty ID.
  ASSERT_EQ(browse->GetItemID(empty.data(), &id), S_OK);
  EXPECT_EQ(TakeString(id), "");
  std::u16string first = W("DATA.$Status");  // the first registration of this ID
  ASSERT_EQ(browse->GetItemID(first.data(), &id), S_OK);
  const std::string registered = TakeString(id);
  // The test does not fix which letter case the server keeps. It only requires later lookups to
  // reuse that case.
  EXPECT_TRUE(registered == "DATA.$Status" || registered == "DATA.$STATUS" ||
              registered == "DATA.$status");
  ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, W("DATA").c_str()), S_OK);
  std::u16string lower = W("$status");
  // A relative lower-case name under DATA resolves to the same registered ID, letter case
  // included.
  ASSERT_EQ(browse->GetItemID(lower.data(), &id), S_OK);
  EXPECT_EQ(TakeString(id), registered);
  std::u16string unknown = W("NOSUCH");
  // An unknown name fails and leaves the output null.
  EXPECT_EQ(browse->GetItemID(unknown.data(), &id), OPC_E_UNKNOWNITEMID);
  EXPECT_EQ(id, nullptr);
}

TEST_F(OpcServerTest, ItemProperties) {
  // Gives $STATUS a known value for the Value property to return.
  cache_->SetItemValue("$STATUS", "running");
  auto props = client_->As<IOPCItemProperties>(IID_IOPCItemProperties);
  std::u16string item = W("DATA.$STATUS");
  std::u16string unknown = W("DATA.NONE");
  DWORD count = 0;
  DWORD* ids = nullptr;
  LPWSTR* descriptions = nullptr;
  VARTYPE* types = nullptr;
  ASSERT_EQ(props->QueryAvailableProperties(item.data(), &count, &ids, &descriptions, &types),
            S_OK);
  // The item has exactly two properties: ID 0 is Value of type VT_VARIANT, and ID 1 is Name of
  // type VT_BSTR.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 1u);
  EXPECT_EQ(TakeString(descriptions[0]), "Value");
  EXPECT_EQ(TakeString(descriptions[1]), "Name");
  EXPECT_EQ(types[0], VT_VARIANT);
  EXPECT_EQ(types[1], VT_BSTR);
  for (void* b :
       {static_cast<void*>(ids), static_cast<void*>(descriptions), static_cast<void*>(types)})
    CoTaskMemFree(b);
  // Here an unknown item yields OPC_E_INVALIDITEMID, not OPC_E_UNKNOWNITEMID.
  EXPECT_EQ(props->QueryAvailableProperties(unknown.data(), &count, &ids, &descriptions, &types),
            OPC_E_INVALIDITEMID);

  DWORD wanted[] = {0, 1, 5};
  VARIANT* values = nullptr;
  HRESULT* errors = nullptr;
  // Property 5 does not exist, so the call returns S_FALSE and only errors[2] carries
  // OPC_E_INVALID_PID. The value and name still come back.
  ASSERT_EQ(props->GetItemProperties(item.data(), 3, wanted, &values, &errors), S_FALSE);
  EXPECT_EQ(testing::TextOf(values[0]), "running");
  EXPECT_EQ(testing::TextOf(values[1]), "DATA.$STATUS");
  EXPECT_EQ(errors[2], OPC_E_INVALID_PID);
  for (int i = 0; i < 3; ++i) VariantClear(&values[i]);
  CoTaskMemFree(values);
  CoTaskMemFree(errors);
  EXPECT_EQ(props->GetItemProperties(unknown.data(), 3, wanted, &values, &errors),
            OPC_E_INVALIDITEMID);

  LPWSTR* new_ids = nullptr;
  // Only the first two property IDs are looked up. Property 0 maps to the item's own ID with S_OK.
  // Property 1 still returns the ID string but is flagged OPC_E_UNKNOWNITEMID, while the call as a
  // whole returns S_OK.
  ASSERT_EQ(props->LookupItemIDs(item.data(), 2, wanted, &new_ids, &errors), S_OK);
  EXPECT_EQ(TakeString(new_ids[0]), "DATA.$STATUS");
  EXPECT_EQ(TakeString(new_ids[1]), "DATA.$STATUS");
  EXPECT_EQ(errors[0], S_OK);
  EXPECT_EQ(errors[1], OPC_E_UNKNOWNITEMID);
  CoTaskMemFree(new_ids);
  CoTaskMemFree(errors);
}

// Frees a Browse result from the inside out: each element's name and ID, each property's strings
// and value, then the property array, then the element array. count must be the count Browse
// returned.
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

TEST_F(OpcServerTest, Browse3) {
  cache_->SetItemValue("$ERROR", "bad");
  auto browse = client_->As<IOPCBrowse>(IID_IOPCBrowse);
  BOOL more = true;
  DWORD count = 0;
  OPCBROWSEELEMENT* elements = nullptr;
  // A null item ID browses the root and returns one element, DATA, flagged as having children,
  // with nothing more to fetch.
  ASSERT_EQ(browse->Browse(nullptr, nullptr, 0, OPC_BROWSE_FILTER_ALL, nullptr, nullptr, false,
                           false, 0, nullptr, &more, &count, &elements),
            S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_FALSE(more);
  EXPECT_EQ(Narrow(elements[0].szItemID), "DATA");
  EXPECT_EQ(elements[0].dwFlagValue, OPC_BROWSE_HASCHILDREN);
  FreeElements(elements, count);

  std::u16string data = W("data");
  // Browsing data with a limit of 2 and properties requested returns two of the three leaves and
  // sets more. IDs keep the client's lower-case data prefix, and the $ERROR element carries its
  // Value and Name.
  ASSERT_EQ(browse->Browse(data.data(), nullptr, 2, OPC_BROWSE_FILTER_ALL, nullptr, nullptr, true,
                           true, 0, nullptr, &more, &count, &elements),
            S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_TRUE(more);
  EXPECT_EQ(Narrow(elements[1].szName), "$ERROR");
  EXPECT_EQ(Narrow(elements[1].szItemID), "data.$ERROR");
  EXPECT_EQ(elements[1].dwFlagValue, OPC_BROWSE_ISITEM);
  ASSERT_EQ(elements[1].ItemProperties.dwNumProperties, 2u);
  EXPECT_EQ(testing::TextOf(elements[1].ItemProperties.pItemProperties[0].vValue), "bad");
  EXPECT_EQ(testing::TextOf(elements[1].ItemProperties.pItemProperties[1].vValue), "data.$ERROR");
  FreeElements(elements, count);

  std::u16string none = W("NOPE");
  std::u16string empty = W("");
  // Unlike a null ID, an empty string is not the root and fails like an unknown ID.
  EXPECT_EQ(browse->Browse(none.data(), nullptr, 0, OPC_BROWSE_FILTER_ALL, nullptr, nullptr, false,
                           false, 0, nullptr, &more, &count, &elements),
            OPC_E_UNKNOWNITEMID);
  EXPECT_EQ(browse->Browse(empty.data(), nullptr, 0, OPC_BROWSE_FILTER_ALL, nullptr, nullptr, false,
                           false, 0, nullptr, &more, &count, &elements),
            OPC_E_UNKNOWNITEMID);

  std::u16string good = W("DATA.$ERROR");
  std::u16string bad = W("DATA.NONE");
  LPWSTR ids[] = {good.data(), bad.data()};
  // Property 7 does not exist and DATA.NONE is unknown, so GetProperties returns E_FAIL. The known
  // item still reports its Name value, with the missing property marked OPC_E_INVALIDITEMID, and
  // the unknown item gets a record-level error.
  DWORD wanted[] = {1, 7};
  OPCITEMPROPERTIES* records = nullptr;
  ASSERT_EQ(browse->GetProperties(2, ids, true, 2, wanted, &records), E_FAIL);
  ASSERT_EQ(records[0].dwNumProperties, 2u);
  EXPECT_EQ(testing::TextOf(records[0].pItemProperties[0].vValue), "DATA.$ERROR");
  EXPECT_EQ(records[0].pItemProperties[1].hrErrorID, OPC_E_INVALIDITEMID);
  EXPECT_EQ(records[1].hrErrorID, OPC_E_INVALIDITEMID);
  // Both records are freed property by property so the block count in TearDown holds.
  for (int i = 0; i < 2; ++i) {
    for (DWORD j = 0; j < records[i].dwNumProperties; ++j) {
      CoTaskMemFree(records[i].pItemProperties[j].szItemID);
      CoTaskMemFree(records[i].pItemProperties[j].szDescription);
      VariantClear(&records[i].pItemProperties[j].vValue);
    }
    CoTaskMemFree(records[i].pItemProperties);
  }
  CoTaskMemFree(records);
}

TEST_F(OpcServerTest, ItemIOReadsAndWritesTheCache) {
  auto io = client_->As<IOPCItemIO>(IID_IOPCItemIO);
  std::u16string status = W("DATA.$STATUS");
  std::u16string none = W("DATA.NONE");
  LPCWSTR ids[] = {status.c_str(), none.c_str()};
  OPCITEMVQT vqt[2] = {};
  SetVariantText(&vqt[0].vDataValue, "written");
  SetVariantI4(&vqt[1].vDataValue, 1);
  HRESULT* errors = nullptr;
  // With one good and one unknown ID, the call returns S_FALSE with per-item errors, and the known
  // entry is still written.
  ASSERT_EQ(io->WriteVQT(2, ids, vqt, &errors), S_FALSE);
  EXPECT_EQ(errors[0], S_OK);
  EXPECT_EQ(errors[1], OPC_E_UNKNOWNITEMID);
  CoTaskMemFree(errors);
  VariantClear(&vqt[0].vDataValue);
  std::string value;
  cache_->GetItemValue("$STATUS", value);
  EXPECT_EQ(value, "written");
  EXPECT_FALSE(cache_->ItemExists("NONE"));  // unknown IDs create nothing

  VARIANT* values = nullptr;
  WORD* qualities = nullptr;
  FILETIME* times = nullptr;
  // Read with no max-age array returns the value just written, with GOOD quality and a nonzero
  // time stamp.
  ASSERT_EQ(io->Read(2, ids, nullptr, &values, &qualities, &times, &errors), S_FALSE);
  EXPECT_EQ(testing::TextOf(values[0]), "written");
  EXPECT_EQ(qualities[0], OPC_QUALITY_GOOD);
  EXPECT_NE(FileTimeTicks(times[0]), 0u);
  EXPECT_EQ(errors[1], OPC_E_UNKNOWNITEMID);
  VariantClear(&values[0]);
  for (void* b : {static_cast<void*>(values), static_cast<void*>(qualities),
                  static_cast<void*>(times), static_cast<void*>(errors)})
    CoTaskMemFree(b);
  // A count of zero is refused by both calls.
  EXPECT_EQ(io->Read(0, ids, nullptr, &values, &qualities, &times, &errors), E_INVALIDARG);
  EXPECT_EQ(io->WriteVQT(0, ids, vqt, &errors), E_INVALIDARG);
}

// A WriteVQT that the cache could not keep (the entry purged from a full
// cache that creates no entries) is reported for that item.
TEST_F(OpcServerTest, ItemIOReportsAWriteTheCacheCouldNotKeep) {
  // With auto-creation off and MaxCount equal to the present count, the store has no room, and the
  // write is not kept.
  cache_->SetAutoCreate(false, "");
  cache_->Store().MaxCount = static_cast<uint32_t>(cache_->Store().Count());
  auto io = client_->As<IOPCItemIO>(IID_IOPCItemIO);
  std::u16string status = W("DATA.$STATUS");
  LPCWSTR ids[] = {status.c_str()};
  OPCITEMVQT vqt[1] = {};
  SetVariantText(&vqt[0].vDataValue, "lost");
  HRESULT* errors = nullptr;
  ASSERT_EQ(io->WriteVQT(1, ids, vqt, &errors), S_FALSE);
  EXPECT_EQ(errors[0], OPC_E_UNKNOWNITEMID);
  CoTaskMemFree(errors);
  VariantClear(&vqt[0].vDataValue);
  // The entry is gone from the cache, which matches the error reported for the item.
  EXPECT_FALSE(cache_->ItemExists("$STATUS"));
}

TEST_F(OpcServerTest, StatusReport) {
  auto group = client_->AddGroup("one");
  OPCSERVERSTATUS* status = nullptr;
  // A null output pointer is refused.
  EXPECT_EQ(client_->Server()->GetStatus(nullptr), E_INVALIDARG);
  ASSERT_EQ(client_->Server()->GetStatus(&status), S_OK);
  EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
  EXPECT_EQ(status->dwGroupCount, 1u);
  EXPECT_EQ(status->dwBandWidth, 100u);
  EXPECT_EQ(status->wMajorVersion, 1);
  EXPECT_EQ(status->wMinorVersion, 2);
  EXPECT_EQ(status->wBuildNumber, 5);
  EXPECT_EQ(Narrow(status->szVendorInfo), "QUVANET");
  EXPECT_NE(FileTimeTicks(status->ftLastUpdateTime), 0u);  // the group's creation
  // Start time and current time agree to within a few seconds.
  const double gap = static_cast<double>(FileTimeTicks(status->ftCurrentTime)) -
                     static_cast<double>(FileTimeTicks(status->ftStartTime));
  // FILETIME counts 100 ns ticks, so 5e7 ticks are five seconds.
  EXPECT_LT(std::abs(gap), 5e7);
  CoTaskMemFree(status->szVendorInfo);
  CoTaskMemFree(status);
}

TEST_F(OpcServerTest, CallsFromAnotherThreadAreRefused) {
  auto group = client_->AddGroup("g");
  auto common = client_->As<IOPCCommon>(IID_IOPCCommon);
  TComPtr<IOPCGroupStateMgt> state;
  group->QueryInterface(IID_IOPCGroupStateMgt, state.OutVoid());
  HRESULT from_server = S_OK, from_common = S_OK, from_group = S_OK;
  // The worker captures by reference, and join() completes before the checks read the three
  // results.
  std::thread other([&] {
    OPCSERVERSTATUS* status = nullptr;
    from_server = client_->Server()->GetStatus(&status);
    from_common = common->SetLocaleID(1024);
    from_group = state->SetName(W("x").c_str());
  });
  other.join();
  // The server, common and group interfaces all refuse calls made from a thread other than the
  // test's own.
  EXPECT_EQ(from_server, RPC_E_WRONG_THREAD);
  EXPECT_EQ(from_common, RPC_E_WRONG_THREAD);
  EXPECT_EQ(from_group, RPC_E_WRONG_THREAD);
}

// A stack-held sink whose Release only counts down and never deletes, so the test can read refs
// after the server lets go.
class TShutdownSink final : public IOPCShutdown {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IOPCShutdown) return E_NOINTERFACE;
    *object = static_cast<IOPCShutdown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT ShutdownRequest(LPCWSTR) override { return S_OK; }
  ULONG refs = 0;
};

TEST_F(OpcServerTest, ShutdownConnectionPointTakesOneSink) {
  auto container = client_->As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  TComPtr<IConnectionPoint> point;
  // The container offers a shutdown connection point but none for data callbacks.
  EXPECT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()),
            CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(IID_IOPCShutdown, point.Out()), S_OK);
  TShutdownSink sink, second;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  // Advise takes one reference on the sink.
  EXPECT_EQ(sink.refs, 1u);
  DWORD refused = 0;
  // The point holds a single sink, so a second Advise is refused while the first is connected.
  EXPECT_EQ(point->Advise(&second, &refused), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // Unadvise gives that reference back.
  EXPECT_EQ(sink.refs, 0u);
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  point.Reset();
  container.Reset();
  client_.reset();  // the server releases the sink when it goes
  EXPECT_EQ(sink.refs, 0u);
}

TEST_F(OpcServerTest, PersistAndDispatchAnswerWithoutEffect) {
  auto persist = client_->As<IPersistFile>(IID_IPersistFile);
  ASSERT_TRUE(persist);
  // IPersistFile answers but keeps no state: nothing is dirty, and Load returns S_FALSE.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(persist->Load(W("x").c_str(), 0), S_FALSE);
  CLSID clsid{};
  persist->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_DA3);
  auto dispatch = client_->As<IDispatch>(IID_IDA3);
  ASSERT_TRUE(dispatch);
  UINT n = 9;
  // The automation interface reports no type information.
  EXPECT_EQ(dispatch->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 0u);
}

TEST_F(OpcServerTest, MissingPointersAndHugeCounts) {
  IOPCServer* server = client_->Server();
  OPCHANDLE handle = 0;
  DWORD revised = 0;
  // A null out-pointer for the group yields E_POINTER.
  EXPECT_EQ(server->AddGroup(nullptr, true, 500, 1, nullptr, nullptr, 2048, &handle, &revised,
                             IID_IUnknown, nullptr),
            E_POINTER);
  // GetGroupByName and GetErrorString answer a null out-pointer with E_INVALIDARG instead.
  EXPECT_EQ(server->GetGroupByName(W("x").c_str(), IID_IUnknown, nullptr), E_INVALIDARG);
  EXPECT_EQ(server->GetErrorString(E_FAIL, 0, nullptr), E_INVALIDARG);
  auto io = client_->As<IOPCItemIO>(IID_IOPCItemIO);
  VARIANT* values = nullptr;
  WORD* qualities = nullptr;
  FILETIME* times = nullptr;
  HRESULT* errors = nullptr;
  std::u16string id = W("DATA.$STATUS");
  LPCWSTR ids[] = {id.c_str()};
  // A null ID array is an invalid argument, while a null values pointer yields E_POINTER.
  EXPECT_EQ(io->Read(1, nullptr, nullptr, &values, &qualities, &times, &errors), E_INVALIDARG);
  EXPECT_EQ(io->Read(1, ids, nullptr, nullptr, &qualities, &times, &errors), E_POINTER);
  // A count no allocation can serve fails before the arrays are read.
  EXPECT_EQ(io->Read(0xFFFFFFFF, ids, nullptr, &values, &qualities, &times, &errors),
            E_OUTOFMEMORY);
  // values stays null after that failure.
  EXPECT_EQ(values, nullptr);
  // Out of memory part way: what was allocated for the call is freed.
  for (int successes = 0; successes < 4; ++successes) {
    // Each pass lets 0 to 3 allocations succeed before failing the next, so Read fails at a
    // different allocation each time. TearDown's block count then shows that each partial call
    // freed what it had allocated.
    FailTaskAllocAfterForTesting(successes);
    EXPECT_EQ(io->Read(1, ids, nullptr, &values, &qualities, &times, &errors), E_OUTOFMEMORY);
  }
  FailTaskAllocAfterForTesting(-1);
}

}  // namespace
}  // namespace qv::opc
