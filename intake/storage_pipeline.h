// TStoragePipeline: the one owner of the path a reading takes inside the
// program. It holds the data-available event, the input queue, the output
// buffer, the reading intakes and the storage worker, and builds the
// worker's context from its own parts and what the caller stores with:
//
//   reading -> IntakeReading -> input queue -> worker -> option list
//                                              worker -> output buffer
//
// The main thread feeds it and drains the output buffer; the worker is the
// only other thread.
#ifndef QV_INTAKE_STORAGE_PIPELINE_H_
#define QV_INTAKE_STORAGE_PIPELINE_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "intake/family_events.h"
#include "intake/input_queue.h"
#include "intake/output_buffer.h"
#include "intake/reading_intake.h"
#include "intake/work_thread.h"
#include "intake/worker_shared.h"
#include "sync/data_available_event.h"
#include "text/status_sink.h"

namespace qv {

// What the program around the pipeline provides.
struct TPipelineHost {
  // Adds a line of the intake to the status log. Main thread.
  std::function<void(std::string_view text, TMessageLevel level)> StatusLine;
  // Handles the main thread's events while a push waits for room (may be
  // empty); see TInputStationSensorBuffer.
  TProcessPendingEvents ProcessPendingEvents;
  // Asks the main thread to drain the output buffer (may be empty); see
  // TOutputBuffer.
  TDrainRequest RequestDrain;
};

class TStoragePipeline : public IStatusSink {
 public:
  // An empty queue, no worker, readings taken.
  explicit TStoragePipeline(TPipelineHost host);
  // Stops the worker if one runs; queued records are dropped with the queue.
  ~TStoragePipeline() override;
  TStoragePipeline(const TStoragePipeline&) = delete;
  TStoragePipeline& operator=(const TStoragePipeline&) = delete;

  // Main thread. One reading into the input queue (see
  // TReadingIntake::IntakeReading); dropped while DropReadings is set.
  void IntakeReading(TReading reading);
  // The readings IntakeReading was given since the pipeline was made.
  uint64_t ReadingsReceived() const { return readings_received_; }
  void IntakeReading(std::string source_id, std::string data_type, std::string data_text) {
    IntakeReading(TReading{std::move(source_id), std::move(data_type), std::move(data_text)});
  }
  // Readings are dropped while set: no storage option is selected.
  void DropReadings(bool drop) { drop_readings_.store(drop); }
  // The intake of imported log files: never drops its lines.
  TReadingIntake& ImportIntake() { return import_intake_; }
  // Main thread. Journals every reading taken from now on (null: none); the
  // journal must outlive the pipeline or be unset first.
  void SetJournal(TIntakeJournal* journal) { intake_.SetJournal(journal); }
  // Main thread. Every worker started from now on tells `sink` the data
  // values it handled (null: none); the sink must outlive the workers.
  void SetReadingSink(IHandledReadingSink* sink) { reading_sink_ = sink; }
  // Main thread. A reading read back from the journal, with its own sequence
  // (TReadingIntake::ReplayReading).
  void ReplayReading(const TJournalEvent& event) { intake_.ReplayReading(event); }

  // Starts a worker over the storage side of `context` (options, host,
  // look-up, quality logs, reconnect pause); the queue, the output buffer,
  // the event, the shared state and the reading sink are the pipeline's own
  // and replace whatever `context` holds for them. Readings queued while no worker ran
  // are stored now. A running worker is stopped first.
  void StartWorker(TWorkerContext context);
  // Stops the worker after the record in hand; queued records stay for the
  // next one. Nothing happens without a worker. Meanwhile the main thread,
  // waiting here, cannot drain the output buffer: the worker's drain
  // requests ask for no wait (the host sets the messages aside at once), or
  // a batch's texts posted after the stop would wait out a request timeout
  // for every buffer full of them.
  void StopWorker();
  // True while StopWorker waits for the worker.
  bool StoppingWorker() const { return stopping_worker_.load(); }
  // The stop of a shutdown (TWorkThread::StopDraining). While the worker
  // drains, the host's pending events are handled, so that readings arriving
  // meanwhile reach the intake (which keeps them in the journal once the
  // queue is closed). Nothing happens without a worker.
  void StopDraining(std::chrono::milliseconds drain_time);
  bool WorkerRunning() const { return worker_ && worker_->Running(); }
  // The running worker, or nullptr.
  TWorkThread* Worker() { return worker_.get(); }
  // Records queued or held, waiting for a worker.
  int Waiting() const { return input_.Count() + input_.HeldCount(); }

  // IStatusSink: the intake's lines, at the operator's detail level.
  void AddStatusLine(std::string_view text, TMessageLevel level) override;
  int DetailLevel() const override { return shared_.DetailLevel.load(); }

  TInputStationSensorBuffer& Input() { return input_; }
  TOutputBuffer& Output() { return output_; }
  TDataAvailableEvent& DataAvailable() { return data_available_; }
  TWorkerShared& Shared() { return shared_; }

 private:
  // The host's drain request; no wait while StopWorker waits.
  TDrainRequest DrainRequest();

  TPipelineHost host_;
  TWorkerShared shared_;
  std::atomic<bool> stopping_worker_{false};
  TDataAvailableEvent data_available_;
  TInputStationSensorBuffer input_;
  TOutputBuffer output_;
  std::atomic<bool> drop_readings_{false};
  uint64_t readings_received_ = 0;  // main thread only
  const std::atomic<bool> import_drops_{false};
  TReadingIntake intake_;
  TReadingIntake import_intake_;
  std::unique_ptr<TWorkThread> worker_;
  IHandledReadingSink* reading_sink_ = nullptr;
};

}  // namespace qv

#endif  // QV_INTAKE_STORAGE_PIPELINE_H_
