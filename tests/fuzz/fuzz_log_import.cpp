// Fuzzes the import of acquisition log files: any file may not crash or
// hang the import, and every record it queues must come from a line of the
// file: the source chosen for the import (or the RTU for an alarm sensor),
// a stored data type, names and values no longer than the line.
//
// Input layout: byte 0 picks the source and the import's switches; the
// rest is the file.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "intake/input_queue.h"
#include "intake/log_import.h"
#include "intake/reading_intake.h"
#include "platform/env/posix_env.h"
#include "text/data_type_tags.h"

namespace {

class QuietLog : public qv::IStatusSink {
 public:
  void AddStatusLine(std::string_view, qv::TMessageLevel) override {}
  int DetailLevel() const override { return Detail; }
  int Detail = qv::kDetailMed;
};

void Check(const qv::TInputSensorItem& record, qv::TRecordSource source, size_t longest_line) {
  if (record.Source != source && record.Source != qv::rsRtu) __builtin_trap();
  if (record.DataType != qv::kTagTimeTag && record.DataType != qv::kTagRealTime) __builtin_trap();
  if (record.Station.size() > longest_line || record.Sensor.size() > longest_line ||
      record.Value.size() > longest_line)
    __builtin_trap();
}

size_t LongestLine(std::string_view text) {
  size_t longest = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    longest = std::max(longest, end == std::string_view::npos ? text.size() : end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::array<qv::TRecordSource, 3> sources = {qv::rsDecode, qv::rsRtu, qv::rsMBRtu};
  const uint8_t selector = data[0];
  const qv::TRecordSource source = sources[selector % sources.size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const std::string file = "/tmp/qv_fuzz_import_" + std::to_string(::getpid()) + ".log";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  qv::TImportRequest request;
  request.FileName = file;
  request.IgnoreFirstLine = (selector & 0x10) != 0;
  request.SkipLastUpdate = (selector & 0x20) != 0;

  QuietLog log;
  log.Detail = (selector & 0x40) ? qv::kDetailHigh : qv::kDetailMed;
  qv::TDataAvailableEvent event;
  std::atomic<bool> not_ready{false};
  const size_t longest = LongestLine(text);
  size_t records = 0;
  qv::TInputStationSensorBuffer* queue_ptr = nullptr;
  // Takes every queued record out and checks it; a line makes at most one
  // record per character, plus one.
  auto drain = [&] {
    std::unique_ptr<qv::TInputSensorItem> record;
    while (queue_ptr->Pop(record)) {
      Check(*record, source, longest);
      if (record->SkipLastUpdate != request.SkipLastUpdate) __builtin_trap();
      if (++records > text.size() + 1) __builtin_trap();
    }
    return true;
  };
  qv::TInputStationSensorBuffer queue(drain, event);
  queue_ptr = &queue;
  qv::TReadingIntake intake(log, queue, event, not_ready);
  const int imported = qv::ImportFile(*qv::PosixEnv(), request, source, intake, log, event);
  drain();
  if (imported < 0 || static_cast<size_t>(imported) > text.size()) __builtin_trap();
  return 0;
}
