// Fuzzes the loading of an existing XML document with arbitrary file
// contents: the document is opened as the XML store opens it, one element is
// appended, and the file must then hold a whole document with one more
// element than was kept, while a refused file survives byte for byte under
// its ".bad" name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/pugi_xml_document_check.h"
#include "storage/files/xml_document.h"

namespace {

// Files in memory, so that the fuzzer spends its time in the load path and
// not in fsync.
class TMemoryFile : public qv::TRandomFile {
 public:
  // Holds a reference into the env's map. References to std::map entries stay valid while other
  // paths are added.
  explicit TMemoryFile(std::string& data) : data_(data) {}
  bool ReadAt(uint64_t offset, size_t size, std::string& out) override {
    // A read at or past the end succeeds with no bytes. substr clamps a size that runs past the
    // end.
    out = offset < data_.size() ? data_.substr(offset, size) : std::string();
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view data) override {
    // A write past the end first grows the string, and the gap is filled with zero bytes.
    if (data_.size() < offset + data.size()) data_.resize(offset + data.size());
    data_.replace(offset, data.size(), data);
    return true;
  }
  bool Truncate(uint64_t size) override {
    data_.resize(size);
    return true;
  }
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  bool Sync() override { return true; }
  bool Close() override { return true; }

 private:
  std::string& data_;
};

class TMemoryFileEnv : public qv::TEnv {
 public:
  std::map<std::string, std::string> Files;

  std::unique_ptr<qv::TRandomFile> OpenRandom(const std::string& path, bool create) override {
    // Opening with create set inserts an empty file through operator[].
    if (!create && !Files.count(path)) return nullptr;
    return std::make_unique<TMemoryFile>(Files[path]);
  }
  std::unique_ptr<qv::TRandomFile> OpenForReading(const std::string& path) override {
    return OpenRandom(path, false);
  }
  bool ReadWholeFile(const std::string& path, std::string& out) override {
    if (!Files.count(path)) return false;
    out = Files[path];
    return true;
  }
  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    Files[path] = std::string(data);
    return true;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    if (!Files.count(from)) return false;
    Files[to] = Files[from];
    Files.erase(from);
    return true;
  }
  bool Remove(const std::string& path) override {
    Files.erase(path);
    return true;
  }
  // "LOG" is a folder that only exists as the prefix of stored paths, so it is answered here.
  bool Exists(const std::string& path) override { return path == "LOG" || Files.count(path); }
  bool CreateFolders(const std::string&) override { return true; }
  bool SyncFolder(const std::string&) override { return true; }
  // Lists direct children only: "LOG/doc.xml" is listed for "LOG", but "LOG/a/b.xml" is not.
  bool ListFolder(const std::string& folder, std::vector<qv::TFolderEntry>& entries) override {
    const std::string prefix = folder + "/";
    for (const auto& [path, text] : Files) {
      if (path.compare(0, prefix.size(), prefix) == 0 &&
          path.find('/', prefix.size()) == std::string::npos)
        entries.push_back({path.substr(prefix.size()), qv::TFolderEntry::Kind::kFile});
    }
    return true;
  }
  int64_t FileSize(const std::string& path) override {
    return Files.count(path) ? static_cast<int64_t>(Files[path].size()) : -1;
  }
  std::string AbsolutePath(const std::string& path) override { return path; }
  // A fixed clock keeps every run of the same input alike.
  qv::TimeValue Now() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = "LOG/doc.xml";
  // The name under which a refused input is expected to survive unchanged.
  const std::string bad = name + ".1.bad";
  TMemoryFileEnv env;
  env.Files[name] = std::string(input);

  // Static, so the checker is built once for all inputs.
  static const qv::TPugiXmlDocumentCheck check;
  // The plan for the input on its own is the reference that the file after the append is judged
  // against.
  const qv::TXmlAppendPlan before = check.Check(input, "QV_DATA");
  // True for an empty or whitespace-only input such as "\r\n". Such input counts as a new
  // document.
  const bool blank = input.find_first_not_of(" \t\r\n") == std::string_view::npos;

  qv::TXmlDocument document("QV_DATA");
  std::string info, error;
  // Open, Append and Close must succeed for any content, since a refused file is set aside and a
  // fresh document is started in its place.
  if (!document.Open(name, env, &check, info, error)) __builtin_trap();
  if (!document.Append("<DATA><VALUE>x</VALUE></DATA>\r\n")) __builtin_trap();
  if (!document.Close()) __builtin_trap();

  std::string after;
  if (!env.ReadWholeFile(name, after)) __builtin_trap();
  const qv::TXmlAppendPlan plan = check.Check(after, "QV_DATA");
  if (plan.Kind != qv::TXmlDocumentKind::kAppendable) __builtin_trap();
  // Elements are kept only from a non-blank input that is not foreign. For example, an appendable
  // input with 3 elements must give 4, and a foreign or blank one must give 1.
  const bool kept = !blank && before.Kind != qv::TXmlDocumentKind::kForeign;
  if (plan.Elements != (kept ? before.Elements : 0) + 1) __builtin_trap();
  // The first Keep bytes of the input must come through unchanged as the new file's prefix.
  if (kept && after.compare(0, before.Keep, input.substr(0, before.Keep)) != 0) __builtin_trap();
  if (!blank && before.Kind == qv::TXmlDocumentKind::kForeign) {
    std::string moved;
    if (!env.ReadWholeFile(bad, moved) || moved != input) __builtin_trap();
  }
  return 0;
}
