// TSetupTableStore: the setup, log and template operations, answered by the
// setup-table part.
#include "storage/db/setup_table_store.h"

namespace qv {

// The context is moved into the base first, so Db and the table maker read it through Context()
// rather than through the moved-from argument. With no provider given, the context's database
// service is used. Tables refers to the object that OwnedTables holds and is valid only while
// OwnedTables keeps it.
TSetupTableStore::TSetupTableStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                                   IDbProvider* provider, TSetupTablesMaker tables)
    : TReadingTextStore(setup, std::move(context)),
      Db(Lock, provider != nullptr ? provider : Context().Services.Databases),
      OwnedTables(tables(Lock, Db, Context())),
      Tables(*OwnedTables) {}

bool TSetupTableStore::StoreLogMessage(const std::string& Source, TimeValue Time,
                                       const std::string& Message, std::string& InfoText,
                                       std::string& ErrorText) {
  // A paused store or an empty source drops the message but still reports success, so callers see
  // no error and InfoText and ErrorText are left as given.
  if (Paused || Source.empty()) return true;
  return Tables.StoreLogMessage(Source, Time, Message, InfoText, ErrorText);
}

// The error-text argument is unnamed and never written; the result is whatever Tables returns.
bool TSetupTableStore::GetStationList(bool EnabledOnly, TStringList& List, std::string&) {
  return Tables.GetStationList(EnabledOnly, List);
}

bool TSetupTableStore::GetSensorList(const std::string& Station, bool EnabledOnly,
                                     TStringList& List, std::string&) {
  return Tables.GetSensorList(Station, EnabledOnly, List);
}

// Each call of the returned function asks GetRightDigits about the sensor and also stores that
// result in LastDigits, so LastDigits ends up holding the last answer given. The function captures
// this and must not be kept past the store's lifetime.
TSetupTables::TRightDigits TSetupTableStore::RightDigits() {
  return [this](const std::string& Station, const std::string& Sensor) {
    return LastDigits = GetRightDigits(Station, Sensor);
  };
}

void TSetupTableStore::GetSensorListText(const std::string& Station, TStringList& List,
                                         std::string& Text) {
  // A fresh digits function is passed, so every call that Tables makes through it also updates
  // LastDigits.
  Tables.GetSensorListText(Station, RightDigits(), List, Text);
}

bool TSetupTableStore::GetStationSummary(const std::string& Station, bool Short,
                                         std::string& Line) {
  // The outcome inside Tables is not reported: this always returns true, whatever the summary call
  // does.
  Tables.GetStationSummary(Station, Short, RightDigits(), Line);
  return true;
}

void TSetupTableStore::GetRatingTable(const std::string& Station, const std::string& Sensor,
                                      std::string& RatingTable) {
  Tables.GetRatingTable(Station, Sensor, RatingTable);
}

// Each single-value getter hands back the float from Tables unchanged; this store adds no check of
// its own.
float TSetupTableStore::GetShift(const std::string& Station, const std::string& Sensor) {
  return Tables.GetShift(Station, Sensor);
}

float TSetupTableStore::GetOffset(const std::string& Station, const std::string& Sensor) {
  return Tables.GetOffset(Station, Sensor);
}

float TSetupTableStore::GetElevation(const std::string& Station) {
  return Tables.GetElevation(Station);
}

// Index is passed through as given; this store does not check it against the three station
// coefficients.
float TSetupTableStore::GetStationCoefficient(const std::string& Station, int Index) {
  return Tables.GetStationCoefficient(Station, Index);
}

float TSetupTableStore::GetSensorCoefficient(const std::string& Station, const std::string& Sensor,
                                             int Index) {
  // Index is likewise unchecked here against the five sensor coefficients.
  return Tables.GetSensorCoefficient(Station, Sensor, Index);
}

float TSetupTableStore::GetStationGpNumber(const std::string& Station, int Index) {
  return Tables.GetStationGpNumber(Station, Index);
}

float TSetupTableStore::GetSensorGpNumber(const std::string& Station, const std::string& Sensor,
                                          int Index) {
  return Tables.GetSensorGpNumber(Station, Sensor, Index);
}

