// TGenServer: the defaults of the option interface and the setup queries
// every option shares.
#include "storage/gen_server.h"

#include "storage/message_text.h"
#include "text/number_text.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// The default of the queries and maintenance: their outputs emptied, true.
bool ClearedTrue(std::string& Text) {
  // Serves the defaults with one output text (the Read*Setup ones, ReadLogInfo,
  // SetDecodeTemplateName, GetStationSummary); the record or value they were given stays as the
  // caller passed it.
  Text.clear();
  return true;
}

// Serves the defaults that take InfoText then ErrorText last; both are emptied, so text left in
// reused strings by an earlier operation does not read as this call's message.
bool ClearedTrue(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// Serves the list queries; the list is emptied before the true answer, so a caller that reuses one
// list does not see the previous call's entries.
bool ClearedTrue(TStringList& List, std::string& ErrorText) {
  List.clear();
  ErrorText.clear();
  return true;
}

}  // namespace

// A null context is replaced by a default one, so context_ is never null and Context(),
// ContextPtr(), Env() and QuerySetup use it without a check.
TGenServer::TGenServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
    : Setup(setup),
      context_(context ? std::move(context) : std::make_shared<const TStorageContext>()) {}

// Nothing beyond the members' own destructors: the copied setup, the cipher, the mutex and this
// option's share of the context.
TGenServer::~TGenServer() = default;

// ---- Connection ----

bool TGenServer::IsConnected() { return true; }
// The extension is dropped; only stores that write files keep it.
void TGenServer::SetFileExtension(const std::string&) {}
// Paused is atomic, so another thread may set it while an operation runs; none of the defaults in
// this file reads it.
void TGenServer::SetPaused(bool paused) { Paused = paused; }
void TGenServer::Prepare() {}

// ErrorText is left as it was. A derived Connect that replaces this one has to call CopySelections
// itself, or RealtimeSelection and TimedSelection keep what an earlier Connect copied, or stay
// empty before the first.
bool TGenServer::Connect(const std::string&, std::string&) {
  CopySelections();
  return true;
}

// 1 is the "opened" code of 1 to 3, so a store without data files reports every open as done.
int TGenServer::OpenDataFile(const std::string&, const std::string&, bool) { return 1; }
// None of these connection defaults writes ErrorText; the caller's text survives the call.
bool TGenServer::Reconnect(std::string&) { return true; }
bool TGenServer::Disconnect() { return true; }
bool TGenServer::RemoveFile(const std::string&, bool) { return true; }
bool TGenServer::ObjectExists(const std::string&) { return true; }
bool TGenServer::CheckConnection(std::string&) { return true; }

// With no files listed, the option list's check before connecting has nothing of this option to
// compare with other options' files.
std::vector<TWrittenFiles> TGenServer::WrittenFiles() const { return {}; }

// ---- Reading storage ----

bool TGenServer::ReadDataValue(const std::string&, const std::string&, const std::string&,
                               const std::string&, bool, std::string&, std::string& InfoText,
                               std::string& ErrorText) {
  // Value is not written, so a caller that only tests the true answer reads back the Value it
  // passed in.
  return ClearedTrue(InfoText, ErrorText);
}

// GateReading is not asked here, so even a paused option answers true through this default.
bool TGenServer::StoreDataValue(const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, bool, std::string&,
                                std::string&) {
  return true;
}

// TXMLServer does not replace this, so its alarm values are answered true and never written.
bool TGenServer::StoreAlarmValue(const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, bool, std::string&,
                                 std::string&) {
  return true;
}

bool TGenServer::StoreGoesQuality(const std::string&, const std::string&, const std::string&,
                                  const std::string&, std::string&, std::string&) {
  return true;
}

