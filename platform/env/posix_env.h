// The real environment behind `TEnv`: POSIX files and folders and the local
// clock. The program builds one and hands it to the storage context and the
// journal; tools and tests that need the real file system use `PosixEnv()`.
#ifndef QV_PLATFORM_ENV_POSIX_ENV_H_
#define QV_PLATFORM_ENV_POSIX_ENV_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "env/env.h"

namespace qv {

class TPosixEnv final : public TEnv {
 public:
  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override;
  std::unique_ptr<TRandomFile> OpenForReading(const std::string& path) override;
  bool ReadWholeFile(const std::string& path, std::string& out) override;
  bool WriteFileAtomic(const std::string& path, std::string_view data) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool CreateFolders(const std::string& folder) override;
  bool SyncFolder(const std::string& folder) override;
  bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) override;
  int64_t FileSize(const std::string& path) override;
  std::string AbsolutePath(const std::string& path) override;
  TimeValue Now() override;
  // malloc_trim: glibc returns the free pages of every arena.
  void ReleaseFreeMemory() override;
};

// One shared `TPosixEnv` (it keeps no state) for tools and tests.
TEnv* PosixEnv();

}  // namespace qv

#endif  // QV_PLATFORM_ENV_POSIX_ENV_H_
