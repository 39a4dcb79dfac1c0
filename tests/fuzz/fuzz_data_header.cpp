// Fuzzes the day data file header check with arbitrary files, and the
// definition texts: a file must be refused or read without a crash, a hang
// or a read past its end, and every definition that Build accepts must give
// a file that opens again with the same layout.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "storage/files/data_file.h"
#include "tests/fuzz/fast_file_env.h"

namespace {

qv::TFastFileEnv g_env;

std::string Folder() {
  static const std::string folder = [] {
    std::string f = "/tmp/qv_fuzz_dat_" + std::to_string(::getpid());
    g_env.CreateFolders(f);
    return f;
  }();
  return folder;
}

void FuzzFile(std::string_view bytes) {
  const std::string name = Folder() + "/F.DAT";
  if (!g_env.WriteFileAtomic(name, bytes)) return;
  qv::TDataFile file(&g_env, name, "F");
  if (!file.Open()) return;
  std::string info, error, block;
  float value = 0;
  const qv::TimeValue start = file.StartTime();
  for (int k = 0; k < 4; ++k) {
    const qv::TimeValue slot = start + k * file.Interval();
    file.ReadValue("S", slot, true, 1 + k % file.SensorCount(), value, info, error);
    file.ReadValue("S", slot + 1234567, false, file.SensorCount(), value, info, error);
  }
  file.ReadBlock(start, file.EndTime(), block);
  if (block.size() > 4 + qv::kBlockBytes) __builtin_trap();
  // Writes stay near the end of what the file holds.
  file.WriteValue("S", file.EndTime(), true, 1, 1.5f, info, error);
  file.WriteBlock(start, "1,2,3");
  if (file.FileSize() > static_cast<int64_t>(bytes.size() + qv::kBlockBytes + 8192))
    __builtin_trap();
}

void FuzzDefinition(std::string_view text) {
  const std::string name = Folder() + "/D.DAT";
  qv::TDataFile built(&g_env, name, "D");
  if (!built.Build(text)) return;
  qv::TDataFile again(&g_env, name, "D");
  if (!again.Open()) __builtin_trap();
  if (again.SensorCount() != built.SensorCount() || again.Interval() != built.Interval() ||
      again.StationName() != built.StationName())
    __builtin_trap();
  for (size_t i = 0; i < again.Sensors().size(); ++i) {
    if (again.Sensors()[i].Name != built.Sensors()[i].Name) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzFile(input);
  FuzzDefinition(input);
  return 0;
}
