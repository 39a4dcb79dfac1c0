/*
 * Builds WaterML 2.0 XML as text pieces, which WaterMl2Document or an appending writer places
 * between WaterMl2Head and the closing constants. Element text goes through AppendXmlText, and
 * attribute values also escape the quote, tab and newline. Link targets put the station and sensor
 * names, percent-encoded, after fixed URN prefixes. Units and interpolation are written once per
 * series, and a point gets metadata of its own only for an alarm, a quality text or a missing
 * number.
 */
#include "storage/exchange/waterml2_writer.h"

#include "storage/files/xml_text.h"

namespace qv {

namespace {

constexpr std::string_view kVocabulary = "http://www.opengis.net/def/waterml/2.0/";
constexpr std::string_view kNil = "http://www.opengis.net/def/nil/OGC/0/";

// Appends `text` as an attribute value in double quotes: XmlText's escapes,
// and the quote and the white space an attribute would otherwise normalise.
void AppendXmlAttribute(std::string& out, std::string_view text) {
  out += '"';
  size_t start = 0;
  // The loop runs one step past the end with a sentinel, so the last run of plain text is flushed
  // by the same code: for a"b it appends "a", then &quot;, and at the sentinel step "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    const char* reference = c == '"'    ? "&quot;"
                            : c == '\t' ? "&#9;"
                            : c == '\n' ? "&#10;"
                                        : nullptr;
    if (reference == nullptr && i < text.size()) continue;
    AppendXmlText(out, text.substr(start, i - start));
    if (reference != nullptr) out += reference;
    start = i + 1;
  }
  out += '"';
}

// Appends `text` percent-encoded as one segment of a URI (UTF-8 first).
void AppendUriSegment(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string utf8;
  // Each byte goes through AppendCodePageByte first, so the escapes below apply to the converted
  // bytes and not to the stored ones.
  for (const char c : text) AppendCodePageByte(utf8, c);
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the URI unreserved characters pass, and any other byte becomes %XX in upper case: 0xC3
    // gives kHex[12] and kHex[3], "%C3", and a space gives "%20".
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

// Appends `<name xlink:href="prefix<segment>" xlink:title="title"/>`.
void AppendLink(std::string& out, std::string_view name, std::string_view prefix,
                std::string_view segment, std::string_view title) {
  out.append("<").append(name).append(" xlink:href=\"").append(prefix);
  AppendUriSegment(out, segment);
  out += "\" xlink:title=";
  AppendXmlAttribute(out, title);
  out += "/>";
}

void AppendId(std::string& out, std::string_view kind, std::string_view id) {
  // The id goes in unescaped, so kind and id must keep to characters that need no escaping in an
  // attribute.
  out.append(" gml:id=\"").append(kind).append(id).append("\"");
}

void AppendTimes(std::string& out, std::string_view id, const TWaterMl2Times& times) {
  out += "      <om:phenomenonTime><gml:TimePeriod";
  AppendId(out, "tp.", id);
  out += "><gml:beginPosition>";
  AppendXmlText(out, times.Begin);
  out += "</gml:beginPosition>";
  if (times.End.empty()) {
    out += "<gml:endPosition indeterminatePosition=\"unknown\"/>";
  } else {
    out += "<gml:endPosition>";
    AppendXmlText(out, times.End);
    out += "</gml:endPosition>";
  }
  out += "</gml:TimePeriod></om:phenomenonTime>\n";
  out += "      <om:resultTime><gml:TimeInstant";
  AppendId(out, "rt.", id);
  out += "><gml:timePosition>";
  AppendXmlText(out, times.Result);
  out += "</gml:timePosition></gml:TimeInstant></om:resultTime>\n";
}

void AppendDefaultMetadata(std::string& out, const std::string& units) {
  out += "          <wml2:defaultPointMetadata><wml2:DefaultTVPMeasurementMetadata>";
  // Without units no wml2:uom is written at all, rather than an empty code.
  if (!units.empty()) {
    out += "<wml2:uom code=";
    AppendXmlAttribute(out, units);
    out += "/>";
  }
  out.append("<wml2:interpolationType xlink:href=\"")
      .append(kVocabulary)
      .append("interpolationType/Continuous\" xlink:title=\"Instantaneous\"/>");
  out += "</wml2:DefaultTVPMeasurementMetadata></wml2:defaultPointMetadata>\n";
}

void AppendQuality(std::string& out, std::string_view quality) {
  out.append("<wml2:quality xlink:href=\"")
      .append(kVocabulary)
      .append("quality/")
      .append(quality)
      .append("\"/>");
}

// The point's own metadata, in the schema's order (quality, nilReason,
// comment, qualifier); nothing when it has none.
void AppendPointMetadata(std::string& out, const TExchangePoint& point, bool number) {
  if (number && !point.Alarm && point.Quality.empty()) return;
  out += "<wml2:metadata><wml2:TVPMeasurementMetadata>";
  // A point without a number is marked missing even when it carries an alarm, so suspect appears
  // only on a numbered point.
  if (!number) {
    AppendQuality(out, "missing");
  } else if (point.Alarm) {
    AppendQuality(out, "suspect");
  }
  if (!number) {
    out.append("<wml2:nilReason xlink:href=\"")
        .append(kNil)
        .append(point.Text.empty() ? "missing" : "inapplicable")
        .append("\"/>");
    if (!point.Text.empty()) AppendXmlElement(out, "wml2:comment", point.Text);
  }
  // The qualifier comes last and is written for numbered and nil points alike.
  if (!point.Quality.empty()) {
    out += "<wml2:qualifier><swe:Category><swe:value>";
    AppendXmlText(out, point.Quality);
    out += "</swe:value></swe:Category></wml2:qualifier>";
  }
  out += "</wml2:TVPMeasurementMetadata></wml2:metadata>";
}

}  // namespace

std::string WaterMl2Head(std::string_view generated) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<wml2:Collection xmlns:wml2=\"http://www.opengis.net/waterml/2.0\""
      " xmlns:gml=\"http://www.opengis.net/gml/3.2\""
      " xmlns:om=\"http://www.opengis.net/om/2.0\""
      " xmlns:swe=\"http://www.opengis.net/swe/2.0\""
      " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " gml:id=\"collection\">\n";
  // An empty time leaves out the whole metadata element, which is how EmptyDocument builds its
  // head.
  if (generated.empty()) return out;
  out += "  <wml2:metadata><wml2:DocumentMetadata gml:id=\"document\"><wml2:generationDate>";
  AppendXmlText(out, generated);
  out +=
      "</wml2:generationDate><wml2:generationSystem>QVRuraDodud</wml2:generationSystem>"
      "</wml2:DocumentMetadata></wml2:metadata>\n";
  return out;
}

