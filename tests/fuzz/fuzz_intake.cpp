// Fuzzes the reading intake with any source, any tag and any reading text:
// it may not crash, hang, read out of bounds or make records that the
// reading cannot account for.
//
// Input layout: byte 0 picks the source ID, byte 1 the detail level (bit 0)
// and the tag (the rest: an index into the family's tags, or past the table
// a tag read from the input up to its first 0 byte); the rest is the text.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "intake/input_queue.h"
#include "intake/reading_intake.h"
#include "intake/source_ids.h"
#include "text/data_type_tags.h"
#include "text/text_helpers.h"

namespace {

class QuietLog : public qv::IStatusSink {
 public:
  void AddStatusLine(std::string_view text, qv::TMessageLevel) override { Bytes += text.size(); }
  int DetailLevel() const override { return Detail; }
  int Detail = qv::kDetailMed;
  size_t Bytes = 0;
};

// Checks one record against the reading it came from.
void Check(const qv::TInputSensorItem& record, qv::TRecordSource source,
           const std::string& upper_tag, std::string_view text) {
  qv::TRecordKind kind;
  if (!qv::RecordKindOfTag(upper_tag, source, kind)) __builtin_trap();
  if (record.Source != source) __builtin_trap();
  if (record.Kind != kind && !(kind == qv::rkData && record.Kind == qv::rkAlarm)) __builtin_trap();
  if (kind != qv::rkBattery && record.DataType != upper_tag) __builtin_trap();
  if (kind == qv::rkQuality && record.Value != text) __builtin_trap();
  if (record.Station.size() > text.size() || record.Sensor.size() > text.size() ||
      record.Value.size() > text.size() || record.DataType.size() > text.size() + upper_tag.size())
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::array<std::string_view, 7> ids = {qv::kSourceIds[0].Id,
                                               qv::kSourceIds[1].Id,
                                               qv::kSourceIds[2].Id,
                                               qv::kSourceIds[3].Id,
                                               qv::kSourceIds[4].Id,
                                               qv::kOwnSourceId,
                                               "{00000000-0000-0000-0000-000000000000}"};
  const std::string_view source_id = ids[static_cast<uint8_t>(input[0]) % ids.size()];
  const uint8_t selector = static_cast<uint8_t>(input[1]);
  input.remove_prefix(2);
  std::string tag;
  const size_t tag_index = selector >> 1;
  if (tag_index < qv::kDataTypeTags.size()) {
    tag = qv::kDataTypeTags[tag_index];
  } else {
    const size_t end = input.find('\0');
    tag = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  const std::string text(input);

  QuietLog log;
  log.Detail = (selector & 1) ? qv::kDetailHigh : qv::kDetailMed;
  qv::TDataAvailableEvent event;
  std::atomic<bool> not_ready{false};
  const qv::TSourceIdEntry* entry = qv::FindSourceId(source_id);
  const std::string upper_tag = qv::UpperCase(tag);
  size_t records = 0;
  qv::TInputStationSensorBuffer* queue_ptr = nullptr;
  // Takes every queued record out and checks it; a reading can make at most
  // one record per character of its text, plus one.
  auto drain = [&] {
    std::unique_ptr<qv::TInputSensorItem> record;
    while (queue_ptr->Pop(record)) {
      if (entry == nullptr) __builtin_trap();
      Check(*record, entry->Source, upper_tag, text);
      if (++records > text.size() + 1) __builtin_trap();
    }
    return true;
  };
  qv::TInputStationSensorBuffer queue(drain, event);
  queue_ptr = &queue;
  qv::TReadingIntake intake(log, queue, event, not_ready);
  intake.IntakeReading(std::string(source_id), tag, text);
  drain();
  return 0;
}
