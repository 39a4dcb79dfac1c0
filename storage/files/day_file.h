// TDayFile: a dated file name. A folder and a picture such as "yyyymmdd.log"
// give the name of the file for any time; the period of the finest date
// marker (times an optional "#nn" multiplier) decides when the name changes.
#ifndef QV_STORAGE_FILES_DAY_FILE_H_
#define QV_STORAGE_FILES_DAY_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/time_value.h"

namespace qv {

class TDayFile {
 public:
  // Which date part a run of digits in a name holds.
  enum class TDatePart { kYear4, kYear2, kMonth, kDay, kHour, kMinute };
  // A run of characters of the name that FileNameFor overwrites with digits.
  struct TDateSpan {
    TDatePart Part;
    size_t At;
    size_t Length;
  };

  // A name without picture: empty, no date markers.
  TDayFile() = default;
  // `Template` completed with `DefaultFolder` and `DefaultExtension` (each
  // only where the template has none). The markers "yyyy" (or "yy"), "mm",
  // "dd", "hh" and "mi" are found in the whole completed name, folder
  // included, as exact lower-case text; only the first of each counts.
  // "#" and two digits set the multiplier and are removed from the name.
  TDayFile(std::string_view Template, std::string_view DefaultFolder,
           std::string_view DefaultExtension);

  // Whether time `T` lies in another period than the current one; if so it
  // becomes the current period. Always false without date markers.
  bool PeriodChanged(TimeValue T);

  // The file name for time `T`: the completed name with the digits of T's
  // period written over the date markers.
  std::string FileNameFor(TimeValue T);

  // The completed name with the digits of the current period (the markers
  // themselves before the first FileNameFor).
  const std::string& FileName() const { return FileName_; }
  // True when the name holds at least one date marker.
  bool HasDatePart() const { return HasDatePart_; }
  // Multiplier x 60 with "mi", else x 3600 with "hh", else x 86400.
  int32_t PeriodSeconds() const { return PeriodSeconds_; }
  // The places FileNameFor writes digits, in the order it writes them (a
  // later span wins where two overlap); clipped to the name.
  std::vector<TDateSpan> DateSpans() const;
  // The "#nn" multiplier; 1 without one (and for "#00").
  int32_t Multiplier() const { return Multiplier_; }
  // The time for which the period was last found changed; 0 at first.
  TimeValue LastTime() const { return LastTime_; }

 private:
  enum Part { kYear, kMonth, kDay, kHour, kMinute, kParts };
  static constexpr size_t kAbsent = std::string::npos;

  void FindMarkers();
  void TakeMultiplier();
  void WriteDigits(size_t at, std::string_view digits);

  std::string FileName_;
  bool HasDatePart_ = false;
  int32_t PeriodSeconds_ = kSecondsPerDay;
  TimeValue LastTime_ = 0;
  // Parts of the current period (year, month, day, hour, minute); -1 unset.
  int Parts_[kParts] = {-1, -1, -1, -1, -1};
  int Second_ = -1;
  // Positions of "yyyy", "yy", "mm", "dd", "hh", "mi" in FileName_.
  size_t Year4_ = kAbsent;
  size_t Year2_ = kAbsent;
  size_t MarkerAt_[kParts] = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
  int32_t Multiplier_ = 1;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_DAY_FILE_H_
