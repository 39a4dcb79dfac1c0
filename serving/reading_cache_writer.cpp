#include "serving/reading_cache_writer.h"

#include <cmath>
#include <exception>

#include "text/number_text.h"

namespace qv {
namespace {

// The test the SQL-type stores make before they store a number.
bool IsStorableNumber(const std::string& text) {
  double number = 0;
  return ParseNumberText(text, number) && std::isfinite(number);
}

}  // namespace

TItemQuality ReadingQuality(const THandledReading& reading) {
  if (!reading.IsText && !IsStorableNumber(reading.Value)) return TItemQuality::kBad;
  return reading.Outcome == TStoreOutcome::kStored ? TItemQuality::kGood : TItemQuality::kUncertain;
}

void TReadingCacheWriter::ReadingsHandled(const std::vector<THandledReading>& readings) {
  TQVDataBase* cache = cache_.load();
  if (cache == nullptr) return;
  for (const THandledReading& reading : readings) {
    try {
      const std::string name = reading.Station + "." + reading.Sensor;
      if (cache->SetItemReading(name, reading.Value, TimeValueToDateTime(reading.TimeTag),
                                ReadingQuality(reading))) {
        cache->ItemChanged(name);
      }
    } catch (const std::exception&) {
      // The cache shows live values; storage goes on whatever it answers.
    }
  }
}

}  // namespace qv
