// One text log file kept open for appending, written line by line; every
// line goes to the file system before WriteLine returns. Names are
// setup-style paths ("LOG\x.log"). All file work goes through a `TEnv`.
//
// The file never keeps half a line: a write that fails (a full disk) is cut
// back to where it began, and a file opened with an unfinished last line (a
// crash in the middle of a write) is cut back to its last complete line, so
// the next line never runs into a fragment. A file that begins as another
// store's file (a workbook, an XML document) is neither cut nor appended to.
#ifndef QV_STORAGE_FILES_LOG_FILE_H_
#define QV_STORAGE_FILES_LOG_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "env/env.h"

namespace qv {

class TLogFile {
 public:
  TLogFile() = default;
  ~TLogFile() { Close(); }
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // The environment the file is opened through from the next Open on; Open
  // fails while there is none.
  void UseEnv(TEnv* env) { env_ = env; }

  // Closes any open file, creates the missing folders of `name` and opens
  // it for appending (creating it); an unfinished last line is cut off.
  // False, and closed, on failure; when the file begins as a workbook or an
  // XML document it is left untouched and Refusal() says so.
  bool Open(const std::string& name);
  // Why the last Open refused its file (message 681); empty when it did not.
  const std::string& Refusal() const { return refusal_; }
  // Appends `line`, a carriage return and a line feed. False when the file
  // is not open or the write fails; the file then ends where it did before.
  bool WriteLine(std::string_view line);
  // Closes the file; false when closing failed (it is closed all the same).
  bool Close();
  // Whether a file is open.
  bool IsOpen() const { return file_ != nullptr; }

 private:
  // Whether the open file may take lines: false, with `refusal_` set, when
  // it begins as another store's file (`name` is the name for the message).
  bool IsOwnText(const std::string& name);
  // Cuts the file after its last line feed when it does not end with one.
  bool CutToLastLine();

  TEnv* env_ = nullptr;
  std::unique_ptr<TRandomFile> file_;
  std::string buffer_;  // the line and its line end, written in one call
  std::string refusal_;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_LOG_FILE_H_
