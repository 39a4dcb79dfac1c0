/*
 * Records, per batch, each call's signature and each option's outcome in one flat vector, then
 * replays them. The state moves from off to recording (Begin, which first calls End) to replaying
 * (StartReplay). StartReplay keeps the signatures and outcomes and restarts the call count.
 * Recorded hands back a stored answer unless the calls have gone out of step or a live option has
 * reached its kept index.
 */
#include "storage/batch_outcomes.h"

#include <utility>

namespace qv {

void TBatchOutcomes::Begin(size_t options) {
  End();
  state_ = State::kRecording;
  options_ = options;
}

void TBatchOutcomes::End() {
  state_ = State::kOff;
  next_call_ = 0;
  out_of_step_ = false;
  signatures_.clear();
  outcomes_.clear();
  live_.clear();
  kept_.clear();
}

size_t TBatchOutcomes::NextCall(std::string signature) {
  const size_t call = next_call_++;
  if (state_ == State::kRecording) {
    signatures_.push_back(std::move(signature));
    // Each call adds one slot per option at call * options_ + option: with 3 options, call 2 and
    // option 1 use slot 7.
    outcomes_.resize(outcomes_.size() + options_);
  } else if (state_ == State::kReplaying) {
    // Once set, out_of_step_ stays set for the rest of the replay, and Recorded then gives null
    // for every option.
    if (call >= signatures_.size() || signatures_[call] != signature) out_of_step_ = true;
  }
  return call;
}

void TBatchOutcomes::Record(size_t call, size_t option, TOptionOutcome outcome) {
  if (state_ != State::kRecording || call >= signatures_.size() || option >= options_) return;
  outcomes_[call * options_ + option] = std::move(outcome);
}

void TBatchOutcomes::StartReplay(std::vector<bool> live, std::vector<size_t> kept) {
  state_ = State::kReplaying;
  live_ = std::move(live);
  kept_ = std::move(kept);
  next_call_ = 0;
  out_of_step_ = false;
}

const TOptionOutcome* TBatchOutcomes::Recorded(size_t call, size_t option) const {
  if (state_ != State::kReplaying || out_of_step_ || call >= signatures_.size() ||
      option >= options_) {
    return nullptr;
  }
  const bool live = option < live_.size() && live_[option];
  // A live option with kept 3 gets the recorded answers for calls 0 to 2 and null from call 3 on.
  // A live option without a kept entry always gets null.
  if (live && (option >= kept_.size() || call >= kept_[option])) return nullptr;
  return &outcomes_[call * options_ + option];
}

}  // namespace qv
