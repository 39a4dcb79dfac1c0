// The kinds of input record, and the data type tags that make records.
#ifndef QV_TEXT_RECORD_KINDS_H_
#define QV_TEXT_RECORD_KINDS_H_

#include <cstdint>
#include <string_view>

#include "text/data_type_tags.h"

namespace qv {

// What a record holds.
enum TRecordKind : uint8_t {
  rkData = 0,        // a sensor value
  rkQuality = 1,     // transmission quality data of a station
  rkAlarm = 2,       // an alarm value of a sensor
  rkLastUpdate = 3,  // the time of the station's last update
  rkBattery = 4,     // battery quality data of a station
  rkLastPoll = 5,    // the time of the station's last poll
};

// A data type tag whose readings make records, and the kind they make.
// rkData stands for the sender's kind of data values: the family program's
// row says it (TFamilyAppIdentity::DataKind, text/family_programs.h).
struct TRecordTag {
  std::string_view Tag;
  TRecordKind Kind;
};

// The eight tags that make records; every other tag makes none. Last-update
// and last-poll times come from no reading: the worker keeps them itself.
inline constexpr TRecordTag kRecordTags[] = {
    {kTagGoesTimed, rkData}, {kTagGoesRandom, rkData}, {kTagTimeTag, rkData},
    {kTagRealTime, rkData},  {kTagCurrent, rkData},    {kTagQuality, rkQuality},
    {kTagAlarm, rkAlarm},    {kTagBattery, rkBattery},
};

}  // namespace qv

#endif  // QV_TEXT_RECORD_KINDS_H_
