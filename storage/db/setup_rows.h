// The setup records of the database stores: one row of QV_SITES,
// QV_SITESENSORS, QV_POLLGROUPS or QV_SITESENSORSDECODE held in memory.
// Fields are named after their columns and kept in the family's record
// order; a field marked "no column" is not held in any table and keeps its
// default when a row is read. Time-of-day fields hold seconds since
// midnight, date-and-time fields time values.
#ifndef QV_STORAGE_DB_SETUP_ROWS_H_
#define QV_STORAGE_DB_SETUP_ROWS_H_

#include <cstdint>
#include <string>

#include "text/time_value.h"

namespace qv {

struct TStationSetup {
  std::string STATION_ID, UNIT_ID, SATELLITE_ID;
  std::string SPARE_TEXT1;  // no column
  std::string IPADDRESS, IMEI_ID, SMS_ID, SETUP_FILE_NAME, LOG_FILE_NAME, RADIO_PATH_LIST,
      PHONE_NUMBER_LIST, USER_NAME, PASSWORD, COMPORT_LIST, ACKDELAY_LIST, RESPONSE_TIMEOUT_LIST;
  std::string SPARE_TEXT2;  // no column; emptied when a row is read
  std::string MODEM_INIT_STRING, MODEM_HANGUP_STRING;
  uint8_t SITE_TYPE = 0, POLL_TYPE = 0;
  bool ENABLED = false, LOGIN_REQD = false, QUICK_PROTOCOL = false, AUTO_PROTOCOL = false;
  TimeValue LAST_POLL = 0;
  bool CONCENTRATOR = false;
  float HOURS_AHEAD = 0;
  int32_t RDI_BASE_TIME = 0, RDI_INTERVAL = 0, RDI_STAYON = 0;  // time of day
  std::string TEMPLATE_NAME;  // "STATION:" + the template station, or empty
  uint8_t STATUS = 0;
  std::string SITE_LONG_NAME;
  int32_t SITE_CODE = 0;
  std::string USGS_ID, RESERVOIR;
  float RIVER_MILE = 0;
  std::string SITE_COMMENT;
  TimeValue INSTALLATION_DATE = 0;
  std::string AGENCY, COUNTRY, DISTRICT, CITY, STATE, COUNTY, BASIN;
  float LATITUDE = 0, LONGITUDE = 0, ELEVATION = 0, COEFFICIENT1 = 0, COEFFICIENT2 = 0,
        COEFFICIENT3 = 0;
  int32_t PRIMARY_CHANNEL = 0, RANDOM_CHANNEL = 0;
  int32_t REPORTING_TIME = 0;      // time of day
  int32_t REPORTING_INTERVAL = 0;  // seconds; the column holds hours
  TimeValue LAST_UPDATE = 0;       // read only
  std::string TZONE_CODE;
  int32_t GMT_OFFSET = 0;
  std::string SHEF_ID, ALTERNATE_CHAR_ID_1, ALTERNATE_CHAR_ID_2, GPSTRING1, GPSTRING2;
  float GPNUMBER1 = 0, GPNUMBER2 = 0;
  std::string PICTURE_FILE_NAME;
  float WEIGHTING_FACTOR = 0;
  std::string MBDEVICE_ID;
  bool MBCONSEC_REGISTER = false;
  int32_t MBBASE_REGISTER = 0;
  uint8_t MBREGISTER_TYPE = 0;
  int32_t MBREGISTER_COUNT = 0;
  uint8_t MSGPARITY = 0;
  TimeValue UPDATE_TIME = 0;  // no column

