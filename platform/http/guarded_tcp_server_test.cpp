#include "platform/http/guarded_tcp_server.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qv {
namespace {

// Hands descriptors to the server as its listening socket would.
class TAcceptingServer : public TGuardedTcpServer {
 public:
  using TGuardedTcpServer::incomingConnection;
  using TGuardedTcpServer::TGuardedTcpServer;
};

// Whether the other end of the pipe whose reading end is `reader` is
// still open somewhere: a read that finds nothing waits (EAGAIN) while a
// writer is open, and reads end of file once none is.
bool WriterOpen(int reader) {
  char byte = 0;
  const ssize_t got = ::read(reader, &byte, 1);
  return got < 0 && errno == EAGAIN;
}

// A descriptor the socket cannot take (here no socket at all) is closed
// rather than left open for the life of the process.
TEST(GuardedTcpServerTest, ADescriptorTheSocketRefusesIsClosed) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_TRUE(WriterOpen(ends[0]));
  THttpLimits limits;
  TAcceptingServer server(limits, nullptr);
  server.incomingConnection(ends[1]);
  EXPECT_FALSE(WriterOpen(ends[0]));
  EXPECT_FALSE(server.hasPendingConnections());
  ::close(ends[0]);
}

}  // namespace
}  // namespace qv
