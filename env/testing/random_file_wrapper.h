// A random-access file that hands every call to another one: a test file
// that fails on demand overrides only the calls it fails, as TEnvWrapper
// does for an environment. Tests only.
#ifndef QV_ENV_TESTING_RANDOM_FILE_WRAPPER_H_
#define QV_ENV_TESTING_RANDOM_FILE_WRAPPER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "env/env.h"

namespace qv {

class TRandomFileWrapper : public TRandomFile {
 public:
  explicit TRandomFileWrapper(std::unique_ptr<TRandomFile> target) : target_(std::move(target)) {}

  bool ReadAt(uint64_t offset, size_t size, std::string& out) override {
    return target_->ReadAt(offset, size, out);
  }
  bool WriteAt(uint64_t offset, std::string_view data) override {
    return target_->WriteAt(offset, data);
  }
  bool Truncate(uint64_t size) override { return target_->Truncate(size); }
  int64_t Size() override { return target_->Size(); }
  bool Sync() override { return target_->Sync(); }
  bool Close() override { return target_->Close(); }
  bool TryLock() override { return target_->TryLock(); }

 protected:
  TRandomFile& Target() { return *target_; }

 private:
  std::unique_ptr<TRandomFile> target_;
};

}  // namespace qv

#endif  // QV_ENV_TESTING_RANDOM_FILE_WRAPPER_H_