  bool operator==(const TStationSetup&) const = default;
};

struct TSensorSetup {
  std::string STE_STATION_ID, SENSORNAME, EQUATION, TAGNAME;
  std::string SPARE_TEXT1;  // no column
  std::string RAWLIST;
  bool ENABLED = false;
  int16_t RIGHT_DIGIT = 0;
  bool IS_TEXT = false;
  int32_t ROUNDOFF_TIME = 0, DATA_STORE_INTERVAL = 0, ALERT_ID = 0;
  uint8_t ALERT_TYPE = 0;     // index into None, Normal, Wind Run, Wind Dir
  std::string TEMPLATE_NAME;  // "SENSOR:" + template + ":" + sensor, or empty
  int16_t LEFT_DIGIT = 0;
  std::string UNITS;
  uint8_t STATUS = 0;
  float REFERENCE_1 = 0, REFERENCE_2 = 0;
  std::string DATA_TABLE, DESCRIPTION, MANUFACTURER, MODEL_NUMBER, SHEF_PE_CODE, PARAMETER_CODE,
      ALT_PARAMETER_CODE_1, ALT_PARAMETER_CODE_2, RATING_TABLE;
  float OFFSET = 0, SHIFT = 0, HIGH_HIGH_LIMIT = 0;
  uint8_t HIGH_HIGH_ALARM = 0;
  float HIGH_LIMIT = 0;
  uint8_t HIGH_ALARM = 0;
  float LOW_LIMIT = 0;
  uint8_t LOW_ALARM = 0;
  float LOW_LOW_LIMIT = 0;
  uint8_t LOW_LOW_ALARM = 0;
  float ROC_LIMIT = 0;
  uint8_t ROC_ALARM = 0;
  int32_t ROC_INTERVAL = 0;
  float DEADBAND = 0;
  int32_t NO_CHANGE_INTERVAL = 0;
  uint8_t NO_CHANGE_ALARM = 0;
  std::string TEXT_LIMIT;
  uint8_t TEXT_ALARM = 0;
  float STD_DEV_LIMIT = 0;
  uint8_t STD_DEV_ALARM = 0;
  int32_t STD_DEV_INTERVAL = 0;
  float AVG_LIMIT = 0;
  uint8_t AVG_ALARM = 0;
  int32_t AVG_INTERVAL = 0;
  float COEFFICIENT1 = 0, COEFFICIENT2 = 0, COEFFICIENT3 = 0, COEFFICIENT4 = 0, COEFFICIENT5 = 0,
        GPNUMBER1 = 0, GPNUMBER2 = 0;
  std::string GPSTRING1, GPSTRING2;
  std::string SPARE_TEXT2;  // no column
  std::string DATA_EXCH_NUM, MIKE11_LABEL_1, MIKE11_LABEL_2;
  int32_t NO_ALARM_INTERVAL = 0;
  uint8_t SPARE_BYTE = 0;  // no column
  int32_t MBBASE_REGISTER = 0;
  uint8_t MBREGISTER_TYPE = 0, MBTAG_TYPE = 0, MBMSW = 0;
  bool USE_REJECT_HIGH = false;
  float REJECT_HIGH_LIMIT = 0;
  bool USE_REJECT_LOW = false;
  float REJECT_LOW_LIMIT = 0;

  bool operator==(const TSensorSetup&) const = default;
};

struct TPollGroupSetup {
  int16_t NUMBER = 0;  // no column: GROUP_NUM as a number, 0 when it is none
  std::string GROUP_NUM, STATION_LIST, CLIENTS, CONTROL;
  bool CONTROL_ONLY = false, ENABLED = false;
  int32_t BASE_TIME = 0, INTERVAL = 0;
  uint8_t TIME_SYNC = 0;
  int32_t TIME_LIMIT = 0;  // time of day
  uint8_t POLL_TYPE = 0;
  bool OVERRIDE_ORDER = false;
  std::string DESCRIPTION, LOG_FILE, LOG_FILE_PATH, TIME_SYNC_PORT, OWNER;
  bool RESET_RTABLE = false;
  TimeValue UPDATE_TIME = 0;  // no column

  bool operator==(const TPollGroupSetup&) const = default;
};

struct TSensorDecodeSetup {
  std::string TOPIC, STATION, SENSOR;
  bool ENABLED = false;
  std::string FORMAT;
  int32_t SEQNUM = 0;  // from 1 among the steps of one topic, station and sensor
  bool RELATIVE_TIME = false, RELATIVE_POS = false, ADD_BASE = false;
  int16_t BYTE_SIZE = 0, BIT_SIZE = 0;
  int32_t BOUND1 = 0, BOUND2 = 0;
  std::string BLOCK_ID;
  int32_t BYTE_POS = 0, BIT_POS = 0, NEXT = 0, BIT_NEXT = 0;
  int16_t AMOUNT = 0;
  int32_t DELTA_TIME = 0, OFFSET_TIME = 0, ROUNDOFF_TIME = 0;
  int16_t SKIP_BLANK = 0, SKIP_COMMA = 0, SKIP_LF = 0, SKIP_PLUS = 0;
  bool IGNORE_CASE = false;
  int32_t SPARE_NUMBER = 0;  // no column
  std::string TEMPLATE_NAME;

  bool operator==(const TSensorDecodeSetup&) const = default;
};

// The defaults the read operations fill in before reading a row; `now` is
// the time value of the closing and last-poll fields.
void ResetStationSetup(const std::string& station, TimeValue now, TStationSetup& setup);
// ENABLED keeps the value `setup` already holds.
void ResetSensorSetup(const std::string& station, const std::string& sensor, TSensorSetup& setup);
// The number is `group` as a decimal integer, 0 when it is not one; OWNER
// is the general setup's default owner.
void ResetPollGroupSetup(const std::string& group, const std::string& owner, TimeValue now,
                         TPollGroupSetup& setup);
void ResetSensorDecodeSetup(const std::string& topic, const std::string& station,
                            const std::string& sensor, TSensorDecodeSetup& setup);

// A poll group name as its 16-bit number; 0 when it is not a decimal number
// in range.
int16_t PollGroupNumber(const std::string& group);

}  // namespace qv

#endif  // QV_STORAGE_DB_SETUP_ROWS_H_
