// Fuzzes the loading of an existing XML document with arbitrary file
// contents: the document is opened as the XML store opens it, one element is
// appended, and the file must then hold a whole document with one more
// element than was kept, while a refused file survives byte for byte under
// its ".bad" name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/xml/pugi_xml_document_check.h"
#include "storage/files/xml_document.h"

namespace {

namespace fs = std::filesystem;

const std::string& Folder() {
  static const std::string folder = [] {
    const fs::path path =
        fs::temp_directory_path() / ("qv_fuzz_xml_" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path.string();
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = Folder() + "/doc.xml";
  const std::string bad = name + ".1.bad";
  qv::TFileEnv& env = *qv::DefaultFileEnv();
  env.Remove(bad);
  if (!env.WriteFileAtomic(name, input)) __builtin_trap();

  static const qv::TPugiXmlDocumentCheck check;
  const qv::TXmlAppendPlan before = check.Check(input, "QV_DATA");
  const bool blank = input.find_first_not_of(" \t\r\n") == std::string_view::npos;

  qv::TXmlDocument document("QV_DATA");
  std::string info, error;
  if (!document.Open(name, env, &check, info, error)) __builtin_trap();
  if (!document.Append("<DATA><VALUE>x</VALUE></DATA>\r\n")) __builtin_trap();
  if (!document.Close()) __builtin_trap();

  std::string after;
  if (!env.ReadWholeFile(name, after)) __builtin_trap();
  const qv::TXmlAppendPlan plan = check.Check(after, "QV_DATA");
  if (plan.Kind != qv::TXmlDocumentKind::kAppendable) __builtin_trap();
  const bool kept = !blank && before.Kind != qv::TXmlDocumentKind::kForeign;
  if (plan.Elements != (kept ? before.Elements : 0) + 1) __builtin_trap();
  if (kept && after.compare(0, before.Keep, input.substr(0, before.Keep)) != 0) __builtin_trap();
  if (!blank && before.Kind == qv::TXmlDocumentKind::kForeign) {
    std::string moved;
    if (!env.ReadWholeFile(bad, moved) || moved != input) __builtin_trap();
  }
  return 0;
}
