/*
 * Works out a station's UTC offset in seconds for a local time. A zone code from the table, or
 * "UTC"/"GMT" followed by a signed offset, wins first. Next comes a nonzero GMT_OFFSET, read as
 * hours within ±14 and as minutes otherwise. Without either, the system zone is asked which
 * offsets fit the wall time. In a repeated hour, the previous reading's UTC instant chooses the
 * occurrence.
 */
#include "storage/exchange/utc_offset.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace qv {

namespace {

// Minutes are positive east of UTC, and the lookup returns them times 60 as seconds.
struct TZoneAbbreviation {
  const char* Code;
  int32_t Minutes;  // east of UTC
};

// Abbreviations whose offset is unambiguous in practice.
constexpr TZoneAbbreviation kZoneAbbreviations[] = {
    {"UTC", 0},        {"GMT", 0},        {"Z", 0},          {"WET", 0},       {"WEST", 60},
    {"CET", 60},       {"CEST", 120},     {"EET", 120},      {"EEST", 180},    {"MSK", 180},
    {"AST", -4 * 60},  {"ADT", -3 * 60},  {"EST", -5 * 60},  {"EDT", -4 * 60}, {"CST", -6 * 60},
    {"CDT", -5 * 60},  {"MST", -7 * 60},  {"MDT", -6 * 60},  {"PST", -8 * 60}, {"PDT", -7 * 60},
    {"AKST", -9 * 60}, {"AKDT", -8 * 60}, {"HST", -10 * 60}, {"NST", -210},    {"NDT", -150},
};

// Drops spaces and upper-cases, so "utc +2" becomes "UTC+2".
std::string Upper(std::string_view text) {
  std::string upper;
  for (const char c : text) {
    if (c != ' ') upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return upper;
}

// "+hh", "-h", "+hh:mm", "+hhmm" after "UTC" or "GMT": minutes east of UTC.
std::optional<int32_t> SignedOffset(std::string_view text) {
  // Examples: "+5" gives 300, "-3:30" gives digits "330" and -210, and "+0530" gives 330. More
  // than four digits, hours over 14 or minutes over 59 give no offset.
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  std::string digits;
  for (const char c : text.substr(1)) {
    if (c == ':') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits.push_back(c);
  }
  int hours = 0;
  int minutes = 0;
  if (digits.size() <= 2) {
    hours = std::atoi(digits.c_str());
  } else if (digits.size() <= 4) {
    hours = std::atoi(digits.substr(0, digits.size() - 2).c_str());
    minutes = std::atoi(digits.substr(digits.size() - 2).c_str());
  } else {
    return std::nullopt;
  }
  if (hours > 14 || minutes > 59) return std::nullopt;
  return sign * (hours * 60 + minutes);
}

// The offset (seconds) the system zone has at the UTC instant `utc`.
int32_t SystemOffsetAt(int64_t utc) {
  // tm_gmtoff holds seconds east of UTC; when localtime_r fails, 0 is returned.
  const time_t t = static_cast<time_t>(utc);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace

std::optional<int32_t> ZoneCodeOffset(std::string_view zone_code) {
  const std::string code = Upper(zone_code);
  if (code.empty()) return std::nullopt;
  // The exact table is searched first, so bare "UTC" or "Z" is 0 and the prefix search never
  // passes an empty rest to SignedOffset.
  for (const TZoneAbbreviation& zone : kZoneAbbreviations) {
    if (code == zone.Code) return zone.Minutes * 60;
  }
  for (const char* prefix : {"UTC", "GMT"}) {
    if (code.rfind(prefix, 0) == 0) {
      if (const std::optional<int32_t> minutes = SignedOffset(std::string_view(code).substr(3))) {
        return *minutes * 60;
      }
    }
  }
  return std::nullopt;
}

std::optional<int32_t> StationFixedOffset(const TExchangeStation& station) {
  // The zone code beats GMT_OFFSET. A GMT_OFFSET of 0 counts as unset and falls through to the
  // system zone. Examples: 2 gives 7200 seconds, and 330 is read as minutes, giving 19800.
  if (const std::optional<int32_t> offset = ZoneCodeOffset(station.TZONE_CODE)) return offset;
  if (station.GMT_OFFSET && *station.GMT_OFFSET != 0) {
    const int value = *station.GMT_OFFSET;
    return (value >= -14 && value <= 14) ? value * 3600 : value * 60;
  }
  return std::nullopt;
}

// The candidates are the offsets in force a day either side: a zone changes
// its offset at most once within two days.
int32_t SystemZoneOffset(int64_t wall, std::optional<int64_t> previous_utc) {
  std::vector<int32_t> fitting;
  // wall counts local seconds as if they were UTC. An offset fits when the system zone, at the UTC
  // instant wall - offset implies, has that same offset. An offset already found is not added
  // twice.
  for (const int64_t probe : {wall - kSecondsPerDay, wall + kSecondsPerDay}) {
    const int32_t offset = SystemOffsetAt(probe);
    bool known = false;
    for (const int32_t seen : fitting) known = known || seen == offset;
    if (!known && SystemOffsetAt(wall - offset) == offset) fitting.push_back(offset);
  }
  // When nothing fits, the wall time lies in a skipped hour. Example: for a zone moving from +1 to
  // +2 at 01:00 UTC, wall 02:30 fits neither offset, so the day-before +1 is used, giving 01:30
  // UTC.
  if (fitting.empty()) return SystemOffsetAt(wall - kSecondsPerDay);  // skipped: the old offset
  if (fitting.size() == 1) return fitting[0];
  // Repeated: the larger offset is the first occurrence.
  const int32_t first = std::max(fitting[0], fitting[1]);
  const int32_t second = std::min(fitting[0], fitting[1]);
  if (previous_utc && wall - first < *previous_utc && wall - second >= *previous_utc) return second;
  return first;
}

int32_t LocalTimeOffset(const TExchangeStation& station, TimeValue local_time,
                        std::optional<int64_t> previous_utc) {
  // A fixed offset ignores previous_utc, which only matters for the system zone.
  if (const std::optional<int32_t> fixed = StationFixedOffset(station)) return *fixed;
  return SystemZoneOffset(WallSeconds(local_time), previous_utc);
}

}  // namespace qv
