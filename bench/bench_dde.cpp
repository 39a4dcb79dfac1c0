// The DDE service of qvruradodud on a private bus, seen from QtDBus clients:
//  - Request round trips a second (DATA, $STATUS) beside Execute, the
//    object's no-op member, called the same way in the same run;
//  - AdviseData delivered a second to 10 hot-linked client connections while
//    another connection pokes the item 1,000 times a second, with the
//    latency from poke to delivery, beside the automation object's broadcast
//    (SetItemChange -> OnItemChange) to the same 10 connections at the same
//    pace.
// Runs itself under dbus-run-session and starts the server headless.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/private_bus.h"

namespace {

constexpr char kName[] = "net.quvanet.QVRuraDodud";
constexpr char kDdePath[] = "/net/quvanet/QVRuraDodud/DDE";
constexpr char kDde[] = "net.quvanet.QVRuraDodud.DDE";
constexpr char kAutomationPath[] = "/net/quvanet/QVRuraDodud";
constexpr int kRoundTrips = 300;
constexpr int kRounds = 30;
constexpr int kClients = 10;
constexpr int kChangesPerSecond = 1000;
constexpr int kSeconds = 3;

using Clock = std::chrono::steady_clock;

// Runs the event loop in slices of at most 5 ms until `done` returns true or `timeout_ms` has
// passed. It returns nothing, so callers must check the condition again themselves, as Run does
// after waiting for the service.
void PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// Only builds the call to the server's bus name; the caller decides whether to send it blocking
// (`call`) or without waiting for a reply (`send`).
QDBusMessage Call(const char* path, const char* interface, const char* member,
                  const QVariantList& args) {
  QDBusMessage message = QDBusMessage::createMethodCall(kName, path, interface, member);
  message.setArguments(args);
  return message;
}

// Blocking calls a second, over `count` calls.
double CallsPerSecond(QDBusConnection& bus, const QDBusMessage& message, int count) {
  // The clock covers only the blocking calls. The first reply that is not a ReplyMessage prints
  // its error and returns 0, which Run treats as failure.
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const QDBusMessage reply = bus.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      std::fprintf(stderr, "bench_dde: %s\n", qPrintable(reply.errorMessage()));
      return 0;
    }
  }
  // For example, 300 calls in 0.15 s give 2000 calls a second.
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy so the caller's order is kept. `values` must not be empty. For an even count it
// returns the upper middle: with 30 rounds it returns sorted index 15.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One client connection that counts the signals it receives and notes the
// latency of each from the time its text carries (microseconds since start).
class Receiver : public QObject {
  Q_OBJECT
 public:
  // Each receiver opens its own named connection, so the server sees ten separate clients. The
  // name built here must match the one the destructor disconnects.
  Receiver(int index, Clock::time_point origin)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                           QString("bench-client-%1").arg(index))),
        index_(index),
        origin_(origin) {}
  ~Receiver() override {
    QDBusConnection::disconnectFromBus(QString("bench-client-%1").arg(index_));
  }
  QDBusConnection& Bus() { return bus_; }
  int Count() const { return count_; }
  std::vector<double>& Latencies() { return latencies_; }
  void Reset() {
    count_ = 0;
    latencies_.clear();
  }

 public slots:
  // Both slots keep only the last argument, which carries the sender's stamp.
  void OnAdviseData(const QString&, const QString&, int, const QString& text) { Note(text); }
  void OnItemChange(const QString&, const QString&, const QString& data) { Note(data); }

 private:
  // Latency is now minus stamp, both measured from the same `origin`. Run passes that origin to
  // every receiver and to RunPaced. Text that does not parse reads as 0, so the latency becomes
  // the whole time since origin.
  void Note(const QString& text) {
    ++count_;
    const double now_us = std::chrono::duration<double, std::micro>(Clock::now() - origin_).count();
    latencies_.push_back(now_us - text.toDouble());
  }

  QDBusConnection bus_;
  int index_ = 0;
  Clock::time_point origin_;
  int count_ = 0;
  std::vector<double> latencies_;
};

