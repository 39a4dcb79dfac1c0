// The in/out record of the data file transfer operations (`ReadFileData`,
// `WriteFileData`) of the storage option interface.
#ifndef QV_STORAGE_TRANSFER_REQUEST_H_
#define QV_STORAGE_TRANSFER_REQUEST_H_

#include <cstdint>
#include <string>

namespace qv {

struct TTransferRequest {
  // Read: receives the result. Write: the values to import.
  std::string Buffer;
  // Binary read: bytes placed in `Buffer`, the 4-byte prefix included.
  int32_t ByteCount = 0;
  // Raw records instead of text (read); values written as one block (write).
  bool Binary = false;
  // Text read: no heading and no time column; spreadsheet read: a heading
  // row; write: the value lines carry no time.
  bool NoTimeColumn = false;
  // Text read: the answer is delivered in pieces.
  bool Continued = false;
  // Text read: lines without any value are left out.
  bool SkipEmpty = false;
};

}  // namespace qv

#endif  // QV_STORAGE_TRANSFER_REQUEST_H_
