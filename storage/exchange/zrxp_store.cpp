/*
 * Writes readings in the ZRXP text format for the exchange store. Lead emits a block header
 * whenever the station, sensor or UTC offset differs from the previous record, or there is no
 * previous record. RecordText turns a reading into one CRLF-terminated data line, or refuses it
 * and gives the reason in why. Times are written as local clock time, and the block's TZUTC states
 * their offset.
 */
#include "storage/exchange/zrxp_store.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "storage/exchange/exchange_text.h"
#include "storage/store_types.h"
#include "text/formatter.h"

namespace qv {

namespace {

// Characters that would end a header value or start a header line.
constexpr std::string_view kForbidden = "|#";

// "yyyyMMddHHmmss" of the local time.
std::string ZrxpTime(TimeValue time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  DecodeTimeValue(time, year, month, day, hour, minute, second);
  // Fourteen digits and the terminator fit with room to spare, and snprintf would cut anything
  // longer rather than write past the buffer.
  char text[24];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                second);
  return text;
}

bool IsWholeNumber(const std::string& text) {
  // At most five digits are allowed, so atoi below cannot overflow: "200" passes, while "-1", "2a"
  // and "123456" do not.
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks the names that go into the header; false with why for the first
// that cannot.
bool HeaderNamesFit(const TExchangeRecord& record, std::string& why) {
  const std::pair<const char*, const std::string*> names[] = {
      {"station name", &record.Station},
      {"sensor name", &record.Sensor},
      {"site name", &record.StationSetup.SITE_LONG_NAME},
      {"unit", &record.SensorSetup.UNITS},
  };
  for (const auto& [what, text] : names) {
    // The first forbidden character of the first offending name decides the reason, and names
    // later in the list are not examined.
    const size_t at = ForbiddenCharAt(*text, kForbidden);
    if (at != std::string::npos) {
      why = FormatText("the %p \"%p\" holds %p, which a ZRXP header cannot hold", what, *text,
                       CharName((*text)[at]));
      return false;
    }
  }
  return true;
}

}  // namespace

bool TZrxpFormat::RecordText(const TExchangeRecord& record, std::string& text, std::string& why) {
  if (record.IsText) {
    why = FormatText("the text value \"%p\" cannot be written: ZRXP values are numbers",
                     record.Value);
    return false;
  }
  if (!record.Quality.empty() && !IsWholeNumber(record.Quality)) {
    why = FormatText("the quality \"%p\" is no ZRXP status (a whole number)", record.Quality);
    return false;
  }
  if (!HeaderNamesFit(record, why)) return false;
  int status = record.Alarm ? kStatusAlarm : kStatusGood;
  // A quality number overrides the alarm status, so an alarm reading with quality "150" gets 150,
  // not 100.
  if (!record.Quality.empty()) status = std::atoi(record.Quality.c_str());
  text = ZrxpTime(record.LocalTime);
  // A reading without a number ignores its quality and alarm: it is always written as the invalid
  // value with status 255.
  if (record.Number) {
    text.append(" ").append(NumberText(record)).append(" ").append(std::to_string(status));
  } else {
    text.append(" ").append(kInvalid).append(" ").append(std::to_string(kStatusMissing));
  }
  text.append("\r\n");
  return true;
}

std::string TZrxpFormat::Lead(const TExchangeRecord& record, const TAppendPlace& place) {
  const TExchangeRecord* previous = place.Previous;
  // A change of offset starts a new block even for the same series, so the TZUTC of each block
  // holds for every line under it.
  if (previous != nullptr && previous->Station == record.Station &&
      previous->Sensor == record.Sensor && previous->UtcOffset == record.UtcOffset) {
    return {};
  }
  std::string header = "#ZRXPVERSION3014.03|*|ZRXPCREATORQVRuraDodud|*|\r\n";
  // REXCHANGE carries the record's series key, and the other keys follow in a fixed order.
  header.append("#REXCHANGE").append(record.SeriesKey()).append("|*|");
  header.append("SANR").append(record.Station).append("|*|");
  if (!record.StationSetup.SITE_LONG_NAME.empty()) {
    header.append("SNAME").append(record.StationSetup.SITE_LONG_NAME).append("|*|");
  }
  header.append("CNAME").append(record.Sensor).append("|*|\r\n");
  header.append("#CUNIT").append(record.SensorSetup.UNITS).append("|*|");
  header.append("RINVAL").append(kInvalid).append("|*|");
  header.append("TZUTC").append(OffsetText(record.UtcOffset)).append("|*|\r\n");
  header.append("#LAYOUT(timestamp,value,status)|*|\r\n");
  return header;
}

void RegisterZrxpStore() { RegisterStoreClassOf<TZrxpStore>(kStoreZrxp); }

}  // namespace qv
