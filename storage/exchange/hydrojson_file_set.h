// THydroJsonFileSet: the open HydroJSON documents of a store or an export,
// one per name, at most a bounded number at a time (the least recently
// written is closed to make room). Each record becomes a point of its
// station's and sensor's series (hydrojson_file.h), so the document is
// whole after every record however records interleave.
#ifndef QV_STORAGE_EXCHANGE_HYDROJSON_FILE_SET_H_
#define QV_STORAGE_EXCHANGE_HYDROJSON_FILE_SET_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/exchange/exchange_files.h"
#include "storage/exchange/hydrojson_file.h"

namespace qv {

class THydroJsonFileSet : public TExchangeFiles {
 public:
  // At most `max_open` documents (at least one) are open at a time.
  explicit THydroJsonFileSet(size_t max_open) : max_open_(max_open < 1 ? 1 : max_open) {}
  ~THydroJsonFileSet() override { CloseAll(); }

  void UseFileEnv(TEnv* env) override { env_ = env; }
  // Adds the record's point to the document `name`; `format` is not asked.
  bool Append(const std::string& name, TExchangeFormat& format, const TExchangeRecord& record,
              std::string& why) override;
  bool CloseAll() override;
  size_t OpenCount() const { return documents_.size(); }

 private:
  // The open document of `name`, first in the list; null with `why`.
  THydroJsonFile* Document(const std::string& name, std::string& why);

  size_t max_open_;
  TEnv* env_ = nullptr;
  // Most recently written first.
  std::vector<std::pair<std::string, std::unique_ptr<THydroJsonFile>>> documents_;
};

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_HYDROJSON_FILE_SET_H_
