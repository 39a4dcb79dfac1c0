/*
 * Checks the segment format: records built by AppendJournalRecord from kEvents come back whole,
 * and the scanner copes with a cut at every byte, a flipped byte in a payload, tails that are no
 * records and a missing magic. It also checks the CRC-32C function on known inputs. Segment builds
 * every byte string from the magic plus the records of the events given.
 */
#include "intake/journal/journal_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intake/journal/crc32c.h"

namespace qv {
namespace {

// The third event has a sequence above 2^32, an empty source ID and tag, and a text holding a NUL
// and CR LF, so every length comes from the record and none from a terminator.
const std::vector<TJournalEvent> kEvents = {
    {1, "{5CADF17C-25A5-49F9-A72B-1BE35D6D85BD}", "$GOESTIMED", "01/02/2003 04:05:06,STN1.WL,1"},
    {2, "{F5BC64A5-97AA-4C66-A648-755E2CD8D9CE}", "$REALTIME", ""},
    {70000000000ull, "", "", std::string("a\0b\r\nc", 6)},
};

std::string Segment(const std::vector<TJournalEvent>& events) {
  std::string bytes(kJournalSegmentMagic);
  for (const TJournalEvent& event : events) AppendJournalRecord(event, bytes);
  return bytes;
}

TEST(Crc32cTest, KnownValues) {
  EXPECT_EQ(Crc32c(""), 0u);
  // The standard CRC-32C check value for "123456789".
  EXPECT_EQ(Crc32c("123456789"), 0xE3069283u);
}

TEST(JournalRecordTest, WholeRecordsComeBackInOrder) {
  const std::string bytes = Segment(kEvents);
  const TJournalScan scan = ScanJournalSegment(bytes);
  EXPECT_EQ(scan.Events, kEvents);
  EXPECT_EQ(scan.Damaged, 0);
  EXPECT_FALSE(scan.TornTail);
  EXPECT_EQ(scan.GoodLength, bytes.size());
}

// A crash may cut the file at any byte: every cut keeps the records before
// it, takes nothing for an event, and says the tail is torn.
TEST(JournalRecordTest, EveryCutKeepsTheWholeRecordsBeforeIt) {
  const std::string bytes = Segment(kEvents);
  // ends[i] is the file length once record i is whole, for comparing against each cut.
  std::vector<size_t> ends;  // where each record ends
  std::string grow(kJournalSegmentMagic);
  for (const TJournalEvent& event : kEvents) {
    AppendJournalRecord(event, grow);
    ends.push_back(grow.size());
  }
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const TJournalScan scan = ScanJournalSegment(std::string_view(bytes).substr(0, cut));
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    ASSERT_EQ(scan.Events.size(), whole) << "cut at " << cut;
    EXPECT_EQ(scan.Damaged, 0) << "cut at " << cut;
    // A cut right after the magic or after a whole record leaves nothing torn; a cut of 0 gives an
    // empty file, which the scan does not call torn either.
    const bool at_boundary =
        cut == kJournalSegmentMagic.size() || (whole > 0 && ends[whole - 1] == cut);
    EXPECT_EQ(scan.TornTail, cut > 0 && !at_boundary) << "cut at " << cut;
  }
}

// A flipped byte anywhere inside a record's payload spoils only that record.
TEST(JournalRecordTest, DamagedRecordIsSkippedAndCounted) {
  std::string first(kJournalSegmentMagic);
  AppendJournalRecord(kEvents[0], first);
  std::string bytes = Segment(kEvents);
  // These are the 20 fixed payload bytes (sequence and three lengths) of the second record, just
  // past its header. Its header length stays intact, so the scan skips it by length and still
  // reads the third.
  for (size_t at = first.size() + 8; at < first.size() + 8 + 20; ++at) {
    std::string spoilt = bytes;
    spoilt[at] = static_cast<char>(spoilt[at] ^ 0x40);
    const TJournalScan scan = ScanJournalSegment(spoilt);
    EXPECT_EQ(scan.Damaged, 1) << "byte " << at;
    EXPECT_EQ(scan.Events, (std::vector<TJournalEvent>{kEvents[0], kEvents[2]})) << "byte " << at;
    EXPECT_FALSE(scan.TornTail);
  }
}

TEST(JournalRecordTest, TailsThatAreNoRecordsEndTheScan) {
  struct Case {
    const char* name;
    std::string tail;
  };
  // Each tail fails one of the scan's stopping tests: a length below the fixed payload size, a
  // length past the bytes left, or one above kJournalMaxPayload.
  const std::vector<Case> cases = {
      {"zeros left by a crash", std::string(64, '\0')},
      {"a length beyond the file", std::string("\xff\xff\x00\x00\x01\x02\x03\x04", 8)},
      {"a length past the largest record",
       std::string("\xff\xff\xff\x7f\x01\x02\x03\x04", 8) + std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    const TJournalScan scan = ScanJournalSegment(Segment(kEvents) + c.tail);
    EXPECT_EQ(scan.Events, kEvents) << c.name;
    EXPECT_TRUE(scan.TornTail) << c.name;
    EXPECT_EQ(scan.Damaged, 0) << c.name;
    // GoodLength stops at the last whole record and does not include the rejected tail.
    EXPECT_EQ(scan.GoodLength, Segment(kEvents).size()) << c.name;
  }
}

TEST(JournalRecordTest, FilesWithoutTheMagicHoldNothing) {
  EXPECT_TRUE(ScanJournalSegment("").Events.empty());
  // An empty file is not torn, while a file whose magic differs is torn and holds no events.
  EXPECT_FALSE(ScanJournalSegment("").TornTail);
  std::string other = Segment(kEvents);
  other[0] = 'X';
  const TJournalScan scan = ScanJournalSegment(other);
  EXPECT_TRUE(scan.Events.empty());
  EXPECT_TRUE(scan.TornTail);
}

}  // namespace
}  // namespace qv
