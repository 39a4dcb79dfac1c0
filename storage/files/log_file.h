// One text log file kept open for appending, written line by line and
// flushed after every line. Names are setup-style paths ("LOG\x.log").
#ifndef QV_STORAGE_FILES_LOG_FILE_H_
#define QV_STORAGE_FILES_LOG_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

class TLogFile {
 public:
  TLogFile() = default;
  ~TLogFile() { Close(); }
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Closes any open file, creates the missing folders of `name` and opens
  // it for appending (creating it). False, and closed, on failure.
  bool Open(const std::string& name);
  // Writes `line`, a carriage return and a line feed, and flushes. False
  // when the file is not open or any step fails.
  bool WriteLine(std::string_view line);
  // Closes the file; false when closing failed (it is closed all the same).
  bool Close();
  // Whether a file is open.
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string buffer_;  // the line and its line end, written in one call
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_LOG_FILE_H_
