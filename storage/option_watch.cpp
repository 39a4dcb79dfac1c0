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

void TOptionWatch::NoteStore(bool stored, bool declined, int64_t now) {
  if (declined) return;
  last_store_ok_.store(stored);
  if (stored) last_success_.store(now);
}

TOptionState TOptionWatch::State(bool paused) const {
  if (paused) return TOptionState::kPaused;
  if (connect_failed_.load() || !last_store_ok_.load()) return TOptionState::kFailing;
  return connected_.load() ? TOptionState::kConnected : TOptionState::kDisconnected;
}

}  // namespace qv