bool TSetupTableStore::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                        std::string& ErrorText) {
  // Reads, writes and deletes of station rows go straight to Tables with the caller's text
  // arguments, so any messages come from there.
  return Tables.ReadStationSetup(Station, Setup, ErrorText);
}

bool TSetupTableStore::WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                         std::string& ErrorText) {
  return Tables.WriteStationSetup(Setup, InfoText, ErrorText);
}

bool TSetupTableStore::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                          std::string& ErrorText) {
  return Tables.DeleteStationSetup(Station, InfoText, ErrorText);
}

bool TSetupTableStore::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                                       TSensorSetup& Setup, std::string& ErrorText) {
  return Tables.ReadSensorSetup(Station, Sensor, Setup, ErrorText);
}

bool TSetupTableStore::WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                                        std::string& ErrorText) {
  return Tables.WriteSensorSetup(Setup, InfoText, ErrorText);
}

bool TSetupTableStore::DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                                         std::string& InfoText, std::string& ErrorText) {
  return Tables.DeleteSensorSetup(Station, Sensor, InfoText, ErrorText);
}

// Unlike the read, write and delete below, the list call takes no error text, and the caller's
// argument is left untouched.
bool TSetupTableStore::GetPollGroupList(bool EnabledOnly, TStringList& List, std::string&) {
  return Tables.GetPollGroupList(EnabledOnly, List);
}

bool TSetupTableStore::ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup,
                                          std::string& ErrorText) {
  return Tables.ReadPollGroupSetup(Group, Setup, ErrorText);
}

bool TSetupTableStore::WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                           std::string& ErrorText) {
  return Tables.WritePollGroupSetup(Setup, InfoText, ErrorText);
}

bool TSetupTableStore::DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                                            std::string& ErrorText) {
  return Tables.DeletePollGroupSetup(Group, InfoText, ErrorText);
}

bool TSetupTableStore::ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                             const std::string& Sensor, const std::string& SeqNum,
                                             TSensorDecodeSetup& Setup, std::string& ErrorText) {
  // SeqNum arrives as text here, while DeleteSensorDecodeSetup takes it as an int.
  return Tables.ReadSensorDecodeSetup(Topic, Station, Sensor, SeqNum, Setup, ErrorText);
}

bool TSetupTableStore::WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup,
                                              const std::string& Sensor, std::string& InfoText,
                                              std::string& ErrorText) {
  return Tables.WriteSensorDecodeSetup(Setup, Sensor, InfoText, ErrorText);
}

bool TSetupTableStore::DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                               const std::string& Sensor, int SeqNum,
                                               std::string& InfoText, std::string& ErrorText) {
  return Tables.DeleteSensorDecodeSetup(Topic, Station, Sensor, SeqNum, InfoText, ErrorText);
}

int TSetupTableStore::GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                                         const std::string& Sensor) {
  // The highest step number is returned as Tables reports it, with no separate failure flag.
  return Tables.GetMaxDecodeSeqNum(Topic, Station, Sensor);
}

bool TSetupTableStore::GetDecodeTopics(const std::string& Station, const std::string& Sensor,
                                       TStringList& List, std::string& ErrorText) {
  // Topics are listed per station and sensor, and ErrorText is forwarded for Tables to fill.
  return Tables.GetDecodeTopics(Station, Sensor, List, ErrorText);
}

bool TSetupTableStore::GetLogInfoList(const std::string& Station, TStringList& List,
                                      std::string& ErrorText) {
  return Tables.GetLogInfoList(Station, List, ErrorText);
}

bool TSetupTableStore::ReadLogInfo(const std::string& Station, const std::string& RecordId,
                                   std::string& Sensors, std::string&) {
  // ReadLogInfo, WriteLogInfo and DeleteLogInfo ignore their text arguments, which stay as the
  // caller passed them.
  return Tables.ReadLogInfo(Station, RecordId, Sensors);
}

