// An environment that fails on demand, over a real one: writes that stop
// part-way (a full disk), renames and removals that are refused, folders
// that cannot be listed, and a clock that stands where the test puts it.
// Tests only.
#ifndef QV_ENV_TESTING_FAULTY_ENV_H_
#define QV_ENV_TESTING_FAULTY_ENV_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "env/env.h"

namespace qv {

class TFaultyEnv : public TEnvWrapper {
 public:
  explicit TFaultyEnv(TEnv* target) : TEnvWrapper(target) {}

  // While set, a write puts down only the first half of its bytes and fails.
  std::atomic<bool> DiskFull{false};
  // While set, Rename and Remove fail without touching anything.
  std::atomic<bool> RefuseRenames{false};
  std::atomic<bool> RefuseRemoves{false};
  // While set, no folder can be listed.
  std::atomic<bool> RefuseListings{false};
  // The clock; 0 takes the target's.
  std::atomic<TimeValue> Clock{0};
  // How often the free memory was given back (not passed on to the target).
  std::atomic<int> MemoryReleases{0};

  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override {
    auto file = TEnvWrapper::OpenRandom(path, create);
    if (file == nullptr) return nullptr;
    return std::make_unique<TFile>(std::move(file), *this);
  }
  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    return !DiskFull && TEnvWrapper::WriteFileAtomic(path, data);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return !RefuseRenames && TEnvWrapper::Rename(from, to);
  }
  bool Remove(const std::string& path) override {
    return !RefuseRemoves && TEnvWrapper::Remove(path);
  }
  bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) override {
    return !RefuseListings && TEnvWrapper::ListFolder(folder, entries);
  }
  TimeValue Now() override {
    const TimeValue clock = Clock;
    return clock != 0 ? clock : TEnvWrapper::Now();
  }
  void ReleaseFreeMemory() override { MemoryReleases.fetch_add(1); }

 private:
  class TFile : public TRandomFile {
   public:
    TFile(std::unique_ptr<TRandomFile> file, TFaultyEnv& env) : file_(std::move(file)), env_(env) {}
    bool ReadAt(uint64_t offset, size_t size, std::string& out) override {
      return file_->ReadAt(offset, size, out);
    }
    bool WriteAt(uint64_t offset, std::string_view data) override {
      if (!env_.DiskFull) return file_->WriteAt(offset, data);
      file_->WriteAt(offset, data.substr(0, data.size() / 2));
      return false;
    }
    bool Truncate(uint64_t size) override { return file_->Truncate(size); }
    int64_t Size() override { return file_->Size(); }
    bool Sync() override { return file_->Sync(); }
    bool Close() override { return file_->Close(); }
    bool TryLock() override { return file_->TryLock(); }

   private:
    std::unique_ptr<TRandomFile> file_;
    TFaultyEnv& env_;
  };
};

}  // namespace qv

#endif  // QV_ENV_TESTING_FAULTY_ENV_H_
