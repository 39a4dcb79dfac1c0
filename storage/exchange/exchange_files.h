// TExchangeFiles: the open files an exchange store or an export writes
// records into. A format makes the kind its files need
// (TExchangeFormat::MakeFiles): the file set of exchange_file_set.h, which
// appends at the end of a file's records, for most; a document whose parts
// grow in place keeps files of its own kind.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_FILES_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_FILES_H_

#include <string>

#include "env/env.h"
#include "storage/exchange/exchange_format.h"

namespace qv {

class TExchangeFiles {
 public:
  virtual ~TExchangeFiles() = default;

  // The file system used from now on; set before the first Open.
  virtual void UseFileEnv(TEnv* env) = 0;
  // Writes `record` as `format` does into the file `name` (setup-style),
  // opening it (and making its folders) when needed. False with `why` when
  // the format cannot express the record or the file cannot be opened or
  // written; the file then keeps what it held before.
  virtual bool Append(const std::string& name, TExchangeFormat& format,
                      const TExchangeRecord& record, std::string& why) = 0;
  // Closes every file; false when a close failed (all are closed).
  virtual bool CloseAll() = 0;
};

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_FILES_H_
