/*
 * Records in atomics how a storage option's connects, disconnects and store answers turned out.
 * State derives the shown state from those fields.
 */
#include "storage/option_watch.h"

namespace qv {

std::string_view OptionStateName(TOptionState state) {
  switch (state) {
    case TOptionState::kConnected:
      return "connected";
    case TOptionState::kDisconnected:
      return "disconnected";
    case TOptionState::kFailing:
      return "failing";
    case TOptionState::kPaused:
      return "paused";
  }
  // Reached only for a value outside the named states.
  return "";
}

void TOptionWatch::NoteConnect(bool connected) {
  connect_failed_.store(!connected);
  connected_.store(connected);
  // A fresh connection starts without a failed store behind it.
  if (connected) last_store_ok_.store(true);
}

void TOptionWatch::NoteDisconnect() {
  connect_failed_.store(false);
  connected_.store(false);
}

// A declined reading is only counted. It changes neither last_store_ok_ nor last_success_, so it
// can never make the option show as failing.
void TOptionWatch::NoteStore(bool stored, bool declined, int64_t now) {
  if (declined) {
    declined_count_.fetch_add(1);
    return;
  }
  (stored ? stored_count_ : not_stored_count_).fetch_add(1);
  last_store_ok_.store(stored);
  if (stored) last_success_.store(now);
}

TOptionCounts TOptionWatch::Counts() const {
  return {stored_count_.load(), not_stored_count_.load(), declined_count_.load()};
}

void TOptionWatch::AddCounts(const TOptionCounts& counts) {
  stored_count_.fetch_add(counts.Stored);
  not_stored_count_.fetch_add(counts.NotStored);
  declined_count_.fetch_add(counts.Declined);
}

TOptionState TOptionWatch::State(bool paused) const {
  if (paused) return TOptionState::kPaused;
  // A failed last store keeps the option failing while it is connected, until a store succeeds or
  // a new connect succeeds.
  if (connect_failed_.load() || !last_store_ok_.load()) return TOptionState::kFailing;
  return connected_.load() ? TOptionState::kConnected : TOptionState::kDisconnected;
}

}  // namespace qv
