#include "setup/setup_records.h"

#include "setup/record_fields.h"

namespace qv {

bool RecordFromArray(const SetupArray& array, TGeneralSetup& record) {
  return FillRecord(array, record);
}

// Element 18 fills Word18 and, unless a 20th element carries its own time
// value, the time value as well.
bool RecordFromArray(const SetupArray& array, TVUZUvororSetup& record) {
  if (!FillRecord(array, record)) return false;
  int32_t time = record.Word18;
  if (array.size() > 19 && !ConvertElement(array[19], time)) {
    record = TVUZUvororSetup();
    return false;
  }
  record.TimeStamp = time;
  return true;
}

bool RecordFromArray(const SetupArray& array, TDataServerSetup& record) {
  return FillRecord(array, record);
}
bool RecordFromArray(const SetupArray& array, TDecoderSetup& record) {
  return FillRecord(array, record);
}
bool RecordFromArray(const SetupArray& array, TMuxSetup& record) {
  return FillRecord(array, record);
}
bool RecordFromArray(const SetupArray& array, TZLinkSetup& record) {
  return FillRecord(array, record);
}

SetupArray RecordToArray(TGeneralSetup record) { return ArrayOfRecord(record); }
SetupArray RecordToArray(TVUZUvororSetup record) {
  SetupArray array = ArrayOfRecord(record);
  array.push_back(ElementOf(record.TimeStamp));
  return array;
}
SetupArray RecordToArray(TDataServerSetup record) { return ArrayOfRecord(record); }
SetupArray RecordToArray(TDecoderSetup record) { return ArrayOfRecord(record); }
SetupArray RecordToArray(TMuxSetup record) { return ArrayOfRecord(record); }
SetupArray RecordToArray(TZLinkSetup record) { return ArrayOfRecord(record); }

}  // namespace qv
