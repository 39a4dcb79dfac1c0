/*
 * Builds the one-line DATA element for each reading. The station, sensor and source parts are
 * escaped once into head_ and middle_ and reused while SameSeries holds, so only the time tag and
 * value are escaped on each call. Build returns element_, which the next call overwrites.
 */
#include "storage/files/xml_data_element.h"

#include "storage/data_types.h"
#include "storage/files/xml_text.h"
#include "text/text_helpers.h"

namespace qv {

bool TXmlDataElement::SameSeries(std::string_view station, std::string_view sensor,
                                 std::string_view data_type, bool ascii_only) const {
  // ascii_only is part of the key because the cached parts were escaped under that setting. built_
  // stops a fresh object, whose empty fields match empty arguments, from using its still empty
  // head_ and middle_.
  return built_ && ascii_only == ascii_only_ && station == station_ && sensor == sensor_ &&
         data_type == data_type_;
}

const std::string& TXmlDataElement::Build(std::string_view station, std::string_view sensor,
                                          std::string_view data_type, std::string_view time_tag,
                                          std::string_view value, bool ascii_only) {
  if (!SameSeries(station, sensor, data_type, ascii_only)) {
    station_.assign(station);
    sensor_.assign(sensor);
    data_type_.assign(data_type);
    ascii_only_ = ascii_only;
    head_.assign("<DATA>");
    AppendXmlElement(head_, "STATION_ID", UpperCase(station_), ascii_only);
    AppendXmlElement(head_, "SENSORNAME", UpperCase(sensor_), ascii_only);
    head_.append("<TIME_TAG>");
    middle_.assign("</TIME_TAG>");
    AppendXmlElement(middle_, "SOURCE", DataTypeToSource(data_type), ascii_only);
    middle_.append("<VALUE>");
    built_ = true;
  }
  // The element is assembled in element_ rather than returned by value, so its buffer keeps its
  // capacity from one reading to the next.
  element_.assign(head_);
  AppendXmlText(element_, time_tag, ascii_only);
  element_.append(middle_);
  AppendXmlText(element_, value, ascii_only);
  element_.append("</VALUE></DATA>\r\n");
  return element_;
}

}  // namespace qv
