// Fuzzes the reading of backup log lines: any line may not crash, and a
// line taken apart must be the line the backup log would write for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/db/backup_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  qv::TBackupReading reading;
  if (!qv::ParseBackupLine(line, reading)) return 0;
  const std::string head = reading.TimeTag + "," + reading.Station + "." + reading.Sensor + ",";
  if (head + head + reading.Value != line) __builtin_trap();
  if (reading.TimeTag.empty() || reading.Station.empty() || reading.Sensor.empty())
    __builtin_trap();
  return 0;
}
