// TReadingCacheWriter: puts every data value the storage worker handled
// into the realtime cache as the item "STATION.SENSOR" (names as received),
// stamped with the reading's time tag and a quality, and signals the change
// like any other writer:
//
//   good       the primary options stored it
//   bad        the sensor takes numbers and the text is not one (no SQL-type
//              store can keep it)
//   uncertain  otherwise not stored by the primary options: failed (in the
//              backup log) or declined (filtered out, no place for its sensor)
#ifndef QV_SERVING_READING_CACHE_WRITER_H_
#define QV_SERVING_READING_CACHE_WRITER_H_

#include <atomic>
#include <vector>

#include "intake/handled_reading.h"
#include "serving/data_base.h"
#include "serving/data_item.h"

namespace qv {

// The quality a handled reading gives its item.
TItemQuality ReadingQuality(const THandledReading& reading);

class TReadingCacheWriter : public IHandledReadingSink {
 public:
  // Writes into `cache` (may be null: nothing is written).
  explicit TReadingCacheWriter(TQVDataBase* cache) : cache_(cache) {}

  // Main thread, while no worker runs (the cache is freed at shutdown).
  void SetCache(TQVDataBase* cache) { cache_.store(cache); }

  // Worker thread. Sets and signals each reading's item in order; a
  // reading whose item cannot be set is skipped.
  void ReadingsHandled(const std::vector<THandledReading>& readings) override;

 private:
  std::atomic<TQVDataBase*> cache_;
};

}  // namespace qv

#endif  // QV_SERVING_READING_CACHE_WRITER_H_
