// WaterML 2.0 (OGC 10-126r4) documents: a wml2:Collection whose members are
// om:OM_Observation elements, each with one wml2:MeasurementTimeseries of
// one station's sensor as its result. Units (wml2:uom) and the
// interpolation type sit in each series' default point metadata; a point
// carries metadata of its own only where it has something to say:
//   - a quality text: a wml2:qualifier holding a swe:Category with the text;
//   - an alarm: wml2:quality ".../quality/suspect";
//   - no number: an xsi:nil value, wml2:quality ".../quality/missing", a
//     wml2:nilReason (".../missing", or ".../inapplicable" for a text value)
//     and the reading's text in wml2:comment.
// Every text is converted from the readings' code page to UTF-8 and escaped.
//
// The pieces are written in this order, so a writer that appends can keep
// the document whole after each point by keeping the closing texts last:
//   WaterMl2Head, then per series AppendWaterMl2SeriesHead, its points
//   (AppendWaterMl2Point) and kWaterMl2SeriesTail, and kWaterMl2Tail.
#ifndef QV_STORAGE_EXCHANGE_WATERML2_WRITER_H_
#define QV_STORAGE_EXCHANGE_WATERML2_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "storage/exchange/exchange_series.h"

namespace qv {

// The times of one observation, ISO 8601 with offset: the span its points
// lie in and when its result was made. An empty End is written as an
// indeterminate one ("unknown"), for a series that is still growing.
struct TWaterMl2Times {
  std::string Begin;
  std::string End;
  std::string Result;
};

// The XML declaration, the collection's start tag and its document metadata
// (`generated`: when the document was begun, ISO 8601 with offset; no
// metadata when it is empty).
std::string WaterMl2Head(std::string_view generated);

// Appends the start of an observation for the series' station and sensor,
// up to and including the series' default point metadata. `id` makes its
// gml:id values ("obs.<id>", ...): letters, digits, "." and "-", unique in
// the document. The points of `series` are not written.
void AppendWaterMl2SeriesHead(std::string& out, const TExchangeSeries& series, std::string_view id,
                              const TWaterMl2Times& times);

// Appends one wml2:point.
void AppendWaterMl2Point(std::string& out, const TExchangePoint& point);

// Closes the series and its observation.
inline constexpr std::string_view kWaterMl2SeriesTail =
    "        </wml2:MeasurementTimeseries>\n"
    "      </om:result>\n"
    "    </om:OM_Observation>\n"
    "  </wml2:observationMember>\n";

// Closes the collection.
inline constexpr std::string_view kWaterMl2Tail = "</wml2:Collection>\n";

// A whole document of `series`, each series one observation whose span runs
// from its first point to its last (`generated` for a series without points).
std::string WaterMl2Document(const std::vector<TExchangeSeries>& series,
                             std::string_view generated);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_WATERML2_WRITER_H_
