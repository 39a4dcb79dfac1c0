// The OPC group tick over 1,000 active items: the cost of one timed update
// when nothing changed (microseconds per tick), and item changes delivered
// through OnDataChange per second when every item changes, beside the bare
// loop of GetItemValueAndTime over the same items in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/env/posix_env.h"
#include "serving/com/task_allocator.h"
#include "serving/opc/da3.h"
#include "serving/opc/server_list.h"
#include "serving/ruradodud_database.h"

namespace {

using namespace qv::opc;  // NOLINT

// Builds a fixture of a system cache with kItems items, an OPC server made through TDA3, one group
// holding every item and a counting callback advised on that group, then times three loops over
// it. Tick moves the fixture's clock on and calls OpcServerTickAll, which is what makes the group
// check its items and call OnDataChange. Each benchmark builds its own fixture, so the
// constructor's first Tick has already reported every item before timing starts. kItems sets both
// the cache size and the group size.
constexpr int kItems = 1000;

// The callback is a member of the fixture, not a heap object: AddRef and Release always return 1
// and never delete it.
class TCountingCallback final : public IOPCDataCallback {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    // Only IUnknown and IOPCDataCallback are answered; any other IID returns E_NOINTERFACE and
    // leaves `object` untouched.
    if (iid != IID_IUnknown && iid != IID_IOPCDataCallback) return E_NOINTERFACE;
    *object = static_cast<IOPCDataCallback*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD count, OPCHANDLE*, VARIANT*, WORD*,
                       FILETIME*, HRESULT*) override {
    // Counts item changes, not calls: one OnDataChange carrying 1,000 items adds 1,000.
    Delivered += count;
    return S_OK;
  }
  HRESULT OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*,
                         FILETIME*, HRESULT*) override {
    return S_OK;
  }
  HRESULT OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override {
    return S_OK;
  }
  HRESULT OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }
  int64_t Delivered = 0;
};

std::string ItemName(int i) {
  char name[16];
  // Zero-padded to four digits: 7 gives "I0007", 999 gives "I0999"; the 16-byte buffer holds any
  // of them.
  std::snprintf(name, sizeof name, "I%04d", i);
  return name;
}

// The system cache with 1,000 items, a server and one group holding them all.
struct TFixture {
  TFixture() : Cache(qv::CreateSystemCache(nullptr, *qv::PosixEnv())) {
    for (int i = 0; i < kItems; ++i) Cache->SetItemValue(ItemName(i), "0");
    TDA3::CreateInstance(IID_IOPCServer, Server.OutVoid());
    OPCHANDLE handle = 0;
    DWORD rate = 0;
    Server->AddGroup(u"bench", 1, 200, 1, nullptr, nullptr, 2048, &handle, &rate, IID_IOPCItemMgt,
                     reinterpret_cast<LPUNKNOWN*>(Group.Out()));
    std::vector<std::u16string> ids;
    std::vector<OPCITEMDEF> defs;
    // All IDs are built before any definition takes `ids[i].data()`, so no later push_back can
    // reallocate `ids` under those pointers.
    for (int i = 0; i < kItems; ++i) ids.push_back(Widen("DATA." + ItemName(i)));
    for (int i = 0; i < kItems; ++i)
      defs.push_back({nullptr, ids[i].data(), 1, static_cast<OPCHANDLE>(i), 0, nullptr, 0, 0});
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    Group->AddItems(kItems, defs.data(), &results, &errors);
    // AddItems allocates both arrays; they are freed here without being read.
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
    TComPtr<IConnectionPointContainer> cpc;
    Group->QueryInterface(IID_IConnectionPointContainer, cpc.OutVoid());
    TComPtr<IConnectionPoint> cp;
    cpc->FindConnectionPoint(IID_IOPCDataCallback, cp.Out());
    DWORD cookie = 0;
    cp->Advise(&Callback, &cookie);
    Tick();  // the first check reports every item
  }
  void Tick() {
    // Now counts days, so 0.2 / 86400 moves it by 0.2 seconds per tick.
    Now += 0.2 / 86400.0;
    OpcServerTickAll(Now);
  }
  std::unique_ptr<qv::TQVRuraDodudDatabase> Cache;
  TComPtr<IOPCServer> Server;
  TComPtr<IOPCItemMgt> Group;
  TCountingCallback Callback;
  double Now = 46000.5;
};

void BM_GroupTickNoChange(benchmark::State& state) {
  TFixture f;
  for (auto _ : state) f.Tick();
  // Counted per item checked: 10 iterations report 10,000 items.
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_GroupTickNoChange)->Unit(benchmark::kMicrosecond);

void BM_GroupTickEveryItemChanged(benchmark::State& state) {
  TFixture f;
  std::vector<std::string> names;
  for (int i = 0; i < kItems; ++i) names.push_back(ItemName(i));
  int64_t round = 0;
  // Taken after the fixture's first tick, so that tick's full report is not counted.
  const int64_t before = f.Callback.Delivered;
  for (auto _ : state) {
    // Writing the new values is kept out of the timing, so only the tick is measured.
    state.PauseTiming();
    // Round n writes "n" to every item, which differs from the previous round and from the initial
    // "0", so every item changes on every tick.
    const std::string value = std::to_string(++round);
    for (const auto& name : names) f.Cache->SetItemValue(name, value);
    state.ResumeTiming();
    f.Tick();
  }
  // When every tick reports all items this equals iterations × 1,000.
  state.SetItemsProcessed(f.Callback.Delivered - before);
}
BENCHMARK(BM_GroupTickEveryItemChanged)->Unit(benchmark::kMicrosecond);

void BM_BareGetItemValueAndTime(benchmark::State& state) {
  TFixture f;
  std::vector<std::string> names;
  for (int i = 0; i < kItems; ++i) names.push_back(ItemName(i));
  std::string value;
  double stamp = 0;
  for (auto _ : state) {
    for (const auto& name : names) {
      f.Cache->GetItemValueAndTime(name, value, stamp);
      // Keeps the read from being optimised away.
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_BareGetItemValueAndTime)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
