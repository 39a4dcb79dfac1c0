// The family bus under load, against the stand-ins on a private bus:
//  - readings a second from a qvacq generator over the bus into the input
//    queue, with a consumer thread popping as the worker does;
//  - the round trip of one single-value look-up from a worker thread;
//  - readings a second through the storage filter (ShouldStore, three setup
//    values per reading) with the cache of single values and without it.
// Runs itself under dbus-run-session, so it never touches a desktop's bus.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bench/private_bus.h"
#include "intake/input_queue.h"
#include "intake/reading_intake.h"
#include "intake/source_ids.h"
#include "platform/bus/qt_family_bus.h"
#include "platform/env/posix_env.h"
#include "setup/setup_params.h"
#include "storage/gen_server.h"
#include "text/family_programs.h"

namespace {

using qv::TFamilyApp;

class QuietLog : public qv::IStatusSink {
 public:
  void AddStatusLine(std::string_view, qv::TMessageLevel) override {}
  int DetailLevel() const override { return qv::kDetailMed; }
};

void Pump(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The setup stand-in with one sensor, for the whole run.
class SetupStandIn {
 public:
  SetupStandIn() {
    QFile file(dir_.filePath("qvsetup.ini"));
    file.open(QIODevice::WriteOnly);
    file.write(
        "[Sensor STN1:S1]\nEnable = TRUE\nRoundOffTime = 00:00:00\n"
        "RuraDodudInterval = 00:00:00\n");
    file.close();
    process_.start(QStringLiteral(QV_STANDIN_DIR "/qvsetup"), {"--file", file.fileName()});
    process_.waitForStarted();
    Pump([this] { return bus_.IsRunning(TFamilyApp::kSetup); });
  }
  ~SetupStandIn() {
    process_.terminate();
    process_.waitForFinished(3000);
  }
  qv::TQtFamilyBus& Bus() { return bus_; }

 private:
  QTemporaryDir dir_;
  QProcess process_;
  qv::TQtFamilyBus bus_{QDBusConnection::sessionBus()};
};

SetupStandIn& Setup() {
  static SetupStandIn* setup = new SetupStandIn();
  return *setup;
}

// A setup client whose main thread is not the benchmark's thread, so that
// the benchmark calls the way the storage worker does.
std::shared_ptr<qv::TSetupParams> WorkerSideParams() {
  std::shared_ptr<qv::TSetupParams> params;
  std::thread([&] { params = std::make_shared<qv::TSetupParams>(*qv::PosixEnv()); }).join();
  params->SetRunningApplication(&Setup().Bus().RunningSetup());
  return params;
}

void BM_GetSetupValueRoundTrip(benchmark::State& state) {
  auto params = WorkerSideParams();
  std::string value;
  for (auto _ : state) {
    if (!params->AskSetupValue("Sensor:STN1:S1,Enable", value)) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_GetSetupValueRoundTrip)->UseRealTime();

// Readings through ShouldStore; state.range(0) is 1 with the cache, 0 without.
void BM_ShouldStore(benchmark::State& state) {
  auto params = WorkerSideParams();
  if (state.range(0) == 0) params->Cache().SetMaxAge(std::chrono::milliseconds(0));
  auto context = std::make_shared<qv::TStorageContext>();
  context->Services.Env = qv::PosixEnv();
  context->Lookup = params;
  qv::TRuraDodudGroupSetup setup = qv::DefaultRuraDodudGroupSetup("1", qv::PosixEnv()->Now());
  setup.Enabled = true;
  qv::TGenServer store(setup, context);
  std::string error;
  store.Connect("bench", error);
  for (auto _ : state) {
    std::string time_tag = "01/02/2003 04:05:06";
    benchmark::DoNotOptimize(store.ShouldStore("$GOESTIMED", "STN1", "S1", time_tag));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "cached" : "every value over the bus");
}
BENCHMARK(BM_ShouldStore)->Arg(1)->Arg(0)->UseRealTime();

// A worker stand-in: pops until told to stop.
class Consumer {
 public:
  Consumer(qv::TInputStationSensorBuffer& queue, qv::TDataAvailableEvent& event)
      : queue_(queue), event_(event), thread_([this] { Run(); }) {}
  ~Consumer() {
    stop_ = true;
    event_.SignalDataAvailable();
    thread_.join();
  }
  int64_t Taken() const { return taken_.load(); }

 private:
  void Run() {
    std::unique_ptr<qv::TInputSensorItem> record;
    while (!stop_) {
      if (!event_.WaitFor(std::chrono::milliseconds(20))) continue;
      while (queue_.Pop(record)) ++taken_;
    }
  }
  qv::TInputStationSensorBuffer& queue_;
  qv::TDataAvailableEvent& event_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> taken_{0};
  std::thread thread_;
};

// Hands a decoder's readings to an intake; nothing else is asked of it.
class ReadingsToIntake : public qv::IFamilyEvents {
 public:
  explicit ReadingsToIntake(qv::TReadingIntake& intake) : intake_(intake) {}
  void OnReading(qv::TReading reading) override {
    intake_.IntakeReading(std::move(reading.SourceId), std::move(reading.DataType),
                          std::move(reading.Text));
  }
  void OnShutdown() override {}
  void OnRefresh(const std::string&) override {}

 private:
  qv::TReadingIntake& intake_;
};

// One generator run of state.range(0) readings (one value each) per iteration.
void BM_GeneratorToInputQueue(benchmark::State& state) {
  const int64_t readings = state.range(0);
  qv::TQtFamilyBus& bus = Setup().Bus();
  QuietLog log;
  qv::TDataAvailableEvent event;
  qv::TInputStationSensorBuffer queue(
      [] {
        QCoreApplication::processEvents();
        return true;
      },
      event);
  std::atomic<bool> not_ready{false};
  qv::TReadingIntake intake(log, queue, event, not_ready);
  for (auto _ : state) {
    Consumer consumer(queue, event);
    QProcess generator;
    generator.start(QStringLiteral(QV_STANDIN_DIR "/qvacq"),
                    {"--as", "decode", "--generate", "--count", QString::number(readings)});
    Pump([&] { return bus.IsRunning(TFamilyApp::kDecode); });
    std::string error;
    bus.Connect(TFamilyApp::kDecode, error);
    ReadingsToIntake events(intake);
    bus.Advise(TFamilyApp::kDecode, qv::FamilyAppIdentity(TFamilyApp::kDecode).EventInterfaceId,
               events, error);
    const auto start = std::chrono::steady_clock::now();
    bus.Subscribe(TFamilyApp::kDecode, qv::kOwnSourceId, "$GOESTIMED", error);
    Pump([&] { return consumer.Taken() >= readings; });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bus.Release(TFamilyApp::kDecode);
    generator.waitForFinished(10000);
  }
  state.SetItemsProcessed(state.iterations() * readings);
  state.counters["readings_per_second"] = benchmark::Counter(
      static_cast<double>(readings) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GeneratorToInputQueue)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qv::RestartOnPrivateBus(argc, argv)) return 1;
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
