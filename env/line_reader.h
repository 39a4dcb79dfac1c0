// Reads an env's file line by line, a chunk at a time, so that a file of
// any size is read in little memory.
#ifndef QV_ENV_LINE_READER_H_
#define QV_ENV_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "env/env.h"

namespace qv {

class TLineReader {
 public:
  // `file` must outlive the reader.
  explicit TLineReader(TRandomFile& file) : file_(file) {}

  // The next line, without its "\n" (a "\r" before it stays); the last line
  // counts even without a "\n" after it. False at the end of the file, and
  // from a read error on (see Failed).
  bool Next(std::string& line) {
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        line.assign(buffer_, start_, end - start_);
        start_ = end + 1;
        return true;
      }
      if (at_end_) {
        if (start_ >= buffer_.size()) return false;
        line.assign(buffer_, start_);
        start_ = buffer_.size();
        return true;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      std::string chunk;
      if (!file_.ReadAt(offset_, kChunk, chunk)) {
        failed_ = at_end_ = true;
        continue;
      }
      at_end_ = chunk.empty();
      offset_ += chunk.size();
      buffer_ += chunk;
    }
  }

  // Whether a read error ended the lines.
  bool Failed() const { return failed_; }

 private:
  static constexpr size_t kChunk = 64 * 1024;

  TRandomFile& file_;
  std::string buffer_;  // read and not yet handed out from `start_` on
  size_t start_ = 0;
  uint64_t offset_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace qv

#endif  // QV_ENV_LINE_READER_H_
