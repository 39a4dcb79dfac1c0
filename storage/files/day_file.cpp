#include "storage/files/day_file.h"

#include <algorithm>
#include <cctype>

#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

TDayFile::TDayFile(std::string_view Template, std::string_view DefaultFolder,
                   std::string_view DefaultExtension)
    : FileName_(Template) {
  AddDefaultPathExt(FileName_, DefaultFolder, DefaultExtension);
  FindMarkers();
  TakeMultiplier();
  HasDatePart_ = Year4_ != kAbsent || Year2_ != kAbsent ||
                 std::any_of(std::begin(MarkerAt_) + kMonth, std::end(MarkerAt_),
                             [](size_t at) { return at != kAbsent; });
  if (MarkerAt_[kMinute] != kAbsent) {
    PeriodSeconds_ = Multiplier_ * 60;
  } else if (MarkerAt_[kHour] != kAbsent) {
    PeriodSeconds_ = Multiplier_ * 3600;
  } else {
    PeriodSeconds_ = Multiplier_ * kSecondsPerDay;
  }
}

void TDayFile::FindMarkers() {
  Year4_ = FileName_.find("yyyy");
  if (Year4_ == kAbsent) Year2_ = FileName_.find("yy");
  MarkerAt_[kYear] = Year4_ != kAbsent ? Year4_ : Year2_;
  MarkerAt_[kMonth] = FileName_.find("mm");
  MarkerAt_[kDay] = FileName_.find("dd");
  MarkerAt_[kHour] = FileName_.find("hh");
  MarkerAt_[kMinute] = FileName_.find("mi");
}

// "#" and two digits; a "#00" counts as no multiplier, since a period of
// zero units has no meaning.
void TDayFile::TakeMultiplier() {
  for (size_t at = FileName_.find('#'); at != kAbsent; at = FileName_.find('#', at + 1)) {
    if (at + 2 < FileName_.size() && std::isdigit(static_cast<unsigned char>(FileName_[at + 1])) &&
        std::isdigit(static_cast<unsigned char>(FileName_[at + 2]))) {
      Multiplier_ = (FileName_[at + 1] - '0') * 10 + (FileName_[at + 2] - '0');
      if (Multiplier_ < 1) Multiplier_ = 1;
      FileName_.erase(at, 3);
      return;
    }
  }
}

namespace {

// The number of the calendar day of `t` (also before the epoch).
int64_t DayOf(TimeValue t) { return t / kSecondsPerDay - (t % kSecondsPerDay < 0 ? 1 : 0); }

}  // namespace

bool TDayFile::PeriodChanged(TimeValue T) {
  if (!HasDatePart_) return false;
  // Without hours and minutes in the picture a period is whole days: a time
  // of the day the parts were taken from names the same file, undecoded.
  if (Parts_[kYear] >= 0 && MarkerAt_[kHour] == kAbsent && MarkerAt_[kMinute] == kAbsent &&
      DayOf(T) == DayOf(LastTime_))
    return false;
  int parts[kParts];
  int second = 0;
  DecodeTimeValue(T, parts[kYear], parts[kMonth], parts[kDay], parts[kHour], parts[kMinute],
                  second);
  // The finest marker present decides the unit that the multiplier counts.
  for (int part = kMinute; part >= kYear; --part) {
    if (MarkerAt_[part] != kAbsent) {
      parts[part] -= parts[part] % Multiplier_;
      break;
    }
  }
  bool changed = false;
  for (int part = kYear; part < kParts; ++part) {
    if (MarkerAt_[part] != kAbsent && parts[part] != Parts_[part]) changed = true;
  }
  if (!changed) return false;
  LastTime_ = T;
  std::copy(std::begin(parts), std::end(parts), std::begin(Parts_));
  Second_ = second;
  return true;
}

std::string TDayFile::FileNameFor(TimeValue T) {
  if (!HasDatePart_) return FileName_;
  // Parts_[kYear] < 0: no period yet, even when T equals the initial LastTime.
  if (T != LastTime_ || Parts_[kYear] < 0) PeriodChanged(T);
  const std::string digits = FormatText("%04w%02w%02w%02w%02w", Parts_[kYear], Parts_[kMonth],
                                        Parts_[kDay], Parts_[kHour], Parts_[kMinute]);
  if (digits.size() != 12) return FileName_;
  const std::string_view view(digits);
  if (Year4_ != kAbsent) {
    WriteDigits(Year4_, view.substr(0, 4));
  } else if (Year2_ != kAbsent) {
    WriteDigits(Year2_, view.substr(2, 2));
  }
  WriteDigits(MarkerAt_[kMonth], view.substr(4, 2));
  WriteDigits(MarkerAt_[kDay], view.substr(6, 2));
  WriteDigits(MarkerAt_[kHour], view.substr(8, 2));
  WriteDigits(MarkerAt_[kMinute], view.substr(10, 2));
  return FileName_;
}

std::vector<TDayFile::TDateSpan> TDayFile::DateSpans() const {
  std::vector<TDateSpan> spans;
  const auto add = [&](TDatePart part, size_t at, size_t length) {
    if (at == kAbsent || at >= FileName_.size()) return;
    spans.push_back({part, at, std::min(length, FileName_.size() - at)});
  };
  if (Year4_ != kAbsent) {
    add(TDatePart::kYear4, Year4_, 4);
  } else {
    add(TDatePart::kYear2, Year2_, 2);
  }
  add(TDatePart::kMonth, MarkerAt_[kMonth], 2);
  add(TDatePart::kDay, MarkerAt_[kDay], 2);
  add(TDatePart::kHour, MarkerAt_[kHour], 2);
  add(TDatePart::kMinute, MarkerAt_[kMinute], 2);
  return spans;
}

// Markers found after a removed "#nn" may reach past the end of the name;
// only the part that lies inside it is written.
void TDayFile::WriteDigits(size_t at, std::string_view digits) {
  if (at == kAbsent || at >= FileName_.size()) return;
  const size_t count = std::min(digits.size(), FileName_.size() - at);
  FileName_.replace(at, count, digits.substr(0, count));
}

}  // namespace qv
