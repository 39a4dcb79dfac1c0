// The real file system without the flushes to disk: fuzz targets write
// thousands of small files a second and need none of them durable.
#ifndef QV_TESTS_FUZZ_FAST_FILE_ENV_H_
#define QV_TESTS_FUZZ_FAST_FILE_ENV_H_

#include <memory>
#include <string>
#include <string_view>

#include "env/env.h"
#include "platform/env/posix_env.h"

namespace qv {

// Passes every call to the POSIX environment, except that flushes of files and folders report
// success without touching the disk.
class TFastFileEnv : public TEnvWrapper {
 public:
  TFastFileEnv() : TEnvWrapper(PosixEnv()) {}

  class File : public TRandomFile {
   public:
    explicit File(std::unique_ptr<TRandomFile> inner) : inner_(std::move(inner)) {}
    bool ReadAt(uint64_t o, size_t s, std::string& out) override {
      return inner_->ReadAt(o, s, out);
    }
    bool WriteAt(uint64_t o, std::string_view d) override { return inner_->WriteAt(o, d); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }
    int64_t Size() override { return inner_->Size(); }
    // Returns true without calling the inner file, so callers that check Sync carry on as if the
    // data had been flushed.
    bool Sync() override { return true; }
    bool Close() override { return inner_->Close(); }

   private:
    std::unique_ptr<TRandomFile> inner_;
  };

  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override {
    auto inner = TEnvWrapper::OpenRandom(path, create);
    // A failed open stays nullptr; an opened file is wrapped so that its Sync does nothing.
    return inner == nullptr ? nullptr : std::make_unique<File>(std::move(inner));
  }
  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    auto file = TEnvWrapper::OpenRandom(path, true);
    // Rewrites the file in place: it truncates to zero, writes at offset 0, then closes. The chain
    // stops at the first step that fails and returns false.
    return file != nullptr && file->Truncate(0) && file->WriteAt(0, data) && file->Close();
  }
  bool SyncFolder(const std::string&) override { return true; }
};

}  // namespace qv

#endif  // QV_TESTS_FUZZ_FAST_FILE_ENV_H_
