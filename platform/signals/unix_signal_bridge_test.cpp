/*
 * Tests TUnixSignalBridge within one process: raised signals must come out as Arrived in raise
 * order, and only once the event loop runs; the handler must leave errno as it found it even when
 * the wake socket is full; and only one bridge may hold the handlers at a time, with default
 * actions restored when it is destroyed.
 */
#include "platform/signals/unix_signal_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>
#include <vector>

namespace qv {
namespace {

QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "platform_signal_tests";
  // argv ends with a null pointer, as a C program's argv does.
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

class UnixSignalBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { Application(); }

  // Runs the event loop until `count` signals arrived or 5 s passed.
  static void WaitFor(const std::vector<int>& arrived, size_t count) {
    // Events are processed in 50 ms slices for at most 5 s, so a lost signal fails the test
    // instead of hanging it.
    QDeadlineTimer deadline(5000);
    while (arrived.size() < count && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
};

TEST_F(UnixSignalBridgeTest, SignalsArriveInOrderOnTheEventLoop) {
  TUnixSignalBridge bridge({SIGUSR1, SIGUSR2, SIGHUP});
  ASSERT_TRUE(bridge.Installed());
  std::vector<int> arrived;
  QObject::connect(&bridge, &TUnixSignalBridge::Arrived,
                   [&arrived](int signal_number) { arrived.push_back(signal_number); });
  for (int signal_number : {SIGUSR2, SIGHUP, SIGUSR1}) std::raise(signal_number);
  // std::raise runs the handler before returning, but Arrived is emitted only when the notifier's
  // event is processed, which first happens in WaitFor.
  EXPECT_TRUE(arrived.empty());  // nothing runs inside the handler
  WaitFor(arrived, 3);
  EXPECT_EQ(arrived, (std::vector<int>{SIGUSR2, SIGHUP, SIGUSR1}));
}

// The handler's send fails once the socket is full; the interrupted code must
// still see its own errno.
TEST_F(UnixSignalBridgeTest, HandlerKeepsErrnoEvenWhenTheSocketIsFull) {
  TUnixSignalBridge bridge({SIGUSR1});
  ASSERT_TRUE(bridge.Installed());
  int changed_at = -1;
  // Up to 200000 raises write one byte each to a socket nobody reads during the loop; once its
  // buffer is full the handler's send fails, and errno, set to EDOM before each raise, must still
  // read EDOM after it.
  for (int i = 0; i < 200000 && changed_at < 0; ++i) {
    errno = EDOM;
    std::raise(SIGUSR1);
    if (errno != EDOM) changed_at = i;
  }
  EXPECT_EQ(changed_at, -1) << "errno changed by the handler at signal " << changed_at;
  std::vector<int> arrived;
  QObject::connect(&bridge, &TUnixSignalBridge::Arrived,
                   [&arrived](int signal_number) { arrived.push_back(signal_number); });
  // The bytes that fit before the socket filled are still waiting, so at least one SIGUSR1
  // arrives.
  WaitFor(arrived, 1);
  ASSERT_FALSE(arrived.empty());
  EXPECT_EQ(arrived.front(), SIGUSR1);
}

TEST_F(UnixSignalBridgeTest, OneBridgeAtATimeAndDefaultsRestored) {
  {
    TUnixSignalBridge first({SIGUSR1});
    EXPECT_TRUE(first.Installed());
    // The wake sockets are already taken by `first`, so `second` installs nothing; its destructor,
    // run first on leaving the block, then does nothing and leaves the handlers in place for
    // `first`.
    TUnixSignalBridge second({SIGUSR1});
    EXPECT_FALSE(second.Installed());
    struct sigaction current = {};
    sigaction(SIGUSR1, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_DFL);
  }
  struct sigaction after = {};
  sigaction(SIGUSR1, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  // The destructor closed and reset the wake sockets, so a new bridge can install again.
  TUnixSignalBridge again({SIGUSR1});
  EXPECT_TRUE(again.Installed());
}

}  // namespace
}  // namespace qv
