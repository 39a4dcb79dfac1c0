#include "app/status_log.h"

#include <cerrno>
#include <cstring>

#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

std::string TStatusLog::StampedLine(TimeValue now, std::string_view text) {
  std::string line = FormatText("%j", now);
  line += "    ";
  line += text;
  return line;
}

void TStatusLog::AddStatusLine(std::string_view text) {
  if (paused_) return;
  if (display_.LineCount() >= kStatusLogLimit) display_.KeepNewest(kStatusLogKeep - 1);
  const std::string line = StampedLine(CurrentTimeValue(), text);
  display_.AddNewest(line);
  if (file_ != nullptr) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
}

bool TStatusLog::StartLogging(const std::string& path, std::string& error) {
  StopLogging();
  // "a" appends to an existing file and creates a missing one.
  file_ = std::fopen(NativePath(path).c_str(), "a");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  file_name_ = path;
  return true;
}

void TStatusLog::StopLogging() {
  if (file_ == nullptr) return;
  std::fflush(file_);
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace qv
