// Fuzzes the transfers of the day data file store: the requests of
// ReadFileData (text, binary) and WriteFileData (block, regular and heading
// layouts) and their buffers. No crash, no endless loop, no text block past
// its capacity, and no file registered outside the data folder. The input
// is: one flag byte, then request, buffer and file name separated by 0 bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/files/file_server.h"
#include "tests/fuzz/fast_file_env.h"

namespace {

qv::TFastFileEnv g_env;

const char kDefinition[] = "\"F\",12/31/2003,00:00:00,00:15:00,NO,F.A,2,F.B,1,F.C,0";

std::string Folder() {
  static const std::string folder = [] {
    std::string f = "/tmp/qv_fuzz_xfer_" + std::to_string(::getpid());
    g_env.CreateFolders(f);
    return f;
  }();
  return folder;
}

std::string_view Part(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string request(Part(rest));
  const std::string buffer(Part(rest));
  const std::string name(Part(rest));

  auto context = std::make_shared<qv::TStorageContext>();
  context->DataFolder = Folder();
  context->Services.Env = &g_env;
  qv::TRuraDodudGroupSetup setup;
  setup.StoreType = qv::kStoreVardex;
  qv::TFileServer store(setup, context);
  std::string info, error;
  store.Connect("fuzz", error);
  // A fresh file every run (Build overwrites the last one).
  if (store.OpenDataFile("F", kDefinition, true) != 1) __builtin_trap();

  qv::TTransferRequest write;
  write.Buffer = buffer;
  write.Binary = flags & 1;
  write.NoTimeColumn = flags & 2;
  store.WriteFileData("F", request, write, info, error);

  qv::TTransferRequest read;
  read.Binary = flags & 4;
  read.NoTimeColumn = flags & 8;
  read.Continued = flags & 16;
  read.SkipEmpty = flags & 32;
  store.ReadFileData((flags & 64) ? name : std::string("F"), request, read, info, error);
  const size_t capacity = read.Continued ? 4096 : 60000;
  if (!read.Binary && read.Buffer.size() > capacity + 65536 + 3) __builtin_trap();
  if (read.Binary && read.Buffer.size() > 4 + qv::kBlockBytes) __builtin_trap();
  // Whatever the name, a registered file lies in the data folder.
  std::string full;
  if (store.DataName(name, full) && store.FindFile(full) != nullptr &&
      full.compare(0, Folder().size(), Folder()) != 0)
    __builtin_trap();
  return 0;
}
