/*
 * Keeps answers in a mutex-guarded map, each stamped with the time from the injected clock
 * function. Find gives an answer only while it is younger than the maximum age; FindLast ignores
 * the age. Store overwrites the answer and re-stamps it. A non-positive maximum age stops storing,
 * and setting such an age also empties the map.
 */
#include "setup/setup_value_cache.h"

#include <utility>

namespace qv {

TSetupValueCache::TSetupValueCache(std::chrono::milliseconds max_age, NowFunction now)
    : now_(std::move(now)), max_age_(max_age) {}

bool TSetupValueCache::Find(std::string_view key, std::string& answer) const {
  // The clock is read before the lock is taken, so the injected function never runs while the
  // mutex is held. An entry counts as expired once its age equals max_age_: with 60 s, an answer
  // stored at t is found at t+59 s but not at t+60 s.
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || now - it->second.Stored >= max_age_) return false;
  answer = it->second.Answer;
  return true;
}

bool TSetupValueCache::FindLast(std::string_view key, std::string& answer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  answer = it->second.Answer;
  return true;
}

void TSetupValueCache::Store(std::string_view key, std::string answer) {
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> lock(mutex_);
  // The age is checked under the lock because SetMaxAge can change it from another thread.
  if (max_age_.count() <= 0) return;
  // When the map is full, every entry is dropped before the insert, so the map never holds more
  // than kMaxEntries entries.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  Entry& entry = entries_[std::string(key)];
  entry.Answer = std::move(answer);
  entry.Stored = now;
}

void TSetupValueCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

size_t TSetupValueCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void TSetupValueCache::SetMaxAge(std::chrono::milliseconds max_age) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_age_ = max_age;
  if (max_age_.count() <= 0) entries_.clear();
}

std::chrono::milliseconds TSetupValueCache::MaxAge() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_age_;
}

}  // namespace qv
