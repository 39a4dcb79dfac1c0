// The DDE object in this process on a private bus, with the real cache, and
// a python3-dbus client (tests/dde_client.py) that holds an advise link:
// changes made on a worker thread and on the main thread at once reach the
// client in the order of the changes.
#include "app/dde_object.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/env/posix_env.h"
#include "serving/ruradodud_database.h"
#include "tests/bus_test_support.h"

namespace qv {
namespace {

TEST(DdeObject, WorkerThreadChangesArriveInOrder) {
  EnsureQtApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "needs a private session bus";
  TDdeObject dde;
  auto cache = CreateSystemCache(&dde.Service(), *PosixEnv());
  dde.Service().SetCache(cache.get());
  ASSERT_TRUE(bus.registerService("net.quvanet.QVRuraDodud"));
  ASSERT_TRUE(dde.Publish(bus));

  QProcess client;
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start("/usr/bin/python3", {QV_DDE_CLIENT});
  std::vector<QJsonObject> lines;
  QByteArray buffer;
  auto read = [&] {
    buffer += client.readAllStandardOutput();
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
      lines.push_back(QJsonDocument::fromJson(buffer.left(end)).object());
      buffer.remove(0, end + 1);
    }
  };
  auto has = [&](const char* key) {
    read();
    for (const QJsonObject& line : lines) {
      if (line.contains(key)) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] { return has("name"); }));
  client.write(R"(["advise", "DATA", "$STATUS", 1, true])"
               "\n");
  ASSERT_TRUE(WaitUntil([&] { return has("reply"); }));
  EXPECT_EQ(cache->Store().Lookup("$STATUS")->LinkCount, 1);

  // Each change takes a number under the cache's lock: the numbers are the
  // order of the changes.
  int sequence = 0;
  auto change = [&] {
    std::lock_guard<std::recursive_mutex> lock(cache->Lock());
    cache->SetItemValue("$STATUS", std::to_string(sequence++));
    cache->ItemChanged("$STATUS");
  };
  // A change of another thread waits for the main thread; a later change
  // made there must not overtake it.
  std::thread([&] { change(); }).join();
  change();

  // Then both at once.
  constexpr int kWorkerChanges = 1000;
  const int main_changes = ChangeOnTwoThreads(change, kWorkerChanges);
  const int total = 2 + kWorkerChanges + main_changes;
  std::vector<int> received;
  ASSERT_TRUE(WaitUntil(
      [&] {
        read();
        received.clear();
        for (const QJsonObject& line : lines) {
          if (line.contains("data"))
            received.push_back(line["data"].toArray()[3].toString().toInt());
        }
        return static_cast<int>(received.size()) >= total;
      },
      20000))
      << received.size() << " of " << total;
  ASSERT_EQ(static_cast<int>(received.size()), total);
  for (int i = 0; i < total; ++i) ASSERT_EQ(received[i], i) << "out of order";
  std::printf("%d worker-thread and %d main-thread changes, all in order\n", kWorkerChanges,
              main_changes);

  client.kill();
  client.waitForFinished(5000);
  EXPECT_TRUE(WaitUntil([&] { return cache->Store().Lookup("$STATUS")->LinkCount == 0; }));
  EXPECT_EQ(dde.Service().Links().Size(), 0u);
  dde.Service().SetCache(nullptr);
}

}  // namespace
}  // namespace qv
