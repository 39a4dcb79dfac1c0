// Fuzzes the scanner with arbitrary templates over arbitrary texts, and the
// formatter with the same templates: neither may crash, hang or read out of
// bounds. The input is split at its first 0 byte into template and text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/formatter.h"
#include "text/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view tmpl = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

  std::string s1, s2, s3;
  int32_t i1 = 0, i2 = 0;
  uint16_t w1 = 0;
  float f1 = 0;
  double d1 = 0;
  char c1 = 0;
  bool b1 = false;
  int position = 1;
  qv::ScanAt(text, position, tmpl, s1, i1, w1, f1, d1, c1, b1, s2, i2, s3);
  if (position < 1 || static_cast<size_t>(position) > text.size() + 1) __builtin_trap();

  const std::string out = qv::FormatText(tmpl, s1, i1, 12.5, true, 'x', "text", -7, 3.25f);
  (void)out;
  return 0;
}
