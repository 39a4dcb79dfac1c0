// The DATA element the XML store writes for a reading:
//   <DATA><STATION_ID>..</STATION_ID><SENSORNAME>..</SENSORNAME>
//   <TIME_TAG>..</TIME_TAG><SOURCE>..</SOURCE><VALUE>..</VALUE></DATA>
// and a line break, on one line. The readings of a series differ only in
// their time and value, so the station, sensor and source parts are kept
// from one reading to the next and built again only when they change.
#ifndef QV_STORAGE_FILES_XML_DATA_ELEMENT_H_
#define QV_STORAGE_FILES_XML_DATA_ELEMENT_H_

#include <string>
#include <string_view>

namespace qv {

class TXmlDataElement {
 public:
  // The element of one reading (station and sensor in upper case, the
  // source letter of `data_type`, texts as AppendXmlText writes them);
  // valid until the next call.
  const std::string& Build(std::string_view station, std::string_view sensor,
                           std::string_view data_type, std::string_view time_tag,
                           std::string_view value, bool ascii_only);

 private:
  bool SameSeries(std::string_view station, std::string_view sensor, std::string_view data_type,
                  bool ascii_only) const;

  bool built_ = false;
  std::string station_;
  std::string sensor_;
  std::string data_type_;
  bool ascii_only_ = false;
  std::string head_;    // "<DATA>" up to "<TIME_TAG>"
  std::string middle_;  // "</TIME_TAG>" up to "<VALUE>"
  std::string element_;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_XML_DATA_ELEMENT_H_
