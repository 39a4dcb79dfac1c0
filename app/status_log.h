// The status log: what the system reports, newest line first, each stamped
// with the local date and time, optionally copied to a file. The lines are
// shown by a display (the main window's text box, or standard output when
// running headless).
#ifndef QV_APP_STATUS_LOG_H_
#define QV_APP_STATUS_LOG_H_

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "env/env.h"
#include "text/status_sink.h"
#include "text/time_value.h"

namespace qv {

// When the display holds this many lines, the oldest are dropped until fewer
// than kStatusLogKeep remain, before the next line goes in.
inline constexpr int kStatusLogLimit = 640;
inline constexpr int kStatusLogKeep = 512;

// Where the status lines are shown. Main thread only.
class IStatusDisplay {
 public:
  virtual ~IStatusDisplay() = default;
  // The number of lines shown (a display that keeps nothing says 0).
  virtual int LineCount() const = 0;
  // Drops the oldest lines until `count` remain.
  virtual void KeepNewest(int count) = 0;
  // Shows `line` as the newest line.
  virtual void AddNewest(const std::string& line) = 0;
  // Removes every line.
  virtual void Clear() = 0;
  // Whether a text of several lines is shown as one stamped line per line
  // (standard output) rather than as one entry holding them all (a list).
  virtual bool ShowsEachLine() const { return false; }
  // Whether lines of message level `level` are shown at all (a journal on
  // standard output leaves out the per-reading lines); the log file gets
  // every line whatever the display shows.
  virtual bool ShowsLevel(TMessageLevel /*level*/) const { return true; }
};

class TStatusLog {
 public:
  // `display` and `clock` (which stamps the lines) must outlive the log.
  TStatusLog(IStatusDisplay& display, TEnv& clock) : display_(display), clock_(clock) {}
  ~TStatusLog() { StopLogging(); }
  TStatusLog(const TStatusLog&) = delete;
  TStatusLog& operator=(const TStatusLog&) = delete;

  // Adds the stamped line to the display and, while logging, to the file
  // (flushed; write errors are ignored). A text of several lines (joined
  // messages) reaches the file, and a display that ShowsEachLine, as one
  // stamped line per line, empty ones left out. While paused the display
  // is left alone: its lines are held and shown on resume; the file still
  // gets them at once. A display that does not show `level` gets nothing.
  void AddStatusLine(std::string_view text, TMessageLevel level = mlInformation);

  // "Pause Status": freezes the display only; resuming shows the lines held
  // meanwhile (the newest kStatusLogLimit of them), oldest first.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }

  // Empties the display ("Clear Status Messages").
  void Clear() { display_.Clear(); }

  // Starts copying lines to `path`: appended when the file exists, created
  // otherwise. False and `error` when it cannot be opened (logging stays off).
  bool StartLogging(const std::string& path, std::string& error);
  // Flushes and closes the log file; harmless when not logging.
  void StopLogging();
  bool Logging() const { return file_ != nullptr; }
  const std::string& LogFileName() const { return file_name_; }

  // The line shown for `text` at `now`: "mm/dd/yyyy hh:mm:ss", four blanks
  // and the text.
  static std::string StampedLine(TimeValue now, std::string_view text);
  // The lines of `text` (split at carriage returns and line feeds), empty
  // ones left out.
  static std::vector<std::string_view> LinesOf(std::string_view text);

 private:
  // Shows one stamped line, making room first.
  void Show(const std::string& line);

  IStatusDisplay& display_;
  TEnv& clock_;
  bool paused_ = false;
  std::deque<std::string> held_;  // stamped lines kept while paused
  std::FILE* file_ = nullptr;
  std::string file_name_;
};

}  // namespace qv

#endif  // QV_APP_STATUS_LOG_H_
