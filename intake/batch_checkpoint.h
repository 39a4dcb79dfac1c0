// The worker's report of a batch that every storage option has finished:
// the intake journal keeps it as its checkpoint, so that a restart replays
// only the events after it.
#ifndef QV_INTAKE_BATCH_CHECKPOINT_H_
#define QV_INTAKE_BATCH_CHECKPOINT_H_

#include <cstdint>

namespace qv {

class IBatchCheckpoint {
 public:
  virtual ~IBatchCheckpoint() = default;
  // Called on the worker thread after the batch ended on every option (its
  // writes are durable, or the readings are in a backup log or were reported
  // as not stored). `last_sequence` is the highest JournalSequence among the
  // batch's records; batches with no journalled record are not reported.
  // Must not block on the main thread.
  virtual void BatchStored(uint64_t last_sequence) = 0;
};

}  // namespace qv

#endif  // QV_INTAKE_BATCH_CHECKPOINT_H_
