// Fuzzes the setup records as they arrive from the bus: arrays of any
// length whose elements have any type and value may not crash any record's
// reading, and a record read must survive its own round trip.
//
// Input layout: byte 0 picks the record; then elements, each a type byte
// (empty, Boolean, integer, float, text) and its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "setup/setup_records.h"
#include "setup/storage_option_setup.h"

namespace {

qv::TSetupArray ArrayOf(std::string_view input) {
  qv::TSetupArray array;
  while (!input.empty() && array.size() < 64) {
    const uint8_t kind = static_cast<uint8_t>(input[0]) % 5;
    input.remove_prefix(1);
    int64_t number = 0;
    const size_t take = std::min<size_t>(input.size(), kind == 1 ? 1 : 8);
    if (kind == 4) {
      const size_t length = input.empty() ? 0 : std::min<size_t>(input.size() - 1, input[0] & 0x3f);
      array.emplace_back(std::string(input.substr(input.empty() ? 0 : 1, length)));
      input.remove_prefix(std::min(input.size(), length + 1));
      continue;
    }
    std::memcpy(&number, input.data(), take);
    input.remove_prefix(take);
    if (kind == 0) array.emplace_back(std::monostate{});
    if (kind == 1) array.emplace_back(number != 0);
    if (kind == 2) array.emplace_back(number);
    if (kind == 3) {
      double real = 0;
      std::memcpy(&real, &number, sizeof real);
      array.emplace_back(real);
    }
  }
  return array;
}

template <typename Record>
void RoundTrip(const qv::TSetupArray& array) {
  Record record;
  if (!qv::RecordFromArray(array, record)) return;
  Record again;
  if (!qv::RecordFromArray(qv::RecordToArray(record), again)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const qv::TSetupArray array =
      ArrayOf(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  switch (data[0] % 7) {
    case 0:
      RoundTrip<qv::TGeneralSetup>(array);
      break;
    case 1:
      RoundTrip<qv::TVUZUvororSetup>(array);
      break;
    case 2:
      RoundTrip<qv::TDataServerSetup>(array);
      break;
    case 3:
      RoundTrip<qv::TDecoderSetup>(array);
      break;
    case 4:
      RoundTrip<qv::TMuxSetup>(array);
      break;
    case 5:
      RoundTrip<qv::TZLinkSetup>(array);
      break;
    default: {
      qv::TRuraDodudGroupSetup record;
      if (qv::RecordFromArray(array, "SQL1", 0, record)) {
        qv::TRuraDodudGroupSetup again;
        if (!qv::RecordFromArray(qv::RecordToArray(record), "SQL1", 0, again)) __builtin_trap();
      }
    }
  }
  return 0;
}
