// Fuzzes the intake journal's reader with any bytes as a segment file: it
// may not crash, hang or read out of bounds; every event it returns must
// come back the same when written again and read back; and the lengths it
// reports must lie within the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "intake/journal/journal_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qv::TJournalScan scan = qv::ScanJournalSegment(bytes);
  if (scan.GoodLength > size) std::abort();
  // What was read, written again, reads back whole and the same.
  std::string again(qv::kJournalSegmentMagic);
  for (const qv::TJournalEvent& event : scan.Events) qv::AppendJournalRecord(event, again);
  const qv::TJournalScan back = qv::ScanJournalSegment(again);
  if (back.Events != scan.Events || back.Damaged != 0 || back.TornTail) std::abort();
  // The events were whole records of the file: written again, they take
  // no more room than the file.
  if (!scan.Events.empty() && again.size() > size) std::abort();
  return 0;
}
