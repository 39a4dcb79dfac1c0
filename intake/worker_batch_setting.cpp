/*
 * Reads QV_WORKER_BATCH anew at each call and turns it into a batch limit: 0 for off, a whole
 * count, or otherwise the default.
 */
#include "intake/worker_batch_setting.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qv {

int ParseWorkerBatchLimit(const char* text) {
  if (!text || !*text) return kDefaultWorkerBatchLimit;
  if (std::strcmp(text, "off") == 0 || std::strcmp(text, "OFF") == 0) return 0;
  int value = 0;
  const char* end = text + std::strlen(text);
  const auto [last, ec] = std::from_chars(text, end, value);
  // Only a whole-string match counts, so "12x", "-3" or an overflowing number all give 1000.
  if (ec != std::errc() || last != end || value < 0) return kDefaultWorkerBatchLimit;
  return value;
}

int WorkerBatchLimitSetting() { return ParseWorkerBatchLimit(std::getenv("QV_WORKER_BATCH")); }

}  // namespace qv
