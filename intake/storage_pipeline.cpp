/*
 * Wires the pipeline's parts together and runs the worker's life: a start fills the context with
 * the pipeline's own parts, and a stop joins the worker.
 */
#include "intake/storage_pipeline.h"

namespace qv {

// Members are built in declaration order, so host_ and data_available_ exist before the queue, the
// output buffer and the intakes take them.
TStoragePipeline::TStoragePipeline(TPipelineHost host)
    : host_(std::move(host)),
      input_(host_.ProcessPendingEvents, data_available_),
      output_(DrainRequest()),
      intake_(*this, input_, data_available_, drop_readings_),
      import_intake_(*this, input_, data_available_, import_drops_) {}

TStoragePipeline::~TStoragePipeline() { StopWorker(); }

TDrainRequest TStoragePipeline::DrainRequest() {
  if (!host_.RequestDrain) return {};
  return [this](std::chrono::milliseconds timeout) {
    return host_.RequestDrain(stopping_worker_.load() ? std::chrono::milliseconds(0) : timeout);
  };
}

void TStoragePipeline::IntakeReading(TReading reading) {
  ++readings_received_;
  intake_.IntakeReading(std::move(reading.SourceId), std::move(reading.DataType),
                        std::move(reading.Text));
}

void TStoragePipeline::StartWorker(TWorkerContext context) {
  StopWorker();
  context.Input = &input_;
  context.Output = &output_;
  context.DataAvailable = &data_available_;
  context.Shared = &shared_;
  context.Readings = reading_sink_;
  worker_ = std::make_unique<TWorkThread>(std::move(context));
  worker_->Start();
  // The signal makes the new worker look at records queued while no worker ran; the held records
  // then go into the queue.
  data_available_.SignalDataAvailable();
  intake_.QueueHeldRecords();
}

void TStoragePipeline::StopWorker() {
  if (!worker_) return;
  // Set only while the join waits, so that the worker's drain requests made through DrainRequest
  // ask the host for no wait.
  stopping_worker_.store(true);
  worker_->Stop();
  stopping_worker_.store(false);
  worker_.reset();
}

void TStoragePipeline::StopDraining(std::chrono::milliseconds drain_time) {
  if (!worker_) return;
  worker_->StopDraining(drain_time, [this] {
    if (!host_.ProcessPendingEvents) return;
    try {
      host_.ProcessPendingEvents();
    } catch (...) {
      // The stop goes on; the next step handles the events again.
    }
  });
  worker_.reset();
}

void TStoragePipeline::AddStatusLine(std::string_view text, TMessageLevel level) {
  if (host_.StatusLine) host_.StatusLine(text, level);
}

}  // namespace qv
