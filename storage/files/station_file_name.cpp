/*
 * Builds a station's data file name from a dated file name by inserting the sanitised station in
 * the blank or packed style. StationFileName filters the mode and runs the station through
 * SafeNamePart, then hands both to BlankStyle or PackedStyle, which cut the name into parts and
 * rejoin them with Joined.
 */
#include "storage/files/station_file_name.h"

#include <cctype>

#include "storage/files/file_name_parts.h"
#include "storage/files/safe_name.h"

namespace qv {

namespace {

// Reserves the total length first, so the result is built with a single allocation; the unused
// parts default to empty.
std::string Joined(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}, std::string_view e = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  text.append(a).append(b).append(c).append(d).append(e);
  return text;
}

std::string BlankStyle(std::string_view name, std::string_view station, int mode) {
  // Absolute names keep their root: the station goes before the file part.
  const size_t front = IsAbsoluteName(name) ? FolderLength(name) : 0;
  const std::string_view before = name.substr(0, front);
  const std::string_view rest = name.substr(front);
  switch (mode) {
    case 1:
      return Joined(before, station, " ", rest);
    case 2:
      // Mode 2 ignores the root and appends to the whole name.
      return Joined(name, " ", station);
    // Only mode 3 reaches this default, since StationFileName returns early for any mode outside 1
    // to 3.
    default:  // 3
      return Joined(before, station, " ", rest, Joined(" ", station));
  }
}

std::string PackedStyle(std::string_view name, std::string_view station, int mode) {
  const size_t folder = FolderLength(name);
  size_t dot = name.rfind('.');
  // A dot found inside the folder part is no extension: for "A.B\20031231" the stem is "20031231",
  // the extension is empty, and mode 2 gives "A.B\20031231PUMP7".
  if (dot == std::string_view::npos || dot < folder) dot = name.size();
  const std::string_view before = name.substr(0, folder);
  const std::string_view stem = name.substr(folder, dot - folder);
  const std::string_view extension = name.substr(dot);
  switch (mode) {
    case 1:
      return Joined(before, station, stem, extension);
    case 2:
      return Joined(before, stem, station, extension);
    default:  // 3
      return Joined(before, station, stem, station, extension);
  }
}

}  // namespace

bool IsAbsoluteName(std::string_view name) {
  if (!name.empty() && IsFolderSeparator(name.front())) return true;
  // A letter followed by a colon counts as a drive even with no separator after it ("c:LOG");
  // "1:x" does not. The cast keeps isalpha defined for negative char values.
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

std::string StationFileName(std::string_view file_name, std::string_view station, int mode,
                            TStationNameStyle style) {
  // Modes such as 0, 4 or 7 return the name unchanged, with no station and no sanitising.
  if (mode < 1 || mode > 3) return std::string(file_name);
  const std::string safe = SafeNamePart(station);
  return style == TStationNameStyle::kBlank ? BlankStyle(file_name, safe, mode)
                                            : PackedStyle(file_name, safe, mode);
}

}  // namespace qv
