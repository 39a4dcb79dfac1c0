// The environment as the core sees it: files, folders and the clock, in the
// manner of LevelDB's Env. The program builds one (the POSIX one of
// platform/env) and hands it down; tests wrap it to inject faults (a full
// disk, a failed rename, a clock that jumps) into any store or the journal.
//
// Paths are native paths (run setup-style folders through `NativePath`
// first). Every operation reports failure by its result and never throws.
#ifndef QV_ENV_ENV_H_
#define QV_ENV_ENV_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/time_value.h"

namespace qv {

// An open file read and written at explicit offsets (the day data files, the
// XML documents written in place).
class TRandomFile {
 public:
  virtual ~TRandomFile() = default;
  // Reads up to `size` bytes at `offset` into `out` (resized to what was
  // read; short at the end of the file). False on a read error.
  virtual bool ReadAt(uint64_t offset, size_t size, std::string& out) = 0;
  // Writes all of `data` at `offset`, growing the file as needed.
  virtual bool WriteAt(uint64_t offset, std::string_view data) = 0;
  // Cuts or extends the file to `size` bytes.
  virtual bool Truncate(uint64_t size) = 0;
  // Writes all of `data` at the end the file has at the moment of the
  // write (another open of the file may have written since the last
  // call). False on a failure, with no part of `data` left in the file.
  virtual bool Append(std::string_view data) {
    const int64_t end = Size();
    if (end < 0) return false;
    if (WriteAt(static_cast<uint64_t>(end), data)) return true;
    Truncate(static_cast<uint64_t>(end));
    return false;
  }
  // The file's size in bytes, or -1 on error.
  virtual int64_t Size() = 0;
  // Makes what was written durable (fdatasync).
  virtual bool Sync() = 0;
  // Closes the file; false when closing failed (it is closed all the same).
  virtual bool Close() = 0;
  // Takes an advisory exclusive lock on the file without waiting; it lasts
  // until the file is closed and passes with the file when it is renamed.
  // False only when another open of the file (in any process) holds it; a
  // file system without locks, and a file that is not on disk, counts as
  // locked.
  virtual bool TryLock() { return true; }
};

// One entry of a folder listing: the entry's own name (no folder) and kind.
struct TFolderEntry {
  enum class Kind { kFile, kFolder, kOther };
  std::string Name;
  Kind Type = Kind::kOther;

  bool IsFile() const { return Type == Kind::kFile; }
  bool IsFolder() const { return Type == Kind::kFolder; }
};

class TEnv {
 public:
  virtual ~TEnv() = default;

  // Opens `path` for reading and writing; `create` makes a missing file
  // (its folder must exist). Null on failure.
  virtual std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) = 0;
  // Opens the existing `path` for reading alone (its writes fail), so that a
  // file without write permission opens too. Null on failure.
  virtual std::unique_ptr<TRandomFile> OpenForReading(const std::string& path) = 0;
  // The whole content of `path` into `out`. False when it cannot be read.
  virtual bool ReadWholeFile(const std::string& path, std::string& out) = 0;
  // Replaces `path` with `data` atomically: a temporary file in the same
  // folder is written, flushed to disk and renamed over `path`, and the
  // folder is flushed. On failure `path` is unchanged and no temporary
  // file is left behind.
  virtual bool WriteFileAtomic(const std::string& path, std::string_view data) = 0;
  // Renames `from` to `to`, replacing `to`.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Deletes `path`; false when it exists and could not be deleted.
  virtual bool Remove(const std::string& path) = 0;
  // Whether `path` exists.
  virtual bool Exists(const std::string& path) = 0;
  // Creates `folder` and its missing parents.
  virtual bool CreateFolders(const std::string& folder) = 0;
  // Flushes the folder entry of `folder` after a rename or a create.
  virtual bool SyncFolder(const std::string& folder) = 0;
  // The entries of `folder` ("" is the working folder), in no particular
  // order, without "." and "..". False when it cannot be read.
  virtual bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) = 0;
  // The size of the regular file `path` in bytes; -1 when it is missing,
  // no regular file or cannot be read.
  virtual int64_t FileSize(const std::string& path) = 0;
  // `path` made absolute from the working folder, with the links of the
  // part that exists resolved and "." and ".." taken out; `path` itself
  // when the working folder cannot be read.
  virtual std::string AbsolutePath(const std::string& path) = 0;
  // The local clock as a time value.
  virtual TimeValue Now() = 0;
  // Gives the memory the allocator keeps free back to the system. A deep
  // backlog leaves its pages with the allocator once it has drained; a
  // server that runs for years should not keep its worst hour's size.
  virtual void ReleaseFreeMemory() {}
};

// Forwards every call to another env. Tests derive from it and override the
// calls they want to fail.
class TEnvWrapper : public TEnv {
 public:
  explicit TEnvWrapper(TEnv* target) : target_(target) {}

  std::unique_ptr<TRandomFile> OpenRandom(const std::string& path, bool create) override {
    return target_->OpenRandom(path, create);
  }
  std::unique_ptr<TRandomFile> OpenForReading(const std::string& path) override {
    return target_->OpenForReading(path);
  }
  bool ReadWholeFile(const std::string& path, std::string& out) override {
    return target_->ReadWholeFile(path, out);
  }
  bool WriteFileAtomic(const std::string& path, std::string_view data) override {
    return target_->WriteFileAtomic(path, data);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return target_->Rename(from, to);
  }
  bool Remove(const std::string& path) override { return target_->Remove(path); }
  bool Exists(const std::string& path) override { return target_->Exists(path); }
  bool CreateFolders(const std::string& folder) override { return target_->CreateFolders(folder); }
  bool SyncFolder(const std::string& folder) override { return target_->SyncFolder(folder); }
  bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) override {
    return target_->ListFolder(folder, entries);
  }
  int64_t FileSize(const std::string& path) override { return target_->FileSize(path); }
  std::string AbsolutePath(const std::string& path) override { return target_->AbsolutePath(path); }
  TimeValue Now() override { return target_->Now(); }
  void ReleaseFreeMemory() override { target_->ReleaseFreeMemory(); }

  TEnv* target() const { return target_; }

 private:
  TEnv* target_;
};

}  // namespace qv

#endif  // QV_ENV_ENV_H_
