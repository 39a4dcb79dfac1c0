/*
 * Converts setup records to and from the setup application's variant arrays. Most overloads simply
 * hand the record to FillRecord or ArrayOfRecord. TVUZUvororSetup alone adds a step for its
 * TimeStamp.
 */
#include "setup/setup_records.h"

#include "setup/record_fields.h"

namespace qv {

bool RecordFromArray(const TSetupArray& array, TGeneralSetup& record) {
  return FillRecord(array, record);
}

// Element 18 fills Word18 and, unless a 20th element carries its own time
// value, the time value as well.
bool RecordFromArray(const TSetupArray& array, TVUZUvororSetup& record) {
  if (!FillRecord(array, record)) return false;
  int32_t time = record.Word18;
  // With 19 elements, TimeStamp becomes Word18, for example 1024. With 20 or more, element 19 must
  // convert or the whole record goes back to its defaults.
  if (array.size() > 19 && !ConvertElement(array[19], time)) {
    record = TVUZUvororSetup();
    return false;
  }
  record.TimeStamp = time;
  return true;
}

bool RecordFromArray(const TSetupArray& array, TDataServerSetup& record) {
  return FillRecord(array, record);
}
bool RecordFromArray(const TSetupArray& array, TDecoderSetup& record) {
  return FillRecord(array, record);
}
bool RecordFromArray(const TSetupArray& array, TMuxSetup& record) {
  return FillRecord(array, record);
}
bool RecordFromArray(const TSetupArray& array, TZLinkSetup& record) {
  return FillRecord(array, record);
}

TSetupArray RecordToArray(TGeneralSetup record) { return ArrayOfRecord(record); }
TSetupArray RecordToArray(TVUZUvororSetup record) {
  TSetupArray array = ArrayOfRecord(record);
  // Appended as a 20th element, so that reading the array back takes TimeStamp from it rather than
  // from Word18.
  array.push_back(ElementOf(record.TimeStamp));
  return array;
}
TSetupArray RecordToArray(TDataServerSetup record) { return ArrayOfRecord(record); }
TSetupArray RecordToArray(TDecoderSetup record) { return ArrayOfRecord(record); }
TSetupArray RecordToArray(TMuxSetup record) { return ArrayOfRecord(record); }
TSetupArray RecordToArray(TZLinkSetup record) { return ArrayOfRecord(record); }

}  // namespace qv
