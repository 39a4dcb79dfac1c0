/*
 * Turns a file-name picture into a per-folder pattern, then uses it to read dates from names and
 * to find dated files on disk. The constructor marks each date span with a digit mark for its date
 * part and the station with a station mark. It then splits the marked name at folder separators
 * and gathers the leading all-literal folders into a fixed path. DayOf matches a whole name
 * component by component. FindFiles lists folders from the fixed path down, matching at each
 * level, and ExpiredDatedFiles keeps the files it finds that are older than a given number of
 * days.
 */
#include "storage/files/dated_file_names.h"

#include <algorithm>

#include "storage/files/day_file.h"
#include "storage/files/file_name_parts.h"
#include "text/text_helpers.h"

namespace qv {

// What a name matched so far holds: its date digits, as pairs of (date
// part mark, digit), and the station, which is the same wherever it occurs.
struct TDatedNamePattern::TMatched {
  std::string Digits;
  std::string Station;
};

namespace {

using TToken = TDatedNamePattern::TToken;
using TKind = TToken::TKind;
using TDatePart = TDayFile::TDatePart;

// Stand-ins written into the name while the station rule places the
// station: no setup name holds these control characters.
constexpr char kStationMark = '\x01';
constexpr char kFirstDigitMark = '\x10';  // + the date part's index

// Marks are consecutive from kFirstDigitMark, which is why IsDigitMark treats kMinute as the
// highest part.
char DigitMark(TDatePart part) {
  return static_cast<char>(kFirstDigitMark + static_cast<int>(part));
}

bool IsDigitMark(char c) { return c >= kFirstDigitMark && c <= DigitMark(TDatePart::kMinute); }

TToken TokenOf(char c) {
  if (c == kStationMark) return {TKind::kStation, c};
  if (IsDigitMark(c)) return {TKind::kDigit, c};
  return {TKind::kLiteral, c};
}

bool IsFixed(const TDatedNamePattern::TComponent& component) {
  return std::all_of(component.Tokens.begin(), component.Tokens.end(),
                     [](const TToken& token) { return token.Kind == TKind::kLiteral; });
}

using TMatched = TDatedNamePattern::TMatched;

// Whether `text` from `at` matches `tokens` from `t`, adding to `matched`.
bool Match(const std::vector<TToken>& tokens, size_t t, std::string_view text, size_t at,
           TMatched& matched) {
  for (; t < tokens.size(); ++t, ++at) {
    const TToken& token = tokens[t];
    if (token.Kind == TKind::kStation) {
      // A station already matched must occur again character for character; at moves to its last
      // character because the loop adds one more.
      if (!matched.Station.empty()) {
        if (text.substr(at, matched.Station.size()) != matched.Station) return false;
        at += matched.Station.size() - 1;
        continue;
      }
      // The first occurrence tries every length from one character up and keeps the first one for
      // which the remaining tokens match, so the shortest station that works wins; with no text
      // left it fails.
      for (size_t end = at + 1; end <= text.size(); ++end) {
        TMatched attempt = matched;
        attempt.Station = std::string(text.substr(at, end - at));
        if (Match(tokens, t + 1, text, end, attempt)) {
          matched = std::move(attempt);
          return true;
        }
      }
      return false;
    }
    if (at >= text.size()) return false;
    const char c = text[at];
    if (token.Kind == TKind::kDigit) {
      if (c < '0' || c > '9') return false;
      matched.Digits.push_back(token.Char);
      matched.Digits.push_back(c);
    } else if (UpperChar(c) != UpperChar(token.Char)) {
      return false;
    }
  }
  // A match also requires that the text be used up exactly.
  return at == text.size();
}

// The day of the (mark, digit) pairs; 0 unless year, month and day are
// all there in full and make a calendar date from 1985 on.
DayNumber DayFromDigits(std::string_view digits) {
  std::string parts[6];
  // Each mark minus kFirstDigitMark indexes the part that collects its digit, in the order the
  // digits were matched.
  for (size_t at = 0; at + 1 < digits.size(); at += 2) {
    parts[digits[at] - kFirstDigitMark].push_back(digits[at + 1]);
  }
  const auto number = [&](TDatePart part, size_t length) {
    const std::string& text = parts[static_cast<int>(part)];
    // A part of the wrong length counts as absent, so a one-digit month gives -1.
    return text.size() == length ? std::stoi(text) : -1;
  };
  int year = number(TDatePart::kYear4, 4);
  // A complete four-digit year is preferred; a two-digit year is used only when there is none.
  if (year < 0) year = number(TDatePart::kYear2, 2);
  const int month = number(TDatePart::kMonth, 2);
  const int day = number(TDatePart::kDay, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const DayNumber result = EncodeDayNumber(year, month, day);
  if (result == 0) return 0;
  int y = 0, m = 0, d = 0;
  // The day must decode back to the same year, month and day, so a date that does not exist, such
  // as 02/30, gives 0.
  DecodeDayNumber(result, y, m, d);
  return y == year && m == month && d == day ? result : 0;
}

std::string NativeFolder(const std::string& folder) {
  // An empty folder is listed as the current folder.
  return folder.empty() ? std::string(".") : NativePath(folder);
}

}  // namespace

TDatedNamePattern::TDatedNamePattern(std::string_view picture, std::string_view folder,
                                     std::string_view default_extension, int mode,
                                     TStationNameStyle style, TimeValue example_time) {
  TDayFile day_file(picture, folder, default_extension);
  std::string marked = day_file.FileName();
  for (const TDayFile::TDateSpan& span : day_file.DateSpans()) {
    // Each span is replaced by as many marks as it has characters, so positions in the marked name
    // stay those of the plain name.
    marked.replace(span.At, span.Length, span.Length, DigitMark(span.Part));
  }
  // The example's name has its digits where `marked` has its marks.
  const std::string station(1, kStationMark);
  // With example_time 0 there is no sample, and digit tokens get none.
  const std::string sample =
      example_time == 0 ? std::string()
                        : StationFileName(day_file.FileNameFor(example_time), station, mode, style);
  marked = StationFileName(marked, station, mode, style);
  Components_.emplace_back();
  for (size_t at = 0; at < marked.size(); ++at) {
    const char c = marked[at];
    // Each separator is stored on the component it ends, and a new component begins.
    if (IsFolderSeparator(c)) {
      Components_.back().Separator = c;
      Components_.emplace_back();
    } else {
      TToken token = TokenOf(c);
      if (token.Kind == TKind::kDigit && at < sample.size()) token.Sample = sample[at];
      Components_.back().Tokens.push_back(token);
    }
  }
  // The file itself is always looked for in a listing, so that a name is
  // compared by the same rule whether or not it holds a date.
  while (FixedCount_ + 1 < Components_.size() && IsFixed(Components_[FixedCount_])) {
    // The last component is never taken into the fixed path, even when it is all literals;
    // FixedPath_ ends with the separator of each component taken.
    for (const TToken& token : Components_[FixedCount_].Tokens) FixedPath_.push_back(token.Char);
    FixedPath_.push_back(Components_[FixedCount_].Separator);
    ++FixedCount_;
  }
}

DayNumber TDatedNamePattern::DayOf(std::string_view name) const {
  TMatched matched;
  size_t index = 0;
  size_t start = 0;
  // The loop runs one past the end so that the final component is matched too.
  for (size_t at = 0; at <= name.size(); ++at) {
    if (at < name.size() && !IsFolderSeparator(name[at])) continue;
    // matched carries over from one component to the next, so the station must be the same in
    // every folder of the name; a name with more components than the pattern gives 0.
    if (index >= Components_.size() ||
        !Match(Components_[index].Tokens, 0, name.substr(start, at - start), 0, matched)) {
      return 0;
    }
    ++index;
    start = at + 1;
  }
  // A name with fewer components than the pattern also gives 0.
  return index == Components_.size() ? DayFromDigits(matched.Digits) : 0;
}

std::vector<TDatedFile> TDatedNamePattern::FindFiles(TEnv& env) const {
  std::vector<TDatedFile> found;
  Walk(env, FixedCount_, FixedPath_, TMatched(), found);
  // Sorting by name makes the result independent of the listing order.
  std::sort(found.begin(), found.end(),
            [](const TDatedFile& a, const TDatedFile& b) { return a.Name < b.Name; });
  return found;
}

void TDatedNamePattern::Walk(TEnv& env, size_t index, const std::string& folder,
                             const TMatched& above, std::vector<TDatedFile>& found) const {
  const TComponent& component = Components_[index];
  const bool last = index + 1 == Components_.size();
  std::vector<TFolderEntry> entries;
  env.ListFolder(NativeFolder(folder), entries);  // what could be read is walked
  for (const TFolderEntry& entry : entries) {
    // Each entry starts from a copy of what the folders above matched, so a failed or partial
    // match leaves nothing behind for the next entry.
    TMatched matched = above;
    if (!Match(component.Tokens, 0, entry.Name, 0, matched)) continue;
    if (last) {
      // At the last component only files count; a file without a full date is still found, with
      // day 0.
      if (entry.IsFile()) found.push_back({folder + entry.Name, DayFromDigits(matched.Digits)});
    } else if (entry.IsFolder()) {
      // Matched folders are walked one level down, with the component's separator appended to the
      // path.
      Walk(env, index + 1, folder + entry.Name + component.Separator, matched, found);
    }
  }
}

std::vector<TDatedFile> ExpiredDatedFiles(TEnv& env, std::string_view picture,
                                          std::string_view folder,
                                          std::string_view default_extension, int mode,
                                          TStationNameStyle style, int keep_days, DayNumber today) {
  std::vector<TDatedFile> expired;
  // A keep of zero or less expires nothing.
  if (keep_days < 1) return expired;
  for (TDatedFile& file :
       TDatedNamePattern(picture, folder, default_extension, mode, style).FindFiles(env)) {
    // Files with day 0 never expire. Others expire when strictly more than keep_days old: with a
    // keep of 7, a file dated 8 days before today goes and one dated 7 days before stays.
    if (file.Day != 0 && static_cast<int>(today) - file.Day > keep_days) {
      expired.push_back(std::move(file));
    }
  }
  return expired;
}

}  // namespace qv
