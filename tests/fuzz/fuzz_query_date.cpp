// Fuzzes relative date expressions and the "%q" directive: any text must
// give a time value without crashing or hanging.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/query_date.h"
#include "text/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qv::QueryDate(text, 0);
  (void)qv::QueryDate(text, 568598430);  // 2003-01-15 10:20:30
  int32_t value = 568598430;
  qv::ScanText(text, "%q", value);
  return 0;
}
