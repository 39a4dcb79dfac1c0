// The intake journal's file format: a segment file is a magic line followed
// by records, each a reading event as it arrived (source ID, data type tag,
// reading text) with its sequence number.
//
// A record is [payload length: u32][CRC-32C of the payload: u32][payload],
// the payload [sequence: u64][source ID length: u32][tag length: u32]
// [text length: u32][source ID][tag][text], all numbers little-endian. A
// crash can leave the last record torn; a damaged disk can spoil any. The
// scan tells both apart from whole records and counts them.
#ifndef QV_INTAKE_JOURNAL_JOURNAL_RECORD_H_
#define QV_INTAKE_JOURNAL_JOURNAL_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One reading event of an acquisition application.
struct TJournalEvent {
  uint64_t Sequence = 0;
  std::string SourceId;
  std::string DataType;
  std::string Text;

  bool operator==(const TJournalEvent&) const = default;
};

// The first bytes of every segment file.
inline constexpr std::string_view kJournalSegmentMagic = "QVJRNL1\n";
// The largest payload a record may have; a length above it is damage.
inline constexpr uint32_t kJournalMaxPayload = 1u << 24;

// Appends the record of `event` to `out`. Texts longer than the format
// holds are cut at kJournalMaxPayload in all.
void AppendJournalRecord(const TJournalEvent& event, std::string& out);

// What a scan of one segment found.
struct TJournalScan {
  // Whole records, in file order.
  std::vector<TJournalEvent> Events;
  // Records whose CRC or inner lengths did not match; skipped.
  int Damaged = 0;
  // The file ended inside a record (a crash during an append), or its
  // magic is missing or cut; what follows the last whole record is ignored.
  bool TornTail = false;
  // The file's length up to the end of its last whole or skipped record.
  uint64_t GoodLength = 0;
};

// Scans the bytes of a segment file. Never fails: whatever cannot be read
// is counted, never taken for an event.
TJournalScan ScanJournalSegment(std::string_view bytes);

}  // namespace qv

#endif  // QV_INTAKE_JOURNAL_JOURNAL_RECORD_H_
