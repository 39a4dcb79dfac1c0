/*
 * Checks that one TXmlDataElement, given a run of readings in turn, yields each complete element
 * whether it reuses its cached series parts or rebuilds them.
 */
#include "storage/files/xml_data_element.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The Build arguments of one reading and the exact element expected for it.
struct ElementCase {
  const char* station;
  const char* sensor;
  const char* data_type;
  const char* time_tag;
  const char* value;
  bool ascii_only;
  const char* element;
};

// One element after another, as a store builds them: each must be whole and
// its own, whichever of its parts changed since the one before.
TEST(XmlDataElement, EveryReadingGetsItsOwnElement) {
  // Each case changes one thing from the one before: the value alone (a < escaped as &lt;), the
  // sensor, the data type (source R, then S), Latin-1 bytes and a carriage return (0xE9 becomes
  // UTF-8 C3 A9, CR becomes &#13;), ascii_only alone (0xE9 becomes &#233;, which forces the head
  // to be rebuilt), and an unknown data type with empty time and value.
  const ElementCase cases[] = {
      {"stn1", "wl", "$GOESRANDOM", "12/31/2003 00:00:00", "12.5", false,
       "<DATA><STATION_ID>STN1</STATION_ID><SENSORNAME>WL</SENSORNAME><TIME_TAG>12/31/2003 "
       "00:00:00</TIME_TAG><SOURCE>R</SOURCE><VALUE>12.5</VALUE></DATA>\r\n"},
      {"stn1", "wl", "$GOESRANDOM", "12/31/2003 00:00:20", "a<b", false,
       "<DATA><STATION_ID>STN1</STATION_ID><SENSORNAME>WL</SENSORNAME><TIME_TAG>12/31/2003 "
       "00:00:20</TIME_TAG><SOURCE>R</SOURCE><VALUE>a&lt;b</VALUE></DATA>\r\n"},
      {"stn1", "q", "$GOESRANDOM", "12/31/2003 00:00:20", "3", false,
       "<DATA><STATION_ID>STN1</STATION_ID><SENSORNAME>Q</SENSORNAME><TIME_TAG>12/31/2003 "
       "00:00:20</TIME_TAG><SOURCE>R</SOURCE><VALUE>3</VALUE></DATA>\r\n"},
      {"stn1", "q", "$GOESTIMED", "12/31/2003 00:00:20", "3", false,
       "<DATA><STATION_ID>STN1</STATION_ID><SENSORNAME>Q</SENSORNAME><TIME_TAG>12/31/2003 "
       "00:00:20</TIME_TAG><SOURCE>S</SOURCE><VALUE>3</VALUE></DATA>\r\n"},
      {"p&\xE9", "q", "$GOESTIMED", "t\r", "\xB0", false,
       "<DATA><STATION_ID>P&amp;\xC3\xA9</STATION_ID><SENSORNAME>Q</SENSORNAME><TIME_TAG>t&#13;"
       "</TIME_TAG><SOURCE>S</SOURCE><VALUE>\xC2\xB0</VALUE></DATA>\r\n"},
      {"p&\xE9", "q", "$GOESTIMED", "t", "\xB0", true,
       "<DATA><STATION_ID>P&amp;&#233;</STATION_ID><SENSORNAME>Q</SENSORNAME><TIME_TAG>t"
       "</TIME_TAG><SOURCE>S</SOURCE><VALUE>&#176;</VALUE></DATA>\r\n"},
      {"stn2", "q", "?", "", "", true,
       "<DATA><STATION_ID>STN2</STATION_ID><SENSORNAME>Q</SENSORNAME><TIME_TAG></TIME_TAG>"
       "<SOURCE>?</SOURCE><VALUE></VALUE></DATA>\r\n"},
  };
  // One object serves every case, so each case runs against the parts cached by the one before.
  TXmlDataElement element;
  // The failure message names the series and setting of the failing case.
  for (const ElementCase& c : cases) {
    EXPECT_EQ(element.Build(c.station, c.sensor, c.data_type, c.time_tag, c.value, c.ascii_only),
              c.element)
        << c.station << "." << c.sensor << " " << c.data_type << " " << c.ascii_only;
  }
}

}  // namespace
}  // namespace qv
