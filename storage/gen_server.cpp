#include "storage/gen_server.h"

#include <cstdlib>

#include "storage/data_types.h"
#include "storage/message_text.h"
#include "text/formatter.h"
#include "text/number_text.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

constexpr std::string_view kZeroTime = "00:00:00";

int32_t ScanSeconds(const std::string& text) {
  int32_t seconds = 0;
  ScanText(text, "%t", seconds);  // a partial time still gives its parts
  return seconds;
}

}  // namespace

// The keys of one sensor's parameters, built in one buffer per thread: the
// filter asks up to three of them for every reading, and the buffer keeps its
// room from one reading to the next.
class TGenServer::SensorKeys {
 public:
  SensorKeys(const std::string& station, const std::string& sensor) : key_(Buffer()) {
    key_.assign("Sensor:").append(station).append(":").append(sensor).append(",");
    base_ = key_.size();
  }
  // The key of parameter `name` ("Sensor:STN1:WL,Enable"); valid until the
  // next call.
  const std::string& For(std::string_view name) {
    key_.resize(base_);
    key_.append(name);
    return key_;
  }

 private:
  static std::string& Buffer() {
    thread_local std::string buffer;
    return buffer;
  }

  std::string& key_;
  size_t base_ = 0;
};

TGenServer::TGenServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
    : Setup(setup),
      Context_(context ? std::move(context) : std::make_shared<const TStorageContext>()) {}

TGenServer::~TGenServer() = default;

// ---- Connection ----

bool TGenServer::IsConnected() { return true; }
void TGenServer::SetFileExtension(const std::string&) {}
void TGenServer::SetPaused(bool paused) { Paused = paused; }
void TGenServer::Prepare() {}

bool TGenServer::Connect(const std::string&, std::string&) {
  CopySelections();
  return true;
}

bool TGenServer::ShouldStore(const std::string& DataType, const std::string& Station,
                             const std::string& Sensor, std::string& TimeTag) {
  setup_undecided_ = false;
  const bool store = PassesFilter(DataType, Station, Sensor, TimeTag);
  if (!store) filter_declined_ = true;
  return store;
}

// A sensor whose "Enable" the setup application never answered and cannot
// answer now is left undecided rather than read as disabled, so that its
// readings are reported instead of vanishing.
bool TGenServer::PassesFilter(const std::string& DataType, const std::string& Station,
                              const std::string& Sensor, std::string& TimeTag) {
  if (Station.empty() || Sensor.empty()) return false;
  if (!IsSelected(DataType, Station, Sensor)) return false;
  SensorKeys keys(Station, Sensor);
  std::string answer;
  bool enabled = false;
  ISetupLookup* lookup = Context_->Lookup.get();
  const TLookupAnswer found =
      lookup ? lookup->LookupSetupValue(keys.For("Enable"), answer) : TLookupAnswer::kAbsent;
  if (found == TLookupAnswer::kUnknown) setup_undecided_ = true;
  if (found != TLookupAnswer::kValue || !ScanText(answer, "%b", enabled) || !enabled) {
    return false;
  }
  ApplyRoundOff(keys, TimeTag);
  return PassesInterval(keys, TimeTag);
}

std::string TGenServer::SetupUndecidedText(const std::string& Station, const std::string& Sensor,
                                           const std::string& TimeTag) {
  return FormatText(
      "Error 661: QV Setup cannot be reached and the setup of \"%p.%p\" is not known: data "
      "for %p not stored",
      Station, Sensor, TimeTag);
}

int TGenServer::OpenDataFile(const std::string&, const std::string&, bool) { return 1; }
bool TGenServer::Reconnect(std::string&) { return true; }
bool TGenServer::Disconnect() { return true; }
bool TGenServer::RemoveFile(const std::string&, bool) { return true; }
bool TGenServer::ObjectExists(const std::string&) { return true; }
bool TGenServer::CheckConnection(std::string&) { return true; }

