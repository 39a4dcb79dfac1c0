/*
 * Sets the shared auto-reset event, except while the window is closing.
 */
#include "sync/data_available_event.h"

namespace qv {

void TDataAvailableEvent::SignalDataAvailable() {
  if (!closing_.load()) event_.Set();
}

}  // namespace qv
