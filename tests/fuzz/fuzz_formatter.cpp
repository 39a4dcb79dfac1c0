// Fuzzes the formatter: any template with any texts, numbers and time
// values may not crash, hang or read out of bounds, and the list form and
// the appending form must agree.
//
// Input layout: the template up to the first 0 byte, then the values: each
// a type byte (text, integer, character, float) and its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/formatter.h"

namespace {

// Takes the next value of the input; false when it is used up.
bool NextValue(std::string_view& input, std::vector<std::string>& texts,
               std::vector<qv::TFormatValue>& values) {
  if (input.empty()) return false;
  const uint8_t kind = static_cast<uint8_t>(input[0]) % 4;
  input.remove_prefix(1);
  if (kind == 0) {
    const size_t length = std::min<size_t>(input.size(), input.empty() ? 0 : input[0] & 0x3f);
    texts.emplace_back(input.substr(input.empty() ? 0 : 1, length));
    input.remove_prefix(std::min(input.size(), length + 1));
    values.emplace_back(std::string_view(texts.back()));
    return true;
  }
  int64_t number = 0;
  const size_t take = std::min<size_t>(input.size(), 8);
  std::memcpy(&number, input.data(), take);
  input.remove_prefix(take);
  if (kind == 1) values.emplace_back(static_cast<int32_t>(number));
  if (kind == 2) values.emplace_back(static_cast<char>(number));
  if (kind == 3) {
    double real = 0;
    std::memcpy(&real, &number, sizeof real);
    values.emplace_back(real);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\0');
  const std::string_view tmpl = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  std::vector<std::string> texts;
  texts.reserve(64);  // the views below point into these
  std::vector<qv::TFormatValue> values;
  while (values.size() < 32 && NextValue(input, texts, values)) {
  }
  const std::string whole = qv::FormatTextList(tmpl, values);
  // Appending to an empty text gives the same (a comma-list field looks at
  // what precedes it, so only an empty start compares).
  std::string appended;
  qv::AppendFormatList(appended, tmpl, values);
  if (appended != whole) __builtin_trap();
  std::string longer = "x";
  qv::AppendFormatList(longer, tmpl, values);
  return 0;
}
