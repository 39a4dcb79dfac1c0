// Where the core reports status lines: the main window's status log.
//
// Two scales apply. The message level travels with every line (information,
// error, headline). The operator's detail level decides whether an
// informational line marked for a detail mark is produced at all: a line
// marked "above 6" appears only at High, one marked "above 4" at Med and
// High; errors always appear.
#ifndef QV_TEXT_STATUS_SINK_H_
#define QV_TEXT_STATUS_SINK_H_

#include <cstdint>
#include <string_view>

namespace qv {

// The level of one status message.
enum TMessageLevel : uint8_t {
  mlInformation = 0,  // status log and the realtime cache item "$STATUS"
  mlError = 1,        // status log and the realtime cache item "$ERROR"
  mlHeadline = 2,     // status log, the status bar's first panel and "$STATUS"
  // Information about one reading (a store's "Inserted or updated ..."):
  // shown, logged and cached as mlInformation; a view that prints every
  // line to a journal may leave it out.
  mlReadingInfo = 3,
};

// The operator's detail levels.
inline constexpr int kDetailLow = 3;
inline constexpr int kDetailMed = 5;
inline constexpr int kDetailHigh = 8;

// Detail marks of informational lines: produced when the detail level is
// above the mark.
inline constexpr int kDetailMarkMed = 4;
inline constexpr int kDetailMarkHigh = 6;

// True when a line marked `mark` is produced at `detail_level`.
inline bool ShowsDetail(int detail_level, int mark) { return detail_level > mark; }

// Implemented by the main window (and by test fixtures). Called on the main
// thread only.
class IStatusSink {
 public:
  virtual ~IStatusSink() = default;

  // Adds `text` to the status log at message level `level`. Should not
  // throw; callers report an exception from it as their own failure.
  virtual void AddStatusLine(std::string_view text, TMessageLevel level) = 0;

  // The operator's detail level: kDetailLow, kDetailMed or kDetailHigh.
  virtual int DetailLevel() const = 0;
};

}  // namespace qv

#endif  // QV_TEXT_STATUS_SINK_H_
