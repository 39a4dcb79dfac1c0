// TDbServer: the setup, log and template operations, answered by the
// setup-table part.
#include "storage/db/db_server.h"

namespace qv {

bool TDbServer::StoreLogMessage(const std::string& Source, TimeValue Time,
                                const std::string& Message, std::string& InfoText,
                                std::string& ErrorText) {
  // A paused server and a message with no source both answer true without reaching Tables, so
  // callers see success and nothing is stored.
  if (Paused || Source.empty()) return true;
  return Tables.StoreLogMessage(Source, Time, Message, InfoText, ErrorText);
}

// The list comes straight from Tables, and Tables' boolean is the whole answer; the error-text
// argument is not written here, so a failure carries no message.
bool TDbServer::GetStationList(bool EnabledOnly, TStringList& List, std::string&) {
  return Tables.GetStationList(EnabledOnly, List);
}

bool TDbServer::GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                              std::string&) {
  return Tables.GetSensorList(Station, EnabledOnly, List);
}

// Builds the digits callback handed to the table code. Each call computes GetRightDigits for the
// station and sensor asked and also stores it in LastDigits, so after a listing LastDigits holds
// the digits of the last sensor looked up. The lambda captures this, so it must not be kept past
// the server's life.
TSetupTables::TRightDigits TDbServer::RightDigits() {
  return [this](const std::string& Station, const std::string& Sensor) {
    // The assignment's value is what the lambda returns, so recording and answering happen in one
    // step.
    return LastDigits = GetRightDigits(Station, Sensor);
  };
}

void TDbServer::GetSensorListText(const std::string& Station, TStringList& List,
                                  std::string& Text) {
  // Tables gets the callback rather than the server, so it can ask for digits per sensor while it
  // fills List and Text.
  Tables.GetSensorListText(Station, RightDigits(), List, Text);
}

// The answer is always true; any outcome inside Tables shows only in what it writes into Line.
bool TDbServer::GetStationSummary(const std::string& Station, bool Short, std::string& Line) {
  Tables.GetStationSummary(Station, Short, RightDigits(), Line);
  return true;
}

void TDbServer::GetRatingTable(const std::string& Station, const std::string& Sensor,
                               std::string& RatingTable) {
  Tables.GetRatingTable(Station, Sensor, RatingTable);
}

// Shift, offset, elevation and the coefficient and number look-ups below are plain forwards. The
// float Tables returns is the answer, with no lock or pause check taken at this layer.
float TDbServer::GetShift(const std::string& Station, const std::string& Sensor) {
  return Tables.GetShift(Station, Sensor);
}

float TDbServer::GetOffset(const std::string& Station, const std::string& Sensor) {
  return Tables.GetOffset(Station, Sensor);
}

float TDbServer::GetElevation(const std::string& Station) { return Tables.GetElevation(Station); }

// Index reaches Tables unchanged; no range check is made here.
float TDbServer::GetStationCoefficient(const std::string& Station, int Index) {
  return Tables.GetStationCoefficient(Station, Index);
}

float TDbServer::GetSensorCoefficient(const std::string& Station, const std::string& Sensor,
                                      int Index) {
  return Tables.GetSensorCoefficient(Station, Sensor, Index);
}

float TDbServer::GetStationGpNumber(const std::string& Station, int Index) {
  return Tables.GetStationGpNumber(Station, Index);
}

float TDbServer::GetSensorGpNumber(const std::string& Station, const std::string& Sensor,
                                   int Index) {
  return Tables.GetSensorGpNumber(Station, Sensor, Index);
}

// Station, sensor and poll-group setups follow one pattern: Read fills Setup and ErrorText, while
// Write and Delete also fill InfoText, all from Tables. Unlike the value writes of this class,
// none of them takes Lock or looks at Paused here.
bool TDbServer::ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                 std::string& ErrorText) {
  return Tables.ReadStationSetup(Station, Setup, ErrorText);
}

bool TDbServer::WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                  std::string& ErrorText) {
  return Tables.WriteStationSetup(Setup, InfoText, ErrorText);
}

bool TDbServer::DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                   std::string& ErrorText) {
  return Tables.DeleteStationSetup(Station, InfoText, ErrorText);
}

bool TDbServer::ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                                TSensorSetup& Setup, std::string& ErrorText) {
  return Tables.ReadSensorSetup(Station, Sensor, Setup, ErrorText);
}

bool TDbServer::WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                                 std::string& ErrorText) {
  return Tables.WriteSensorSetup(Setup, InfoText, ErrorText);
}

bool TDbServer::DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                                  std::string& InfoText, std::string& ErrorText) {
  return Tables.DeleteSensorSetup(Station, Sensor, InfoText, ErrorText);
}

bool TDbServer::GetPollGroupList(bool EnabledOnly, TStringList& List, std::string&) {
  return Tables.GetPollGroupList(EnabledOnly, List);
}

bool TDbServer::ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup,
                                   std::string& ErrorText) {
  return Tables.ReadPollGroupSetup(Group, Setup, ErrorText);
}

bool TDbServer::WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                    std::string& ErrorText) {
  return Tables.WritePollGroupSetup(Setup, InfoText, ErrorText);
}

