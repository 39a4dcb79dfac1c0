/*
 * Implements the WaterML 2.0 exchange format with the writer's pieces and keeps each file a whole
 * document. Lead writes the document head for a new file, or closes the previous member and opens
 * a new one when the series changes. RecordText writes one wml2:point, and Trailer closes the open
 * member and then the collection. RecordsEnd finds where that closing text starts in a file's
 * tail, and IdPrefix with NextMember numbers the members this object begins.
 */
#include "storage/exchange/waterml2_store.h"

#include <chrono>

#include "storage/exchange/exchange_series_of.h"
#include "storage/exchange/waterml2_writer.h"
#include "storage/store_types.h"

namespace qv {

namespace {

std::string Trailer() {
  // RecordsEnd looks for exactly this text at the end of a tail, so the two must stay identical.
  std::string trailer(kWaterMl2SeriesTail);
  trailer += kWaterMl2Tail;
  return trailer;
}

}  // namespace

TWaterMl2Format::TWaterMl2Format() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Each member id is this prefix followed by the counter, so ids differ even between objects made
  // at different times.
  IdPrefix = std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  IdPrefix += '-';
}

bool TWaterMl2Format::RecordText(const TExchangeRecord& record, std::string& text, std::string&) {
  text.clear();
  AppendWaterMl2Point(text, PointOf(record));
  return true;
}

std::string TWaterMl2Format::Lead(const TExchangeRecord& record, const TAppendPlace& place) {
  const bool same_series = !place.NewFile && place.Previous != nullptr &&
                           place.Previous->SeriesKey() == record.SeriesKey();
  if (same_series) return {};
  // The first point's time serves as both begin and result time, and the empty End writes the span
  // as unknown.
  const std::string time = PointOf(record).Time;
  std::string lead = place.NewFile ? WaterMl2Head(time) : std::string(kWaterMl2SeriesTail);
  AppendWaterMl2SeriesHead(lead, SeriesOf(record), IdPrefix + std::to_string(NextMember++),
                           {time, "", time});
  return lead;
}

std::string TWaterMl2Format::Trailer(const TExchangeRecord&) { return qv::Trailer(); }

std::string TWaterMl2Format::EmptyDocument() const {
  std::string empty = WaterMl2Head("");
  empty += kWaterMl2Tail;
  return empty;
}

std::optional<size_t> TWaterMl2Format::RecordsEnd(std::string_view tail, bool whole) const {
  if (whole && (tail.empty() || tail == EmptyDocument())) return 0;
  const std::string trailer = qv::Trailer();
  if (tail.size() >= trailer.size() && tail.substr(tail.size() - trailer.size()) == trailer)
    return tail.size() - trailer.size();
  return std::nullopt;
}

void RegisterWaterMl2Store() { RegisterStoreClassOf<TWaterMl2Store>(kStoreWaterMl2); }

}  // namespace qv