// Sends `make(stamp)` at kChangesPerSecond for kSeconds (no reply awaited),
// then waits until the receivers counted `expected` signals in all.
struct PacedResult {
  int Sent = 0;
  int Received = 0;
  double PerSecond = 0;
  double P50Ms = 0;
  double P99Ms = 0;
};

// Sends on the driver connection and receives on the receivers' connections in the same thread.
// Processing events between bursts lets signals be noted while sending goes on.
PacedResult RunPaced(QDBusConnection& driver, std::vector<std::unique_ptr<Receiver>>& receivers,
                     Clock::time_point origin,
                     const std::function<QDBusMessage(const QString&)>& make) {
  // Clears the counts and latencies of the previous run, so the broadcast figures do not include
  // the AdviseData ones.
  for (auto& receiver : receivers) receiver->Reset();
  const int total = kChangesPerSecond * kSeconds;
  const auto start = Clock::now();
  int sent = 0;
  while (sent < total) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The number of messages due by now, capped at `total`. At 0.0025 s elapsed this is 3, so the
    // loop sends up to the third message. If the loop falls behind, it catches up in one burst.
    const int due = std::min(total, static_cast<int>(elapsed * kChangesPerSecond) + 1);
    for (; sent < due; ++sent) {
      // Whole microseconds since `origin`, formatted with no decimals and read back by
      // Receiver::Note.
      const double stamp = std::chrono::duration<double, std::micro>(Clock::now() - origin).count();
      driver.send(make(QString::number(stamp, 'f', 0)));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  auto received = [&] {
    int count = 0;
    for (auto& receiver : receivers) count += receiver->Count();
    return count;
  };
  // Waits for every client to receive every message (3000 × 10 = 30000) or 30 s. The result is
  // built from whatever arrived either way.
  PumpUntil([&] { return received() >= total * kClients; }, 30000);
  // Measured from the start of sending, so PerSecond includes the time spent waiting for delivery.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> latencies;
  for (auto& receiver : receivers) {
    latencies.insert(latencies.end(), receiver->Latencies().begin(), receiver->Latencies().end());
  }
  std::sort(latencies.begin(), latencies.end());
  PacedResult result;
  result.Sent = sent;
  result.Received = received();
  result.PerSecond = result.Received / seconds;
  if (!latencies.empty()) {
    result.P50Ms = latencies[latencies.size() / 2] / 1000;
    // For 30000 latencies the index is 29700. Dividing by 1000 turns microseconds into
    // milliseconds.
    result.P99Ms = latencies[latencies.size() * 99 / 100] / 1000;
  }
  return result;
}

int Run() {
  QTemporaryDir dir;
  QProcess server;
  server.setWorkingDirectory(dir.path());
  server.setStandardOutputFile(dir.filePath("server.out"));
  // Standard output and standard error go to the same file in the temporary directory, which is
  // read back on failure.
  server.setStandardErrorFile(dir.filePath("server.out"), QIODevice::Append);
  server.start(QV_SERVER_PROGRAM, {"--headless", "--detail", "low"});
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The check is repeated after waiting because PumpUntil does not report whether it timed out.
  PumpUntil([&] { return bus.interface()->isServiceRegistered(kName).value(); }, 20000);
  if (!bus.interface()->isServiceRegistered(kName).value()) {
    std::fprintf(stderr, "bench_dde: the server did not start\n");
    return 1;
  }

  // Round trips in short alternating rounds, so that both see the same
  // conditions on a busy machine; the medians of the rounds.
  const QDBusMessage request = Call(kDdePath, kDde, "Request", {"DATA", "$STATUS", 1});
  const QDBusMessage execute = Call(kDdePath, kDde, "Execute", {"DATA", "[Close]"});
  // The rate is discarded. A failure here is not checked; it shows up in the first round.
  CallsPerSecond(bus, request, 500);  // warm-up
  std::vector<double> requests, executes, ratios;
  for (int round = 0; round < kRounds; ++round) {
    requests.push_back(CallsPerSecond(bus, request, kRoundTrips));
    executes.push_back(CallsPerSecond(bus, execute, kRoundTrips));
    // A rate of 0 means a call failed, so the last 20 lines of the server's output are shown
    // before giving up.
    if (requests.back() == 0 || executes.back() == 0) {
      const std::string tail = "tail -n 20 " + dir.filePath("server.out").toStdString();
      if (std::system(tail.c_str()) != 0) std::fprintf(stderr, "(no server output)\n");
      return 1;
    }
    // A ratio is taken per round and its median reported, so each ratio compares two rates
    // measured back to back.
    ratios.push_back(requests.back() / executes.back());
  }
  const double request_rate = Median(requests);
  const double execute_rate = Median(executes);
  const double request_ratio = Median(ratios);

  // Ten client connections, each hot-linked to one item and listening to
  // the automation object's item changes.
  const Clock::time_point origin = Clock::now();
  std::vector<std::unique_ptr<Receiver>> receivers;
  for (int i = 0; i < kClients; ++i) {
    auto receiver = std::make_unique<Receiver>(i, origin);
    QDBusConnection& client = receiver->Bus();
    client.connect(kName, kDdePath, kDde, "AdviseData", receiver.get(),
                   SLOT(OnAdviseData(QString, QString, int, QString)));
    client.connect(kName, kAutomationPath, kName, "OnItemChange", receiver.get(),
                   SLOT(OnItemChange(QString, QString, QString)));
    // Advise is called on the client's own connection; the first reply argument must be true
    // before this client is kept.
    const QDBusMessage ack =
        client.call(Call(kDdePath, kDde, "Advise", {"DATA", "BENCH", 1, true}));
    if (ack.arguments().value(0).toBool() != true) {
      std::fprintf(stderr, "bench_dde: advise refused\n");
      return 1;
    }
    receivers.push_back(std::move(receiver));
  }
  // A separate named connection, apart from the receivers and the default session bus used for the
  // round trips.
  QDBusConnection driver =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bench-driver");
  const PacedResult advise = RunPaced(driver, receivers, origin, [](const QString& stamp) {
    return Call(kDdePath, kDde, "Poke", {"DATA", "BENCH", 1, stamp});
  });
  // Runs after the Poke run against the same receivers, which RunPaced resets first.
  const PacedResult broadcast = RunPaced(driver, receivers, origin, [](const QString& stamp) {
    return Call(kAutomationPath, kName, "SetItemChange", {"bench", "BENCH", stamp});
  });

  std::printf("%-52s %12s %12s %8s\n", "figure (per second)", "measured", "baseline", "ratio");
  std::printf("%-52s %12.0f %12.0f %7.0f%%\n", "DDE Request round trips (baseline: Execute)",
              request_rate, execute_rate, 100 * request_ratio);
  std::printf("  (medians of %d alternating rounds of %d calls; ratio: median of the rounds')\n",
              kRounds, kRoundTrips);
  std::printf("%-52s %12.0f %12.0f %7.0f%%\n", "AdviseData delivered, 10 clients, 1000 pokes/s",
              advise.PerSecond, broadcast.PerSecond, 100 * advise.PerSecond / broadcast.PerSecond);
  std::printf("  (baseline: OnItemChange broadcast to the same 10 clients at the same pace)\n");
  std::printf("  AdviseData: %d of %d delivered, latency p50 %.2f ms, p99 %.2f ms\n",
              advise.Received, advise.Sent * kClients, advise.P50Ms, advise.P99Ms);
  std::printf("  broadcast:  %d of %d delivered, latency p50 %.2f ms, p99 %.2f ms\n",
              broadcast.Received, broadcast.Sent * kClients, broadcast.P50Ms, broadcast.P99Ms);

  // Destroying the receivers disconnects their named connections before the server is terminated.
  receivers.clear();
  QDBusConnection::disconnectFromBus("bench-driver");
  server.terminate();
  server.waitForFinished(20000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qv::RestartOnPrivateBus(argc, argv)) return 1;
  // The application object exists before Run, which needs it for the event loop and the bus
  // connections.
  QCoreApplication app(argc, argv);
  return Run();
}

#include "bench_dde.moc"