void AppendWaterMl2SeriesHead(std::string& out, const TExchangeSeries& series, std::string_view id,
                              const TWaterMl2Times& times) {
  out += "  <wml2:observationMember>\n    <om:OM_Observation";
  AppendId(out, "obs.", id);
  out +=
      ">\n      <om:type xlink:href=\"http://www.opengis.net/def/observationType/waterml/2.0/"
      "MeasurementTimeseriesTVPObservation\"/>\n";
  AppendTimes(out, id, times);
  // Station and sensor are joined into one name, so STN1 and WL give STN1.WL, which is used
  // percent-encoded in the procedure URN and unencoded as its title.
  const std::string sensor_id = series.Station + "." + series.Sensor;
  out += "      ";
  AppendLink(out, "om:procedure", "urn:qvruradodud:sensor:", sensor_id, sensor_id);
  out += "\n      ";
  AppendLink(out, "om:observedProperty", "urn:qvruradodud:property:", series.Sensor, series.Sensor);
  out += "\n      ";
  AppendLink(out, "om:featureOfInterest", "urn:qvruradodud:station:", series.Station,
             series.SiteName.empty() ? series.Station : series.SiteName);
  out += "\n      <om:result>\n        <wml2:MeasurementTimeseries";
  AppendId(out, "ts.", id);
  out += ">\n";
  // The MeasurementTimeseries stays open here: points follow, and kWaterMl2SeriesTail closes it.
  AppendDefaultMetadata(out, series.Units);
}

void AppendWaterMl2Point(std::string& out, const TExchangePoint& point) {
  // HasNumber chooses between a value element and an xsi:nil one, and it also decides all of the
  // point's metadata.
  const bool number = HasNumber(point);
  out += "          <wml2:point><wml2:MeasurementTVP><wml2:time>";
  AppendXmlText(out, point.Time);
  out += "</wml2:time>";
  if (number) {
    out += "<wml2:value>";
    AppendNumber(out, *point.Value);
    out += "</wml2:value>";
  } else {
    out += "<wml2:value xsi:nil=\"true\"/>";
  }
  AppendPointMetadata(out, point, number);
  out += "</wml2:MeasurementTVP></wml2:point>\n";
}

std::string WaterMl2Document(const std::vector<TExchangeSeries>& series,
                             std::string_view generated) {
  std::string out = WaterMl2Head(generated);
  // Ids run 1, 2, ... afresh for each document, which keeps them unique within it.
  int number = 0;
  for (const TExchangeSeries& one : series) {
    TWaterMl2Times times{std::string(generated), std::string(generated), std::string(generated)};
    // A series without points keeps the generation time as its begin and end, so its span is never
    // written as unknown.
    if (!one.Points.empty()) {
      times.Begin = one.Points.front().Time;
      times.End = one.Points.back().Time;
    }
    AppendWaterMl2SeriesHead(out, one, std::to_string(++number), times);
    for (const TExchangePoint& point : one.Points) AppendWaterMl2Point(out, point);
    // Each series is closed before the next one begins, so members never nest.
    out += kWaterMl2SeriesTail;
  }
  out += kWaterMl2Tail;
  return out;
}

}  // namespace qv
