#include "storage/files/log_file.h"

#include <algorithm>

#include "storage/files/file_name_parts.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

constexpr uint64_t kTailStep = 4096;  // bytes read at a time looking for a line end

// The beginnings of the files of other stores, which no log line may follow:
// a workbook (a zip archive, or the older compound file) and an XML
// document. No line of a log begins so.
struct TForeignHead {
  std::string_view Head;
  const char* What;
};
constexpr TForeignHead kForeignHeads[] = {
    {std::string_view("PK\x03\x04", 4), "a workbook"},
    {std::string_view("PK\x05\x06", 4), "a workbook"},
    {std::string_view("\xD0\xCF\x11\xE0", 4), "a workbook"},
    {"<?xml", "an XML document"},
    {"\xEF\xBB\xBF<?xml", "an XML document"},
};
constexpr size_t kHeadSize = 8;

}  // namespace

bool TLogFile::Open(const std::string& name) {
  Close();
  refusal_.clear();
  const std::string path = NativePath(name);
  if (env_ == nullptr) return false;
  const size_t folder = FolderLength(path);
  if (folder > 0) env_->CreateFolders(path.substr(0, folder));  // a failure shows in the open
  file_ = env_->OpenRandom(path, true);
  if (file_ == nullptr) return false;
  if (IsOwnText(name) && CutToLastLine()) return true;
  Close();
  return false;
}

bool TLogFile::IsOwnText(const std::string& name) {
  std::string head;
  if (!file_->ReadAt(0, kHeadSize, head)) return false;
  for (const TForeignHead& foreign : kForeignHeads) {
    if (head.compare(0, foreign.Head.size(), foreign.Head) == 0) {
      refusal_ = FormatText(
          "Error 681: \"%p\" begins as %p, not as a text log: no line is written into it", name,
          foreign.What);
      return false;
    }
  }
  return true;
}

bool TLogFile::CutToLastLine() {
  const int64_t size = file_->Size();
  if (size < 0) return false;
  uint64_t end = static_cast<uint64_t>(size);
  std::string tail;
  while (end > 0) {
    const uint64_t from = end - std::min(end, kTailStep);
    if (!file_->ReadAt(from, static_cast<size_t>(end - from), tail)) return false;
    const size_t line_end = tail.rfind('\n');
    if (line_end != std::string::npos) {
      end = from + line_end + 1;
      break;
    }
    end = from;
  }
  return end == static_cast<uint64_t>(size) || file_->Truncate(end);
}

// Appended at the file's end as it is at the write: another writer of this
// process (a log option and a backup log sharing a folder and a picture)
// may have appended to the same file since. A failed line leaves no half
// line behind.
bool TLogFile::WriteLine(std::string_view line) {
  if (file_ == nullptr) return false;
  buffer_.assign(line);
  buffer_ += "\r\n";
  return file_->Append(buffer_);
}

bool TLogFile::Close() {
  if (file_ == nullptr) return true;
  const bool closed = file_->Close();
  file_.reset();
  return closed;
}

}  // namespace qv
