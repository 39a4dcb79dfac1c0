// The storage option record as the setup application sends it: the field
// order of TRuraDodudGroupSetup, 19 elements.
#ifndef QV_SETUP_STORAGE_OPTION_SETUP_H_
#define QV_SETUP_STORAGE_OPTION_SETUP_H_

#include "setup/setup_variant.h"
#include "storage/rura_dodud_group_setup.h"

namespace qv {

// Field visitor of TRuraDodudGroupSetup (see setup/record_fields.h).
template <class V>
void VisitRecordFields(TRuraDodudGroupSetup& r, V&& v) {
  v("OptionNumber", r.OptionNumber), v("OptionKey", r.OptionKey), v("Enabled", r.Enabled);
  v("FileStoreName", r.FileStoreName), v("AuxText1", r.AuxText1), v("StoreType", r.StoreType);
  v("DatabaseName", r.DatabaseName), v("UserName", r.UserName), v("Password", r.Password);
  v("KeepDays", r.KeepDays), v("TimedSensors", r.TimedSensors);
  v("RealtimeSensors", r.RealtimeSensors), v("LogFolder", r.LogFolder);
  v("FileNamePicture", r.FileNamePicture), v("FileNameMode", r.FileNameMode);
  v("AuxText2", r.AuxText2), v("AuxFlag1", r.AuxFlag1), v("AuxFlag2", r.AuxFlag2);
  v("AuxTime", r.AuxTime);
}

// Fills `record` from `array`; on failure `record` is the default record of
// `key` made at `now` (not enabled) and the result is false.
bool RecordFromArray(const TSetupArray& array, std::string_view key, TimeValue now,
                     TRuraDodudGroupSetup& record);
// The record's 19 elements.
TSetupArray RecordToArray(TRuraDodudGroupSetup record);

}  // namespace qv

#endif  // QV_SETUP_STORAGE_OPTION_SETUP_H_
