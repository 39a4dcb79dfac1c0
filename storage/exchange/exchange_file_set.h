// TExchangeFileSet: the open files of an exchange store, one per name, at
// most a bounded number at a time (the least recently written is closed to
// make room). Each append is one write at the end of the file's records;
// a write that fails is cut back, so the file keeps whole records only, and
// a file opened with an unfinished last record (a crash in a write) is cut
// back to its last whole one. Writes go to the file system before Append
// returns, as the log store's lines do.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_FILE_SET_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_FILE_SET_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "env/env.h"
#include "storage/exchange/exchange_files.h"
#include "storage/exchange/exchange_format.h"

namespace qv {

class TExchangeFileSet : public TExchangeFiles {
 public:
  // At most `max_open` files (at least one) are open at a time.
  explicit TExchangeFileSet(size_t max_open) : max_open_(max_open < 1 ? 1 : max_open) {}
  ~TExchangeFileSet() override { CloseAll(); }

  // The file system used from now on; set before the first Open.
  void UseFileEnv(TEnv* env) override { env_ = env; }

  // Appends `record` as `format` writes it to the file `name` (setup-style),
  // opening it (and creating its folders) when needed. False with `why`
  // when the format cannot express the record (the file untouched) or the
  // file cannot be opened or written (it then keeps what it held before).
  bool Append(const std::string& name, TExchangeFormat& format, const TExchangeRecord& record,
              std::string& why) override;
  // Closes every file; false when a close failed (all are closed).
  bool CloseAll() override;
  size_t OpenCount() const { return files_.size(); }

 private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<TRandomFile> File;
    uint64_t RecordsEnd = 0;  // where the next record goes
    std::string Trailer;      // what follows the records now
    std::optional<TExchangeRecord> Previous;
  };
  TEnv* Env() const { return env_; }
  // The open entry of `name`, first in the list; null with `why` on failure.
  TEntry* Open(const std::string& name, const TExchangeFormat& format, std::string& why);
  // Finds where the records of `entry`'s file end.
  static bool FindRecordsEnd(TEntry& entry, const TExchangeFormat& format, std::string& why);

  size_t max_open_;
  TEnv* env_ = nullptr;
  std::vector<TEntry> files_;  // most recently written first
};

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_FILE_SET_H_
