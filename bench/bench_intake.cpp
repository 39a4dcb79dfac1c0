// Throughput of the reading intake and the input queue, with a consumer
// thread that takes records out the way the storage worker does (waiting on
// the data-available event in 20 ms steps while the queue is empty).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "intake/input_queue.h"
#include "intake/reading_intake.h"
#include "intake/source_ids.h"

namespace {

class QuietLog : public qv::IStatusSink {
 public:
  void AddStatusLine(std::string_view, qv::TMessageLevel) override {}
  int DetailLevel() const override { return qv::kDetailMed; }
};

// A worker stand-in: pops until told to stop and the queue is empty.
class Consumer {
 public:
  Consumer(qv::TInputStationSensorBuffer& queue, qv::TDataAvailableEvent& event)
      : queue_(queue), event_(event), thread_([this] { Run(); }) {}

  // Waits until every queued record is taken, then ends the thread.
  int64_t Finish() {
    stop_ = true;
    event_.SignalDataAvailable();
    thread_.join();
    return taken_;
  }

 private:
  void Run() {
    std::unique_ptr<qv::TInputSensorItem> record;
    for (;;) {
      if (queue_.HasItems()) {
        if (queue_.Pop(record)) ++taken_;
        continue;
      }
      if (stop_.load()) return;
      event_.WaitFor(std::chrono::milliseconds(20));
    }
  }

  qv::TInputStationSensorBuffer& queue_;
  qv::TDataAvailableEvent& event_;
  std::atomic<bool> stop_{false};
  int64_t taken_ = 0;
  std::thread thread_;
};

std::string Reading(int triples) {
  std::string text = "01/02/2003 04:05:06";
  for (int i = 0; i < triples; ++i)
    text += ",STN1.S" + std::to_string(i) + ",12." + std::to_string(i);
  return text;
}

// One reading of `range(0)` triples per iteration, parsed and queued.
void BM_IntakeReading(benchmark::State& state) {
  const int triples = static_cast<int>(state.range(0));
  const std::string text = Reading(triples);
  const std::string source_id(qv::kSourceIds[0].Id);
  qv::TDataAvailableEvent event;
  qv::TInputStationSensorBuffer queue(nullptr, event);
  std::atomic<bool> not_ready{false};
  QuietLog log;
  qv::TReadingIntake intake(log, queue, event, not_ready);
  Consumer consumer(queue, event);
  for (auto _ : state) intake.IntakeReading(source_id, "$GOESTIMED", text);
  const int64_t taken = consumer.Finish();
  if (taken != state.iterations() * triples) state.SkipWithError("records lost");
  state.SetItemsProcessed(taken);
  state.counters["readings/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntakeReading)->Arg(3)->Arg(20)->UseRealTime();

// Push cost per record against a consumer thread popping at the same time.
void BM_QueuePushPop(benchmark::State& state) {
  qv::TDataAvailableEvent event;
  qv::TInputStationSensorBuffer queue(nullptr, event);
  Consumer consumer(queue, event);
  int n = 0;
  for (auto _ : state) {
    queue.Push(std::make_unique<qv::TInputSensorItem>("STN1", "12.5", qv::rkData, qv::rsDecode, ++n,
                                                      "$GOESTIMED", "WL"));
    if ((n & 255) == 0) event.SignalDataAvailable();
  }
  const int64_t taken = consumer.Finish();
  if (taken != state.iterations()) state.SkipWithError("records lost");
  state.SetItemsProcessed(taken);
}
BENCHMARK(BM_QueuePushPop)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
