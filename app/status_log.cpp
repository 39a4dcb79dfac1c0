/*
 * Stamps status text with the clock's time and sends it to the log file, each non-empty line
 * flushed, and to the display, whole or line by line, if its level filter allows. While paused,
 * Show queues lines in held_, capped at kStatusLogLimit, and SetPaused(false) replays them through
 * Show in arrival order.
 */
#include "app/status_log.h"

#include <algorithm>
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

std::vector<std::string_view> TStatusLog::LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // CR LF leaves an empty piece between its two characters, which the end > start test drops; for
  // example, "a\r\nb" gives "a" and "b".
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void TStatusLog::AddStatusLine(std::string_view text, TMessageLevel level) {
  const TimeValue now = clock_.Now();
  const std::vector<std::string_view> lines = LinesOf(text);
  if (file_ != nullptr && !lines.empty()) {
    for (std::string_view piece : lines) {
      const std::string line = StampedLine(now, piece);
      std::fputs(line.c_str(), file_);
      std::fputc('\n', file_);
    }
    std::fflush(file_);
  }
  if (!display_.ShowsLevel(level)) return;
  if (!display_.ShowsEachLine()) {
    // A list display gets the text unsplit, CR LF included, under one stamp, so even text made
    // only of line breaks becomes an entry.
    Show(StampedLine(now, text));
    return;
  }
  for (std::string_view piece : lines) Show(StampedLine(now, piece));
}

void TStatusLog::Show(const std::string& line) {
  if (paused_) {
    if (held_.size() >= static_cast<size_t>(kStatusLogLimit)) held_.pop_front();
    held_.push_back(line);
    return;
  }
  // At 640 lines, KeepNewest(511) makes room, so the display holds 512 after AddNewest.
  if (display_.LineCount() >= kStatusLogLimit) display_.KeepNewest(kStatusLogKeep - 1);
  display_.AddNewest(line);
}

void TStatusLog::SetPaused(bool paused) {
  paused_ = paused;
  if (paused_) return;
  std::deque<std::string> held;
  held.swap(held_);
  for (const std::string& line : held) Show(line);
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
