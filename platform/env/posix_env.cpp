// The real environment behind `TEnv`, with POSIX calls: the standard library
// has no way to flush a file or a folder to disk.
#include "platform/env/posix_env.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// Writes all of `data` at `offset`, retrying short writes and interrupts.
bool PwriteAll(int fd, std::string_view data, uint64_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

class TPosixRandomFile : public TRandomFile {
 public:
  explicit TPosixRandomFile(int fd) : fd_(fd) {}
  ~TPosixRandomFile() override { Close(); }

  bool ReadAt(uint64_t offset, size_t size, std::string& out) override {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        out.clear();
        return false;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view data) override {
    return fd_ >= 0 && PwriteAll(fd_, data, offset);
  }
  // One call per line on the kernel's own end (RWF_APPEND, as O_APPEND for
  // this write only), without asking for the size first.
  bool Append(std::string_view data) override {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
      iovec part{const_cast<char*>(data.data() + done), data.size() - done};
      const ssize_t n = ::pwritev2(fd_, &part, 1, 0, RWF_APPEND);
      if (n >= 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      // A kernel or file system without per-write appends.
      if (done == 0 && (errno == EOPNOTSUPP || errno == EINVAL)) return TRandomFile::Append(data);
      const off_t end = ::lseek(fd_, 0, SEEK_END);
      if (done > 0 && end >= static_cast<off_t>(done)) {
        // The part written is cut back; the text fails either way.
        const int cut = ::ftruncate(fd_, end - static_cast<off_t>(done));
        static_cast<void>(cut);
      }
      return false;
    }
    return true;
  }
  bool Truncate(uint64_t size) override {
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }
  // The end by lseek, not fstat: a stat asks for the file's times, and on
  // a file system with fine-grained times (Linux 6.13 on) every later write
  // must then stamp and dirty the inode again, which doubles the cost of a
  // log line appended after asking for the end. Reads and writes name
  // their offsets, so the moved file position is never used.
  int64_t Size() override {
    if (fd_ < 0) return -1;
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
  }
  bool Sync() override { return fd_ >= 0 && ::fdatasync(fd_) == 0; }
  // flock, not fcntl locks: those belong to the process, so a second open of
  // the same file in one process would neither see nor keep them.
  bool TryLock() override {
    if (fd_ < 0) return false;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      return errno != EWOULDBLOCK;
    }
    return true;
  }
  bool Close() override {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::unique_ptr<TRandomFile> TPosixEnv::OpenRandom(const std::string& path, bool create) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<TPosixRandomFile>(fd);
}

std::unique_ptr<TRandomFile> TPosixEnv::OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<TPosixRandomFile>(fd);
}

bool TPosixEnv::ReadWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TPosixRandomFile file(fd);
  int64_t size = file.Size();
  return size >= 0 && file.ReadAt(0, static_cast<size_t>(size), out);
}

bool TPosixEnv::WriteFileAtomic(const std::string& path, std::string_view data) {
  const std::string folder = FolderOf(path);
  std::string temp = path + ".tmpXXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0644);
  bool ok = PwriteAll(fd, data, 0) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  return SyncFolder(folder);
}

bool TPosixEnv::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
bool TPosixEnv::Remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}
bool TPosixEnv::Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
bool TPosixEnv::CreateFolders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}
bool TPosixEnv::SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return (::close(fd) == 0) && ok;
}

bool TPosixEnv::ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
  std::error_code error;
  std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code kind_error;
    TFolderEntry found{entry->path().filename().string(), TFolderEntry::Kind::kOther};
    if (entry->is_regular_file(kind_error)) {
      found.Type = TFolderEntry::Kind::kFile;
    } else if (entry->is_directory(kind_error)) {
      found.Type = TFolderEntry::Kind::kFolder;
    }
    entries.push_back(std::move(found));
  }
  return !error;
}

int64_t TPosixEnv::FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string TPosixEnv::AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path native(path);
  std::filesystem::path absolute = std::filesystem::absolute(native, error);
  if (error) absolute = native;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  return resolved.string();
}

// Local clock time: the family's time values count local seconds.
TimeValue TPosixEnv::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeTimeValue(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec);
}

void TPosixEnv::ReleaseFreeMemory() { malloc_trim(0); }

TEnv* PosixEnv() {
  static TPosixEnv env;
  return &env;
}

}  // namespace qv
