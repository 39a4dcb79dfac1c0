#include "intake/journal/journal_record.h"

#include <algorithm>

#include "intake/journal/crc32c.h"

namespace qv {
namespace {

constexpr size_t kHeaderSize = 8;         // length, CRC
constexpr size_t kFixedPayloadSize = 20;  // sequence, three lengths

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLittleEndian(std::string_view bytes, size_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

uint32_t GetU32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(GetLittleEndian(bytes, at, 4));
}

// Reads a payload whose CRC matched; false when its lengths do not add up.
bool DecodePayload(std::string_view payload, TJournalEvent& event) {
  if (payload.size() < kFixedPayloadSize) return false;
  const uint64_t source = GetU32(payload, 8);
  const uint64_t tag = GetU32(payload, 12);
  const uint64_t text = GetU32(payload, 16);
  if (kFixedPayloadSize + source + tag + text != payload.size()) return false;
  event.Sequence = GetLittleEndian(payload, 0, 8);
  size_t at = kFixedPayloadSize;
  event.SourceId.assign(payload.substr(at, source));
  at += source;
  event.DataType.assign(payload.substr(at, tag));
  at += tag;
  event.Text.assign(payload.substr(at, text));
  return true;
}

}  // namespace

void AppendJournalRecord(const TJournalEvent& event, std::string& out) {
  size_t room = kJournalMaxPayload - kFixedPayloadSize;
  auto cut = [&room](const std::string& text) {
    std::string_view part = std::string_view(text).substr(0, std::min(text.size(), room));
    room -= part.size();
    return part;
  };
  const std::string_view source = cut(event.SourceId);
  const std::string_view tag = cut(event.DataType);
  const std::string_view text = cut(event.Text);
  std::string payload;
  payload.reserve(kFixedPayloadSize + source.size() + tag.size() + text.size());
  PutU64(payload, event.Sequence);
  PutU32(payload, static_cast<uint32_t>(source.size()));
  PutU32(payload, static_cast<uint32_t>(tag.size()));
  PutU32(payload, static_cast<uint32_t>(text.size()));
  payload.append(source).append(tag).append(text);
  PutU32(out, static_cast<uint32_t>(payload.size()));
  PutU32(out, Crc32c(payload));
  out += payload;
}

// A length beyond the end of the file is a record cut short by a crash: the
// scan stops there. A CRC that does not match is damage inside the file: the
// record is skipped by its length and the scan goes on.
TJournalScan ScanJournalSegment(std::string_view bytes) {
  TJournalScan scan;
  if (bytes.substr(0, kJournalSegmentMagic.size()) != kJournalSegmentMagic) {
    scan.TornTail = !bytes.empty();
    return scan;
  }
  size_t at = kJournalSegmentMagic.size();
  scan.GoodLength = at;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    const uint32_t length = left >= kHeaderSize ? GetU32(bytes, at) : 0;
    // No record is shorter than its fixed part: such a length (zeros left
    // by a crash, say) is no record to skip over.
    if (left < kHeaderSize || length < kFixedPayloadSize || length > kJournalMaxPayload ||
        length > left - kHeaderSize) {
      scan.TornTail = true;
      break;
    }
    const std::string_view payload = bytes.substr(at + kHeaderSize, length);
    TJournalEvent event;
    if (Crc32c(payload) == GetU32(bytes, at + 4) && DecodePayload(payload, event)) {
      scan.Events.push_back(std::move(event));
    } else {
      ++scan.Damaged;
    }
    at += kHeaderSize + length;
    scan.GoodLength = at;
  }
  return scan;
}

}  // namespace qv