bool TSetupTableStore::WriteLogInfo(const std::string& Station, const std::string& RecordId,
                                    const std::string& Sensors, std::string&, std::string&) {
  return Tables.WriteLogInfo(Station, RecordId, Sensors);
}

bool TSetupTableStore::DeleteLogInfo(const std::string& Station, const std::string& RecordId,
                                     std::string&, std::string&) {
  return Tables.DeleteLogInfo(Station, RecordId);
}

bool TSetupTableStore::GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                                        const std::string& Sensor, TStringList& List,
                                        std::string& ErrorText) {
  // The step numbers come back as strings in List.
  return Tables.GetDecodeSeqNums(Topic, Station, Sensor, List, ErrorText);
}

bool TSetupTableStore::ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                                          const std::string& Sensor, std::string&,
                                          std::string& ErrorText) {
  // InfoText is unnamed and untouched; only ErrorText reaches Tables.
  return Tables.ClearSensorDecodes(Topic, Station, Sensor, ErrorText);
}

// ---- Templates ----

bool TSetupTableStore::GetFlaggedStations(int Flag, TStringList& List, std::string&) {
  // The flag is passed as an int, and the text argument is unused.
  return Tables.GetFlaggedStations(Flag, List);
}

bool TSetupTableStore::SetTemplateFlag(const std::string& Station, int Flag, std::string&,
                                       std::string&) {
  return Tables.SetTemplateFlag(Station, Flag);
}

bool TSetupTableStore::MarkTemplate(const std::string& Station, std::string& InfoText,
                                    std::string& ErrorText) {
  // MarkTemplate is SetTemplateFlag with flag 1, so both take the same path and both leave the
  // texts untouched.
  return SetTemplateFlag(Station, 1, InfoText, ErrorText);
}

bool TSetupTableStore::RemoveTemplate(const std::string& Station, const std::string& Template,
                                      std::string&, std::string&) {
  return Tables.RemoveTemplate(Station, Template);
}

bool TSetupTableStore::DetachTemplate(const std::string& Template, std::string& InfoText,
                                      std::string& ErrorText) {
  // Template is the only name given, and both texts reach Tables.
  return Tables.DetachTemplate(Template, InfoText, ErrorText);
}

bool TSetupTableStore::UpdateTemplateStation(const std::string&, const TStationSetup& Setup) {
  // The station name argument is ignored, and Tables receives only the record.
  return Tables.UpdateTemplateStation(Setup);
}

bool TSetupTableStore::UpdateTemplateSensor(const std::string&, const std::string&,
                                            const TSensorSetup& Setup) {
  // Both name arguments are ignored in favour of the record alone.
  return Tables.UpdateTemplateSensor(Setup);
}

bool TSetupTableStore::ApplyTemplate(const std::string& Station, const std::string& Sensor,
                                     const std::string& Template, std::string&,
                                     std::string& ErrorText) {
  // Only ErrorText is forwarded; InfoText stays as given.
  return Tables.ApplyTemplate(Station, Sensor, Template, ErrorText);
}

bool TSetupTableStore::ReapplyTemplate(const std::string& Sensor, const std::string& Template,
                                       TStringList& List, int Mode, std::string&,
                                       std::string& ErrorText) {
  // Mode and List pass through unchanged, and what they mean is left to Tables.
  return Tables.ReapplyTemplate(Sensor, Template, List, Mode, ErrorText);
}

bool TSetupTableStore::SetDecodeTemplateName(const std::string& Station, const std::string& Sensor,
                                             const std::string& Template, std::string& ErrorText) {
  // The station, sensor and template names pass through as given, along with ErrorText only.
  return Tables.SetDecodeTemplateName(Station, Sensor, Template, ErrorText);
}

bool TSetupTableStore::RemoveDecodeTopic(const std::string& Topic, const std::string& Template,
                                         const std::string& Sensor, int32_t SeqNum,
                                         TStringList& List, std::string& ErrorText) {
  // SeqNum is an int32_t here and goes on unchanged with the topic, template and sensor.
  return Tables.RemoveDecodeTopic(Topic, Template, Sensor, SeqNum, List, ErrorText);
}

}  // namespace qv