// TXMLServer replaces the GOES quality operation but not this one, so its RTU quality texts get
// this answer.
bool TGenServer::StoreRtuQuality(const std::string&, const std::string&, const std::string&,
                                 const std::string&, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreGoesBattery(const std::string&, const std::string&, const std::string&,
                                  const std::string&, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreRtuBattery(const std::string&, const std::string&, const std::string&,
                                 const std::string&, std::string&, std::string&) {
  return true;
}

// Texts are kept here; TXMLServer's replacement clears both.
bool TGenServer::UpdateLastUpdate(const std::string&, TimeValue, std::string&, std::string&) {
  return true;
}

// Takes no texts at all, so it has no way to report.
bool TGenServer::StoreLastValue(const std::string&, const std::string&, const std::string&,
                                const std::string&, bool) {
  return true;
}

bool TGenServer::UpdateLastPoll(const std::string&, TimeValue, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreLogMessage(const std::string&, TimeValue, const std::string&, std::string&,
                                 std::string&) {
  return true;
}

// ---- Directory and file queries ----

bool TGenServer::GetStationList(bool, TStringList& List, std::string& ErrorText) {
  // An empty list with true reads as "no stations", so a caller cannot tell a store without
  // stations from one that keeps none.
  return ClearedTrue(List, ErrorText);
}

bool TGenServer::GetSensorList(const std::string&, bool, TStringList& List,
                               std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

// Transfer is not touched; only the two texts are emptied.
bool TGenServer::ReadFileData(const std::string&, const std::string&, TTransferRequest&,
                              std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

// Unlike ReadFileData, both texts are left as they were.
bool TGenServer::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                               std::string&, std::string&) {
  return true;
}

bool TGenServer::TruncateDataFile(const std::string&, const std::string&) { return true; }
bool TGenServer::SetDataFileStart(const std::string&, const std::string&) { return true; }

// Only Text is emptied; List stays as given, unlike the list defaults that go through ClearedTrue.
void TGenServer::GetSensorListText(const std::string&, TStringList&, std::string& Text) {
  Text.clear();
}

bool TGenServer::GetStationSummary(const std::string&, bool, std::string& Line) {
  return ClearedTrue(Line);
}
bool TGenServer::RecreateDataFile(const std::string&, const std::string&) { return true; }

// ---- Auxiliary operations and reading texts ----

int TGenServer::GetRightDigits(const std::string& Station, const std::string& Sensor) {
  // The key is "Sensor", station, sensor, "RightDigits", asked over the main connection. A parsed
  // value is returned without any range check.
  std::string answer;
  int digits = 0;
  if (!QuerySetup(SetupKey("Sensor", Station, Sensor, "RightDigits"), answer, true) ||
      !ParseNumberText(answer, digits)) {
    // Reached when the look-up is missing, the query fails, or the answer does not parse: for
    // example an answer "x" gives 2.
    return 2;
  }
  return digits;
}

// The station key is spelt "STATION" with an empty sensor part. && stops at a failed query, so an
// unanswered setup reads as disabled without comparing answer.
bool TGenServer::IsStationEnabled(const std::string& Station) {
  std::string answer;
  return QuerySetup(SetupKey("STATION", Station, "", "Enabled"), answer, true) &&
         SameText(answer, "YES");
}

// A failed query and any answer other than "YES" both give false; the kUndecided case
// FilterReading keeps apart is not kept apart here.
bool TGenServer::IsSensorEnabled(const std::string& Station, const std::string& Sensor) {
  std::string answer;
  return QuerySetup(SetupKey("Sensor", Station, Sensor, "Enabled"), answer, true) &&
         SameText(answer, "YES");
}

void TGenServer::GetDataTableName(const std::string&, const std::string&, bool,
                                  std::string& TableName) {
  TableName.clear();
}

// Item is not split; TReadingTextStore replaces this default with its own.
bool TGenServer::StoreItemValue(const std::string&, const std::string&, const std::string&, bool,
                                std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreItemValueAt(const std::string&, const std::string&, const std::string&, bool,
                                  std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreWildcardValue(const std::string&, const std::string&, const std::string&,
                                    bool, bool, std::string&, std::string&) {
  return true;
}

// Both texts are left as they were; nothing is deleted.
bool TGenServer::PurgeOldData(std::string&, std::string&) { return true; }

// ---- Station and sensor parameters ----

void TGenServer::GetRatingTable(const std::string&, const std::string&, std::string& RatingTable) {
  RatingTable.clear();
}

// Every numeric parameter default answers 0 for any station, sensor or Index; Index is not checked
// against its range.
float TGenServer::GetShift(const std::string&, const std::string&) { return 0; }
float TGenServer::GetOffset(const std::string&, const std::string&) { return 0; }
float TGenServer::GetElevation(const std::string&) { return 0; }
float TGenServer::GetStationCoefficient(const std::string&, int) { return 0; }
float TGenServer::GetSensorCoefficient(const std::string&, const std::string&, int) { return 0; }
float TGenServer::GetStationGpNumber(const std::string&, int) { return 0; }
float TGenServer::GetSensorGpNumber(const std::string&, const std::string&, int) { return 0; }
// True leaves ErrorText as the caller passed it.
bool TGenServer::SensorExists(const std::string&, const std::string&, std::string&) { return true; }

// ---- Setup table maintenance ----

bool TGenServer::ReadStationSetup(const std::string&, TStationSetup&, std::string& ErrorText) {
  // The record is left as the caller passed it; only ErrorText is emptied.
  return ClearedTrue(ErrorText);
}

bool TGenServer::WriteStationSetup(const TStationSetup&, std::string& InfoText,
                                   std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DeleteStationSetup(const std::string&, std::string& InfoText,
                                    std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::ReadSensorSetup(const std::string&, const std::string&, TSensorSetup&,
                                 std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::WriteSensorSetup(const TSensorSetup&, std::string& InfoText,
                                  std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DeleteSensorSetup(const std::string&, const std::string&, std::string& InfoText,
                                   std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::GetPollGroupList(bool, TStringList& List, std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

bool TGenServer::ReadPollGroupSetup(const std::string&, TPollGroupSetup&, std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::WritePollGroupSetup(const TPollGroupSetup&, std::string& InfoText,
                                     std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DeletePollGroupSetup(const std::string&, std::string& InfoText,
                                      std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::ReadSensorDecodeSetup(const std::string&, const std::string&, const std::string&,
                                       const std::string&, TSensorDecodeSetup&,
                                       std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::WriteSensorDecodeSetup(const TSensorDecodeSetup&, const std::string&,
                                        std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DeleteSensorDecodeSetup(const std::string&, const std::string&, const std::string&,
                                         int, std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

// 0 with no texts; no decoding step exists in a store that keeps this default.
int TGenServer::GetMaxDecodeSeqNum(const std::string&, const std::string&, const std::string&) {
  return 0;
}

bool TGenServer::GetDecodeTopics(const std::string&, const std::string&, TStringList& List,
                                 std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

bool TGenServer::GetLogInfoList(const std::string&, TStringList& List, std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

bool TGenServer::ReadLogInfo(const std::string&, const std::string&, std::string&,
                             std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::WriteLogInfo(const std::string&, const std::string&, const std::string&,
                              std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DeleteLogInfo(const std::string&, const std::string&, std::string& InfoText,
                               std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::GetFlaggedStations(int, TStringList& List, std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

bool TGenServer::SetTemplateFlag(const std::string&, int, std::string& InfoText,
                                 std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::MarkTemplate(const std::string&, std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::RemoveTemplate(const std::string&, const std::string&, std::string& InfoText,
                                std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DetachTemplate(const std::string&, std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

// These two template defaults take no texts, so they answer true with nothing to empty.
bool TGenServer::UpdateTemplateStation(const std::string&, const TStationSetup&) { return true; }

bool TGenServer::UpdateTemplateSensor(const std::string&, const std::string&, const TSensorSetup&) {
  return true;
}

bool TGenServer::ApplyTemplate(const std::string&, const std::string&, const std::string&,
                               std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::GetDecodeSeqNums(const std::string&, const std::string&, const std::string&,
                                  TStringList& List, std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

bool TGenServer::SetDecodeTemplateName(const std::string&, const std::string&, const std::string&,
                                       std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::ClearSensorDecodes(const std::string&, const std::string&, const std::string&,
                                    std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::ReapplyTemplate(const std::string&, const std::string&, TStringList& List, int,
                                 std::string& InfoText, std::string& ErrorText) {
  // No overload of ClearedTrue takes a list and two texts, so the list is emptied here first.
  List.clear();
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::RemoveDecodeTopic(const std::string&, const std::string&, const std::string&,
                                   int32_t, TStringList& List, std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

// ---- Helpers ----

void TGenServer::CopySelections() {
  // Both copies are taken by value at each Connect, so between connects they hold what Setup held
  // at the last one.
  RealtimeSelection = Setup.RealtimeSensors;
  TimedSelection = Setup.TimedSensors;
}

bool TGenServer::QuerySetup(const std::string& key, std::string& value, bool main_connection) {
  // context_ is never null, so only the look-up needs a check; without one, value is left as it
  // was and the answer is false.
  ISetupLookup* lookup = context_->Lookup.get();
  if (lookup == nullptr) return false;
  return main_connection ? lookup->GetMainSetupValue(key, value)
                         : lookup->GetSetupValue(key, value);
}

}  // namespace qv
