// A bounded set of open log files, one per name, for a store that writes
// to several files at once (one per station). When the set is full, the
// file written least recently is closed to make room; it is opened again
// (for appending) when it is written next.
#ifndef QV_STORAGE_FILES_LOG_FILE_SET_H_
#define QV_STORAGE_FILES_LOG_FILE_SET_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/log_file.h"

namespace qv {

class TLogFileSet {
 public:
  // At most `max_open` files (at least one) are open at a time.
  explicit TLogFileSet(size_t max_open);

  // The environment the files are opened through from now on; no file
  // opens while there is none.
  void UseEnv(TEnv* env) { env_ = env; }

  // Writes `line` to the file `name`, opening it first when it is not open.
  // False when it cannot be opened or written; that file is then closed.
  bool WriteLine(const std::string& name, std::string_view line);
  // Why the last file that could not be opened refused its lines
  // (TLogFile::Refusal); empty when the last open did not refuse.
  const std::string& Refusal() const { return refusal_; }
  // Closes every file; false when any close failed (all are closed).
  bool CloseAll();
  // How many files are open.
  size_t OpenCount() const { return files_.size(); }
  // Whether `name` is open.
  bool IsOpen(std::string_view name) const;

 private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<TLogFile> File;
  };
  // The entry of `name`, opened and moved to the front (most recent).
  TEntry* Find(const std::string& name);

  size_t max_open_;
  TEnv* env_ = nullptr;
  std::vector<TEntry> files_;  // most recently written first
  std::string refusal_;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_LOG_FILE_SET_H_
