// TBatchOutcomes: what each storage option answered to each data operation
// of a batch, kept so that a batch one option rolled back can be replayed
// on that option alone while the others' answers, already on disk, are
// given again unchanged.
//
// Example (the list's use):
//   outcomes.Begin(option_count);
//   ... each operation: index = outcomes.NextCall(signature); Record(...)
//   if (one option rolled back) { outcomes.StartReplay(rolled_back); ... }
#ifndef QV_STORAGE_BATCH_OUTCOMES_H_
#define QV_STORAGE_BATCH_OUTCOMES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

// One option's answer to one operation.
struct TOptionOutcome {
  bool Result = false;
  std::string Info;
  std::string Error;
  bool Escaped = false;   // an exception left the option; Error holds its text
  bool Declined = false;  // its filter declined the reading, or it holds no
                          // place for the sensor
};

class TBatchOutcomes {
 public:
  // Starts recording a batch over `options` options.
  void Begin(size_t options);
  // Stops recording and forgets the batch.
  void End();
  bool Recording() const { return state_ == State::kRecording; }
  bool Replaying() const { return state_ == State::kReplaying; }

  // The next operation of the batch, named by `signature` (its name and
  // arguments); returns its index. While replaying, an operation that does
  // not match the recorded one at its place makes every later one run live.
  size_t NextCall(std::string signature);
  // Keeps the answer of option `option` to operation `call`.
  void Record(size_t call, size_t option, TOptionOutcome outcome);

  // Replays the recorded operations: options flagged in `live` run again
  // from their operation `kept[option]` on (the earlier ones stayed
  // durable); otherwise the recorded answers are given.
  void StartReplay(std::vector<bool> live, std::vector<size_t> kept);
  // While replaying: the recorded answer of `option` to `call`, or null
  // when the option must run live.
  const TOptionOutcome* Recorded(size_t call, size_t option) const;

 private:
  enum class State { kOff, kRecording, kReplaying };
  State state_ = State::kOff;
  size_t options_ = 0;
  size_t next_call_ = 0;
  bool out_of_step_ = false;
  std::vector<std::string> signatures_;
  // [call * options_ + option]: one block for the batch, not one per call.
  std::vector<TOptionOutcome> outcomes_;
  std::vector<bool> live_;
  std::vector<size_t> kept_;
};

}  // namespace qv

#endif  // QV_STORAGE_BATCH_OUTCOMES_H_
