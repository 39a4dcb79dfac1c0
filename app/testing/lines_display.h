// A status display for tests that keeps its lines, newest first.
#ifndef QV_APP_TESTING_LINES_DISPLAY_H_
#define QV_APP_TESTING_LINES_DISPLAY_H_

#include <deque>
#include <string>

#include "app/status_log.h"

namespace qv {

class TLinesDisplay : public IStatusDisplay {
 public:
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void KeepNewest(int count) override {
    while (static_cast<int>(lines.size()) > count) lines.pop_back();
  }
  void AddNewest(const std::string& line) override { lines.push_front(line); }
  void Clear() override { lines.clear(); }
  // The text of line `index` (0 = newest) after its time stamp.
  std::string Text(size_t index) const { return lines[index].substr(kStampLength); }

  // "mm/dd/yyyy hh:mm:ss" and four blanks.
  static constexpr size_t kStampLength = 23;
  std::deque<std::string> lines;
};

}  // namespace qv

#endif  // QV_APP_TESTING_LINES_DISPLAY_H_
