// What the storage worker tells about the data values it handled, for
// those who show live values (the realtime cache).
#ifndef QV_INTAKE_HANDLED_READING_H_
#define QV_INTAKE_HANDLED_READING_H_

#include <string>
#include <vector>

#include "storage/store_outcome.h"
#include "text/time_value.h"

namespace qv {

// One data value handed to the option list, and what became of it.
struct THandledReading {
  std::string Station;  // as received
  std::string Sensor;   // as received
  std::string Value;    // the value text as received
  TimeValue TimeTag = 0;
  bool IsText = false;  // the sensor's setup says its values are texts
  TStoreOutcome Outcome = TStoreOutcome::kStored;
};

// Told the data values the worker handled, in the order it handled them,
// once their batch is durable (a batch an option rolled back is told as
// replayed, once). Worker thread; must not wait for the main thread.
class IHandledReadingSink {
 public:
  virtual ~IHandledReadingSink() = default;
  virtual void ReadingsHandled(const std::vector<THandledReading>& readings) = 0;
};

}  // namespace qv

#endif  // QV_INTAKE_HANDLED_READING_H_
