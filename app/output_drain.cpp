#include "app/output_drain.h"

#include "text/data_type_tags.h"

namespace qv {
namespace {

// Events are processed after this many messages of one drain.
constexpr int kPumpEvery = 11;

}  // namespace

void TOutputDrain::DrainOutputBuffer(bool pump) {
  if (draining_) return;
  draining_ = true;
  DrainWaiting(pump);
  draining_ = false;
}

void TOutputDrain::DrainInWait() { DrainWaiting(false); }

void TOutputDrain::DrainWaiting(bool pump) {
  int taken = 0;
  while (HasWaiting()) {
    if (detail_level_.load() > kDetailMarkHigh) log_.AddStatusLine("Clearing output buffer...");
    std::string text;
    TMessageLevel level = mlInformation;
    if (!TakeNext(text, level)) break;
    if (level == mlHeadline && headline_) headline_(text);
    // "Pause Status" freezes only the list on screen (the log holds its
    // lines); the cache and the log file keep up.
    Deliver(text, level);
    // The pump runs between two delivered messages, never with one taken
    // and not delivered: a drain nested in it keeps the order.
    if (++taken % kPumpEvery == 0 && pump && pump_) pump_();
  }
}

void TOutputDrain::Deliver(const std::string& text, TMessageLevel level) {
  log_.AddStatusLine(text, level);
  if (cache_ == nullptr) return;
  const std::string item(level == mlError ? kTagError : kTagStatus);
  if (cache_->SetItemValue(item, text)) cache_->ItemChanged(item);
}

bool TOutputDrain::HasWaiting() const {
  {
    TMutexLock lock(take_mutex_);
    if (!held_.empty()) return true;
  }
  return buffer_.HasItems();
}

// The buffer is emptied under one lock into the held messages, and the
// drain delivers from there: a drain nested in the pump, or one in a wait,
// takes the rest of that batch before anything pushed after it.
bool TOutputDrain::TakeNext(std::string& text, TMessageLevel& level) {
  TMutexLock lock(take_mutex_);
  if (held_.empty()) HoldTaken();
  if (held_.empty()) return false;
  text = std::move(held_.front().Text);
  level = held_.front().Level;
  held_.pop_front();
  return true;
}

void TOutputDrain::HoldWaiting() {
  TMutexLock lock(take_mutex_);
  HoldTaken();
}

void TOutputDrain::HoldTaken() {
  taken_.clear();
  buffer_.TakeAll(taken_);
  for (TOutputMessage& message : taken_) {
    if (held_.size() >= kMaxHeld) held_.pop_front();
    held_.push_back(std::move(message));
  }
  taken_.clear();
}

size_t TOutputDrain::HeldCount() const {
  TMutexLock lock(take_mutex_);
  return held_.size();
}

}  // namespace qv
