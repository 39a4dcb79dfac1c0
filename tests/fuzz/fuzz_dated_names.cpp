// Fuzzes the file stores' name rules: the station placed in a dated name,
// and a name read back against the pattern of a picture, folder and mode.
// Neither may crash, hang or read out of bounds, and a name the store
// writes for a day must read back as that day.
// The input: one byte of mode and style, then picture, folder, station and
// name separated by 0 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/files/dated_file_names.h"
#include "storage/files/day_file.h"
#include "storage/files/station_file_name.h"

namespace {

std::string_view NextField(std::string_view& input) {
  const size_t split = input.find('\0');
  const std::string_view field = input.substr(0, split);
  input = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  return field.substr(0, 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] & 0x07;
  const auto style =
      (data[0] & 0x08) ? qv::TStationNameStyle::kPacked : qv::TStationNameStyle::kBlank;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view picture = NextField(input);
  const std::string_view folder = NextField(input);
  const std::string_view station = NextField(input);
  const std::string_view name = NextField(input);

  const qv::TDatedNamePattern pattern(picture, folder, ".log", mode, style);
  (void)pattern.DayOf(name);
  (void)qv::StationFileName(name, station, mode, style);

  // The plain picture "yyyymmdd" in any folder: the written name of a day
  // reads back as that day, whatever the station.
  if (!station.empty()) {
    qv::TDayFile day_file("yyyymmdd.log", "LOG\\", ".log");
    const qv::TimeValue time = qv::EncodeTimeValue(2026, 12, 12, 10, 0, 0);
    const std::string written =
        qv::StationFileName(day_file.FileNameFor(time), station, mode, style);
    const qv::TDatedNamePattern plain("yyyymmdd.log", "LOG\\", ".log", mode, style);
    if (plain.DayOf(written) != qv::EncodeDayNumber(2026, 12, 12)) __builtin_trap();
  }
  return 0;
}