// ---- Reading storage ----

bool TGenServer::ReadDataValue(const std::string&, const std::string&, const std::string&,
                               const std::string&, bool, std::string&, std::string&,
                               std::string&) {
  return true;
}

bool TGenServer::StoreDataValue(const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, bool, std::string&,
                                std::string&) {
  return true;
}

bool TGenServer::StoreAlarmValue(const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, bool, std::string&,
                                 std::string&) {
  return true;
}

bool TGenServer::StoreGoesQuality(const std::string&, const std::string&, const std::string&,
                                  const std::string&, std::string&, std::string&) {
  return true;
}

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

bool TGenServer::UpdateLastUpdate(const std::string&, TimeValue, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreLastValue(const std::string&, const std::string&, const std::string&,
                                const std::string&, bool) {
  return true;
}

bool TGenServer::UpdateLastPoll(const std::string&, TimeValue, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreLogMessage(const std::string&, TimeValue, const std::string&,
                                 std::string&, std::string&) {
  return true;
}

// ---- Directory and file queries ----

bool TGenServer::GetStationList(bool, TStringList& List, std::string& ErrorText) {
  List.clear();
  ErrorText.clear();
  return true;
}

bool TGenServer::GetSensorList(const std::string&, bool, TStringList& List,
                               std::string& ErrorText) {
  List.clear();
  ErrorText.clear();
  return true;
}

bool TGenServer::ReadFileData(const std::string&, const std::string&, TTransferRequest&,
                              std::string&, std::string&) {
  return true;
}

bool TGenServer::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                               std::string&, std::string&) {
  return true;
}

bool TGenServer::TruncateDataFile(const std::string&, const std::string&) { return true; }
bool TGenServer::SetDataFileStart(const std::string&, const std::string&) { return true; }

void TGenServer::GetSensorListText(const std::string&, TStringList&, std::string& Text) {
  Text.clear();
}

bool TGenServer::GetStationSummary(const std::string&, bool, std::string&) { return true; }
bool TGenServer::RecreateDataFile(const std::string&, const std::string&) { return true; }

// ---- Auxiliary operations and reading texts ----

int TGenServer::GetRightDigits(const std::string& Station, const std::string& Sensor) {
  std::string answer;
  int digits = 0;
  if (!QuerySetup(SetupKey("Sensor", Station, Sensor, "RightDigits"), answer, true) ||
      !ParseNumberText(answer, digits)) {
    return 2;
  }
  return digits;
}

bool TGenServer::IsStationEnabled(const std::string& Station) {
  std::string answer;
  return QuerySetup(SetupKey("STATION", Station, "", "Enabled"), answer, true) &&
         SameText(answer, "YES");
}

bool TGenServer::IsSensorEnabled(const std::string& Station, const std::string& Sensor) {
  std::string answer;
  return QuerySetup(SetupKey("Sensor", Station, Sensor, "Enabled"), answer, true) &&
         SameText(answer, "YES");
}

void TGenServer::GetDataTableName(const std::string&, const std::string&, bool,
                                  std::string& TableName) {
  TableName.clear();
}

bool TGenServer::StoreItemValue(const std::string&, const std::string&, const std::string&,
                                bool, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreItemValueAt(const std::string&, const std::string&, const std::string&,
                                  bool, std::string&, std::string&) {
  return true;
}

bool TGenServer::StoreWildcardValue(const std::string&, const std::string&,
                                    const std::string&, bool, bool, std::string&,
                                    std::string&) {
  return true;
}

bool TGenServer::PurgeOldData(std::string&, std::string&) { return true; }

// ---- Station and sensor parameters ----

void TGenServer::GetRatingTable(const std::string&, const std::string&,
                                std::string& RatingTable) {
  RatingTable.clear();
}

float TGenServer::GetShift(const std::string&, const std::string&) { return 0; }
float TGenServer::GetOffset(const std::string&, const std::string&) { return 0; }
float TGenServer::GetElevation(const std::string&) { return 0; }
float TGenServer::GetStationCoefficient(const std::string&, int) { return 0; }
float TGenServer::GetSensorCoefficient(const std::string&, const std::string&, int) {
  return 0;
}
float TGenServer::GetStationGpNumber(const std::string&, int) { return 0; }
float TGenServer::GetSensorGpNumber(const std::string&, const std::string&, int) { return 0; }
bool TGenServer::SensorExists(const std::string&, const std::string&, std::string&) {
  return true;
}

// ---- Setup table maintenance ----

namespace {

bool ClearedTrue(std::string& ErrorText) {
  ErrorText.clear();
  return true;
}

bool ClearedTrue(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool ClearedTrue(TStringList& List, std::string& ErrorText) {
  List.clear();
  ErrorText.clear();
  return true;
}

}  // namespace

bool TGenServer::ReadStationSetup(const std::string&, TStationSetup&, std::string& ErrorText) {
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

bool TGenServer::ReadPollGroupSetup(const std::string&, TPollGroupSetup&,
                                    std::string& ErrorText) {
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

bool TGenServer::ReadSensorDecodeSetup(const std::string&, const std::string&,
                                       const std::string&, const std::string&,
                                       TSensorDecodeSetup&, std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::WriteSensorDecodeSetup(const TSensorDecodeSetup&, const std::string&,
                                        std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DeleteSensorDecodeSetup(const std::string&, const std::string&,
                                         const std::string&, int, std::string& InfoText,
                                         std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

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

bool TGenServer::MarkTemplate(const std::string&, std::string& InfoText,
                              std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::RemoveTemplate(const std::string&, const std::string&, std::string& InfoText,
                                std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::DetachTemplate(const std::string&, std::string& InfoText,
                                std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::UpdateTemplateStation(const std::string&, const TStationSetup&) { return true; }

bool TGenServer::UpdateTemplateSensor(const std::string&, const std::string&,
                                      const TSensorSetup&) {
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

bool TGenServer::SetDecodeTemplateName(const std::string&, const std::string&,
                                       const std::string&, std::string& ErrorText) {
  return ClearedTrue(ErrorText);
}

bool TGenServer::ClearSensorDecodes(const std::string&, const std::string&, const std::string&,
                                    std::string& InfoText, std::string& ErrorText) {
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::ReapplyTemplate(const std::string&, const std::string&, TStringList& List,
                                 int, std::string& InfoText, std::string& ErrorText) {
  List.clear();
  return ClearedTrue(InfoText, ErrorText);
}

bool TGenServer::RemoveDecodeTopic(const std::string&, const std::string&, const std::string&,
                                   int32_t, TStringList& List, std::string& ErrorText) {
  return ClearedTrue(List, ErrorText);
}

// ---- Helpers ----

void TGenServer::RoundTimeTag(int32_t Seconds, std::string& TimeTag) {
  TimeValue time = 0;
  const int64_t step = std::llabs(static_cast<int64_t>(Seconds));
  if (step == 0 || !ScanText(TimeTag, "%j", time)) return;
  int64_t rounded = static_cast<int64_t>(time) + step / 2;
  rounded -= rounded % step;
  if (rounded > INT32_MAX || rounded < INT32_MIN) return;
  TimeTag = FormatText("%j", static_cast<TimeValue>(rounded));
}

void TGenServer::CopySelections() {
  RealtimeSelection = Setup.RealtimeSensors;
  TimedSelection = Setup.TimedSensors;
}

bool TGenServer::QuerySetup(const std::string& key, std::string& value, bool main_connection) {
  ISetupLookup* lookup = Context_->Lookup.get();
  if (lookup == nullptr) return false;
  return main_connection ? lookup->GetMainSetupValue(key, value)
                         : lookup->GetSetupValue(key, value);
}

bool TGenServer::IsSelected(const std::string& DataType, const std::string& Station,
                            const std::string& Sensor) const {
  const TStorageGroup group = StorageGroupOf(DataType);
  if (group == TStorageGroup::kRealtime && FindListItem("*", RealtimeSelection) > 0) return true;
  if (group == TStorageGroup::kTimed && FindListItem("*", TimedSelection) > 0) return true;
  const std::string name = Station + "." + Sensor;
  return FindListItem(name, RealtimeSelection) > 0 || FindListItem(name, TimedSelection) > 0;
}

void TGenServer::ApplyRoundOff(SensorKeys& keys, std::string& TimeTag) {
  std::string answer;
  if (!QuerySetup(keys.For("RoundOffTime"), answer)) return;
  if (answer == kZeroTime) return;
  RoundTimeTag(ScanSeconds(answer), TimeTag);
}

// An interval that reads as zero seconds without being written "00:00:00"
// (for example "0:00:00") also means "no interval": every reading passes.
bool TGenServer::PassesInterval(SensorKeys& keys, const std::string& TimeTag) {
  std::string answer;
  if (!QuerySetup(keys.For("RuraDodudInterval"), answer)) return true;
  if (answer == kZeroTime) return true;
  const int32_t interval = ScanSeconds(answer);
  if (interval == 0) return true;
  TimeValue time = 0;
  ScanText(TimeTag, "%j", time);
  return time % interval == 0;
}

bool TGenServer::StoreItemReading(const std::string& Item, const std::string& DataType,
                                  const std::string& Value, bool IsText, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  std::string station;
  std::string sensor;
  ScanText(Item, "%s.%p", station, sensor);
  const std::string time_tag = FormatText("%j", CurrentTimeValue());
  const bool stored =
      StoreDataValue(station, sensor, DataType, time_tag, Value, IsText, InfoText, ErrorText);
  if (!stored && !ErrorText.empty()) ErrorText += "\r\n";
  return stored;
}

bool TGenServer::StoreReadingAt(const std::string& Station, const std::string& DataType,
                                const std::string& ReadingText, bool IsText,
                                std::string& InfoText, std::string& ErrorText) {
  return StoreReadingText(Station, DataType, ReadingText, false, IsText, InfoText, ErrorText);
}

bool TGenServer::StoreWildcardReading(const std::string& Station, const std::string& DataType,
                                      const std::string& ReadingText, bool IsText,
                                      std::string& InfoText, std::string& ErrorText) {
  return StoreReadingText(Station, DataType, ReadingText, true, IsText, InfoText, ErrorText);
}

// The walk over "time,sensor,value,..." (or "time,any.sensor,value,...").
// It stops where a scan no longer moves on (a line break ends every field),
// so a text with a trailing line break cannot loop for ever.
bool TGenServer::StoreReadingText(const std::string& Station, const std::string& DataType,
                                  const std::string& ReadingText, bool Wildcard, bool IsText,
                                  std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  int position = 1;
  TimeValue time = 0;
  if (!ScanAt(ReadingText, position, "%J", time)) {
    ErrorText = FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"",
                           Station, ReadingText);
    return false;
  }
  const std::string time_tag = FormatText("%j", time);
  const int end = static_cast<int>(ReadingText.size());
  bool result = Wildcard;
  std::string infos;
  std::string errors;
  while (position <= end) {
    const int start = position;
    std::string skipped, sensor, value, info, error;
    if (Wildcard) {
      ScanAt(ReadingText, position, "%s.%P%P", skipped, sensor, value);
    } else {
      ScanAt(ReadingText, position, "%P%P", sensor, value);
    }
    if (position <= start) break;
    result = StoreDataValue(Station, sensor, DataType, time_tag, value, IsText, info, error);
    if (result) {
      AddLine(infos, info);
    } else {
      if (!error.empty()) error += "\r\n";
      AddLine(errors, error);
    }
  }
  InfoText = infos;
  ErrorText = errors;
  return result;
}

}  // namespace qv