bool TDbServer::DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                                     std::string& ErrorText) {
  return Tables.DeletePollGroupSetup(Group, InfoText, ErrorText);
}

// SeqNum arrives here as text but as an int in DeleteSensorDecodeSetup; each is passed on in the
// form received.
bool TDbServer::ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                      const std::string& Sensor, const std::string& SeqNum,
                                      TSensorDecodeSetup& Setup, std::string& ErrorText) {
  return Tables.ReadSensorDecodeSetup(Topic, Station, Sensor, SeqNum, Setup, ErrorText);
}

// Sensor travels beside Setup rather than inside it and reaches Tables as given.
bool TDbServer::WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup, const std::string& Sensor,
                                       std::string& InfoText, std::string& ErrorText) {
  return Tables.WriteSensorDecodeSetup(Setup, Sensor, InfoText, ErrorText);
}

bool TDbServer::DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                        const std::string& Sensor, int SeqNum,
                                        std::string& InfoText, std::string& ErrorText) {
  return Tables.DeleteSensorDecodeSetup(Topic, Station, Sensor, SeqNum, InfoText, ErrorText);
}

int TDbServer::GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                                  const std::string& Sensor) {
  return Tables.GetMaxDecodeSeqNum(Topic, Station, Sensor);
}

bool TDbServer::GetDecodeTopics(const std::string& Station, const std::string& Sensor,
                                TStringList& List, std::string& ErrorText) {
  return Tables.GetDecodeTopics(Station, Sensor, List, ErrorText);
}

bool TDbServer::GetLogInfoList(const std::string& Station, TStringList& List,
                               std::string& ErrorText) {
  return Tables.GetLogInfoList(Station, List, ErrorText);
}

// Only Sensors is filled; the error-text argument is left as the caller passed it, and success is
// Tables' boolean.
bool TDbServer::ReadLogInfo(const std::string& Station, const std::string& RecordId,
                            std::string& Sensors, std::string&) {
  return Tables.ReadLogInfo(Station, RecordId, Sensors);
}

// Both text arguments are left untouched; Tables gets only the station, record id and sensor list.
bool TDbServer::WriteLogInfo(const std::string& Station, const std::string& RecordId,
                             const std::string& Sensors, std::string&, std::string&) {
  return Tables.WriteLogInfo(Station, RecordId, Sensors);
}

bool TDbServer::DeleteLogInfo(const std::string& Station, const std::string& RecordId, std::string&,
                              std::string&) {
  return Tables.DeleteLogInfo(Station, RecordId);
}

bool TDbServer::GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                                 const std::string& Sensor, TStringList& List,
                                 std::string& ErrorText) {
  return Tables.GetDecodeSeqNums(Topic, Station, Sensor, List, ErrorText);
}

// InfoText is left untouched; only ErrorText reaches Tables.
bool TDbServer::ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                                   const std::string& Sensor, std::string&,
                                   std::string& ErrorText) {
  return Tables.ClearSensorDecodes(Topic, Station, Sensor, ErrorText);
}

// ---- Templates ----

bool TDbServer::GetFlaggedStations(int Flag, TStringList& List, std::string&) {
  // Tables picks the stations carrying Flag; no error text is produced here.
  return Tables.GetFlaggedStations(Flag, List);
}

bool TDbServer::SetTemplateFlag(const std::string& Station, int Flag, std::string&, std::string&) {
  return Tables.SetTemplateFlag(Station, Flag);
}

bool TDbServer::MarkTemplate(const std::string& Station, std::string& InfoText,
                             std::string& ErrorText) {
  // Marking a template is setting flag 1 through SetTemplateFlag, so it writes neither text
  // either.
  return SetTemplateFlag(Station, 1, InfoText, ErrorText);
}

bool TDbServer::RemoveTemplate(const std::string& Station, const std::string& Template,
                               std::string&, std::string&) {
  return Tables.RemoveTemplate(Station, Template);
}

bool TDbServer::DetachTemplate(const std::string& Template, std::string&, std::string&) {
  return Tables.DetachTemplate(Template);
}

// The leading name argument is not passed on; Tables sees only Setup, so the station it updates is
// the one Setup names.
bool TDbServer::UpdateTemplateStation(const std::string&, const TStationSetup& Setup) {
  return Tables.UpdateTemplateStation(Setup);
}

bool TDbServer::UpdateTemplateSensor(const std::string&, const std::string&,
                                     const TSensorSetup& Setup) {
  // Both names are dropped, and Setup alone identifies the sensor.
  return Tables.UpdateTemplateSensor(Setup);
}

bool TDbServer::ApplyTemplate(const std::string& Station, const std::string& Sensor,
                              const std::string& Template, std::string&, std::string& ErrorText) {
  // Only ErrorText is forwarded; InfoText stays as passed.
  return Tables.ApplyTemplate(Station, Sensor, Template, ErrorText);
}

bool TDbServer::ReapplyTemplate(const std::string& Sensor, const std::string& Template,
                                TStringList& List, int Mode, std::string&, std::string& ErrorText) {
  // List is passed by reference together with Mode, so whatever Tables puts in it reaches the
  // caller; InfoText is not forwarded.
  return Tables.ReapplyTemplate(Sensor, Template, List, Mode, ErrorText);
}

}  // namespace qv
