// Fuzzes the scans of GOES and RTU quality texts: any text may not crash,
// hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/quality_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::TNesData goes;
  std::string time_tag, data_type;
  (void)qv::ScanNesData(text, goes, time_tag, data_type);
  if (time_tag.size() > text.size() || data_type.size() > text.size()) __builtin_trap();
  qv::TRtuQC rtu;
  (void)qv::ScanRtuQC(text, rtu);
  if (rtu.Port.size() > text.size()) __builtin_trap();
  return 0;
}
