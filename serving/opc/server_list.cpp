/*
 * Keeps the process-wide list of live TDA3 servers behind a recursive mutex, hands out three
 * separate counters, and ticks every listed server. The tick copies the list into owning pointers
 * under the lock, then ticks with the lock released.
 */
#include "serving/opc/server_list.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "serving/opc/da3.h"

namespace qv::opc {
namespace {

struct ServerListState {
  std::recursive_mutex mutex;
  std::vector<TDA3*> servers;  // protected by mutex
};

ServerListState& State() {
  // Never deleted, so the mutex and list stay valid for servers removed during static teardown.
  static ServerListState* state = new ServerListState();  // outlives every server
  return *state;
}

std::atomic<OPCHANDLE> group_handles{0};
std::atomic<OPCHANDLE> item_handles{0};
std::atomic<DWORD> cancel_ids{0};

}  // namespace

void AddToServerList(TDA3* server) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().servers.push_back(server);
}

void RemoveFromServerList(TDA3* server) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  auto& servers = State().servers;
  // Erase-remove drops every copy of the pointer; an unlisted pointer leaves the list unchanged.
  servers.erase(std::remove(servers.begin(), servers.end(), server), servers.end());
}

size_t ServerCount() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return State().servers.size();
}

// Each counter pre-increments from 0, so the first value handed out is 1, and the count runs
// across all servers.
OPCHANDLE NextGroupHandle() { return ++group_handles; }
OPCHANDLE NextItemHandle() { return ++item_handles; }
DWORD NextCancelID() { return ++cancel_ids; }

void OpcServerTickAll(double now) {
  std::vector<TComPtr<IOPCServer>> held;
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    for (TDA3* server : State().servers) {
      // Each server gains a reference while the lock is held, so a server removed during an
      // earlier server's tick is still valid when its own turn comes.
      server->AddRef();
      held.emplace_back(static_cast<IOPCServer*>(server));
    }
  }
  // Ticked outside the lock: a client's callback may create or release servers.
  for (auto& server : held) static_cast<TDA3*>(server.Get())->OpcServerTick(now);
}

}  // namespace qv::opc
