// Process-wide state of the OPC server: every live server object, the three
// handle counters, and the tick that the 200 ms pulse runs.
#ifndef QV_SERVING_OPC_SERVER_LIST_H_
#define QV_SERVING_OPC_SERVER_LIST_H_

#include <thread>
#include <vector>

#include "serving/opc/opc_interfaces.h"

namespace qv::opc {

class TDA3;

// Called by TDA3's constructor and destructor.
void AddToServerList(TDA3* server);
void RemoveFromServerList(TDA3* server);
// Live servers now.
size_t ServerCount();

// The next server handle of a group, of an item, and the next cancel ID;
// each counts from 1, over all servers.
OPCHANDLE NextGroupHandle();
OPCHANDLE NextItemHandle();
DWORD NextCancelID();

// Runs OpcServerTick(now) of every live server (`now`: local date-time).
// Each server is held while it ticks, so a client callback may release it.
void OpcServerTickAll(double now);

// The thread on which the objects live; calls from any other thread get
// RPC_E_WRONG_THREAD.
class TApartment {
 public:
  TApartment() : owner_(std::this_thread::get_id()) {}
  bool Here() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_;
};

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_SERVER_LIST_H_
