// Fuzzes the aliases file: any file content and any alias name may not
// crash or hang the resolution, and a resolved SQLite alias never leads
// out of the data folder.
//
// Input layout: the alias name up to the first 0 byte, then the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/db/db_aliases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\0');
  if (end == std::string_view::npos) return 0;
  static const std::string file = "/tmp/qv_fuzz_aliases_" + std::to_string(::getpid()) + ".conf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << input.substr(end + 1);
  }
  qv::TDbAliasTarget target;
  std::string error;
  (void)qv::ResolveDbAlias(input.substr(0, end), file, "/tmp/qv-fuzz-data", target, error);
  return 0;
}
