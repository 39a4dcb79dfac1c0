// Input records: one reading value on its way from the intake (or the import
// of a log file) through the input queue to the storage worker.
//
// A record gets all its values when it is made and never changes afterwards.
// The queue owns the records in it; whoever takes one out owns it.
#ifndef QV_INTAKE_INPUT_ITEM_H_
#define QV_INTAKE_INPUT_ITEM_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/family_programs.h"
#include "text/record_kinds.h"
#include "text/time_value.h"

namespace qv {

// The kind's name used in messages ("Data", "Quality", "Alarm", "Last Update",
// "Battery", "LastPoll"); the empty text for a value outside the table.
std::string_view KindName(TRecordKind kind);

// The source's name used in messages ("QV Rtu", "QV MBRtu", "QV Decode",
// "QV Calc", "QV Alarm"); the empty text for a value outside the table.
std::string_view SourceName(TRecordSource source);

// What every record carries.
class TInputItem {
 public:
  TInputItem(std::string station, TRecordKind kind, TRecordSource source, TimeValue time_tag,
             std::string data_type)
      : Station(std::move(station)),
        TimeTag(time_tag),
        DataType(std::move(data_type)),
        Source(source),
        Kind(kind) {}

  // Station name as received.
  const std::string Station;
  // Time value of the reading.
  const TimeValue TimeTag;
  // The reading's data type tag, upper-cased ("$GOESTIMED"); for a battery
  // record the first field of the reading text as received.
  const std::string DataType;
  const TRecordSource Source;
  const TRecordKind Kind;
  // The intake journal's number of the event this record came from; 0 when
  // the record was not journalled (an import, or the journal is off). Set
  // once by the intake before the record is queued, on the last record of
  // the event only: the event is finished once that record is.
  uint64_t JournalSequence = 0;
  // When the record entered the input queue (or was held for it); set by
  // the queue's Push.
  std::chrono::steady_clock::time_point QueuedAt{};
};

// A record of one sensor (or whole-station) value.
class TInputSensorItem : public TInputItem {
 public:
  // The argument order is the one every creator of records uses.
  TInputSensorItem(std::string station, std::string value, TRecordKind kind, TRecordSource source,
                   TimeValue time_tag, std::string data_type, std::string sensor,
                   bool skip_last_update = false)
      : TInputItem(std::move(station), kind, source, time_tag, std::move(data_type)),
        Sensor(std::move(sensor)),
        Value(std::move(value)),
        SkipLastUpdate(skip_last_update) {}

  // Sensor name as received; empty when the reading concerns the station.
  const std::string Sensor;
  // The value text; for a quality record the whole reading text.
  const std::string Value;
  // Set by an import that must leave the station's last-update time alone:
  // the worker then stores the value without updating it.
  const bool SkipLastUpdate;
};

}  // namespace qv

#endif  // QV_INTAKE_INPUT_ITEM_H_
