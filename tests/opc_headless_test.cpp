// The OPC server in the running core: the window-less shell with its real
// cache, output buffer drain and 200 ms pulse timer on a Qt event loop; an
// in-process OPC client sees a status line of the worker side in
// OnDataChange of DATA.$STATUS.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <thread>

#include "app/headless_runner.h"
#include "app/platform_services.h"
#include "app/testing/shell_options.h"
#include "control/testing/fake_family_bus.h"
#include "serving/opc/testing/opc_test_client.h"

namespace qv {
namespace {

// Runs the event loop until `done` or the time is up; false on time-out.
template <class Done>
bool RunUntil(Done done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(OpcHeadless, WorkerStatusLineReachesOnDataChangeWithinTwoTicks) {
  int argc = 1;
  char name[] = "opc_headless_tests";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  std::FILE* out = std::fopen("/dev/null", "w");
  ASSERT_NE(out, nullptr);
  TFakeFamilyBus bus;  // none of the family's programs runs
  {
    TPlatformServices platform;
    THeadlessRunner runner(bus, ShellOptionsOn(platform.Services()), out);
    TAppShell& shell = runner.Shell();
    int ticks = 0;
    shell.AddPulseClient([&](double) { ++ticks; });  // after the OPC tick of the same pulse
    shell.StartTimers();

    opc::testing::TRecordingCallback sink;  // outlives the client's objects
    opc::testing::TOpcTestClient client;
    ASSERT_NE(client.Server(), nullptr);
    auto group = client.AddGroup("status", 200, 1);
    ASSERT_NE(client.AddItem(group.Get(), "DATA.$STATUS", 42), 0u);
    ASSERT_EQ(client.Connect(group.Get(), &sink), opc::S_OK);
    ASSERT_TRUE(RunUntil([&] { return !sink.Of("data").empty(); }, 3000));

    // The line arrives the way the worker's messages do: through the output
    // buffer, from another thread, drained by the main timer into "$STATUS".
    const std::string line = "Storage of STN1 done";
    std::thread worker([&] { shell.Pipeline().Output().Push(line, mlInformation); });
    worker.join();
    std::string value;
    ASSERT_TRUE(RunUntil(
        [&] {
          shell.Cache()->GetItemValue("$STATUS", value);
          return value == line;
        },
        5000));
    const int drained_at = ticks;
    auto delivered = [&] {
      for (const auto& r : sink.Of("data")) {
        if (r.Values == std::vector<std::string>{line} &&
            r.Handles == std::vector<opc::OPCHANDLE>{42})
          return true;
      }
      return false;
    };
    ASSERT_TRUE(RunUntil(delivered, 3000));
    EXPECT_LE(ticks - drained_at, 2);
    group.Reset();
    runner.Stop();
  }
  std::fclose(out);
}

}  // namespace
}  // namespace qv
