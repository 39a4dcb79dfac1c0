/*
 * Each Reset function assigns a value-initialized record, which zeroes or empties every field, and
 * then sets only the fields whose defaults differ from that, taking names and times from its
 * arguments. PollGroupNumber derives the poll group's NUMBER from the group's name.
 */
#include "storage/db/setup_rows.h"

#include <charconv>

namespace qv {

void ResetStationSetup(const std::string& station, TimeValue now, TStationSetup& setup) {
  setup = TStationSetup();
  setup.STATION_ID = station;
  setup.LOG_FILE_NAME = "[default]";
  setup.SITE_TYPE = 3;
  setup.ENABLED = true;
  setup.QUICK_PROTOCOL = true;
  setup.AUTO_PROTOCOL = true;
  setup.LAST_POLL = now;
  setup.MBBASE_REGISTER = 1;
  setup.MSGPARITY = 1;
  setup.UPDATE_TIME = now;
}

void ResetSensorSetup(const std::string& station, const std::string& sensor, TSensorSetup& setup) {
  // ENABLED is saved first because the assignment below resets it to false; it is the only field
  // that carries over from the record the caller passed in.
  const bool enabled = setup.ENABLED;
  setup = TSensorSetup();
  setup.ENABLED = enabled;
  setup.STE_STATION_ID = station;
  setup.SENSORNAME = sensor;
  setup.TAGNAME = sensor;
  setup.RIGHT_DIGIT = 2;
  setup.ALERT_TYPE = 1;
  setup.LEFT_DIGIT = 1;
  setup.DATA_TABLE = "QV_DATA1";
  setup.MBREGISTER_TYPE = 4;
  setup.MBTAG_TYPE = 5;
  setup.MBMSW = 1;
}

int16_t PollGroupNumber(const std::string& group) {
  int16_t number = 0;
  const char* end = group.data() + group.size();
  // from_chars accepts only an optional minus sign followed by decimal digits. "12" gives 12,
  // while "12a" stops short of end, "40000" overflows int16_t and "" fails; all three give 0.
  const auto [stop, ec] = std::from_chars(group.data(), end, number);
  return ec == std::errc() && stop == end ? number : 0;
}

void ResetPollGroupSetup(const std::string& group, const std::string& owner, TimeValue now,
                         TPollGroupSetup& setup) {
  setup = TPollGroupSetup();
  setup.NUMBER = PollGroupNumber(group);
  setup.GROUP_NUM = group;
  setup.ENABLED = true;
  setup.INTERVAL = 900;
  setup.TIME_SYNC = 1;
  setup.LOG_FILE = "QMP.LOG";
  setup.LOG_FILE_PATH = "\\FLASH DISK\\";
  setup.TIME_SYNC_PORT = "None";
  setup.OWNER = owner;
  setup.UPDATE_TIME = now;
}

void ResetSensorDecodeSetup(const std::string& topic, const std::string& station,
                            const std::string& sensor, TSensorDecodeSetup& setup) {
  setup = TSensorDecodeSetup();
  setup.TOPIC = topic;
  setup.STATION = station;
  setup.SENSOR = sensor;
  setup.FORMAT = "6BIT";
  setup.BYTE_SIZE = 3;
  setup.BYTE_POS = 1;
  setup.BIT_POS = 1;
  setup.NEXT = 3;
  setup.DELTA_TIME = -900;
  setup.ROUNDOFF_TIME = 900;
}

}  // namespace qv
