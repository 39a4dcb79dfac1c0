// TGenServer: the storage filter (operation 6) and the rounding of time tags.
#include <cstdlib>

#include "storage/data_types.h"
#include "storage/gen_server.h"
#include "text/formatter.h"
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

bool TGenServer::ShouldStore(const std::string& DataType, const std::string& Station,
                             const std::string& Sensor, std::string& TimeTag) {
  return FilterReading(DataType, Station, Sensor, TimeTag) == TFilterVerdict::kStore;
}

TFilterVerdict TGenServer::FilterReading(const std::string& DataType, const std::string& Station,
                                         const std::string& Sensor, std::string& TimeTag) {
  last_verdict_ = Judge(DataType, Station, Sensor, TimeTag);
  return last_verdict_;
}

// A sensor whose "Enable" the setup application never answered and cannot
// answer now is left undecided rather than read as disabled, so that its
// readings are reported instead of vanishing.
TFilterVerdict TGenServer::Judge(const std::string& DataType, const std::string& Station,
                                 const std::string& Sensor, std::string& TimeTag) {
  if (Station.empty() || Sensor.empty()) return TFilterVerdict::kDeclined;
  if (!IsSelected(DataType, Station, Sensor)) return TFilterVerdict::kDeclined;
  SensorKeys keys(Station, Sensor);
  std::string answer;
  bool enabled = false;
  ISetupLookup* lookup = context_->Lookup.get();
  const TLookupAnswer found =
      lookup ? lookup->LookupSetupValue(keys.For("Enable"), answer) : TLookupAnswer::kAbsent;
  if (found == TLookupAnswer::kUnknown) return TFilterVerdict::kUndecided;
  if (found != TLookupAnswer::kValue || !ScanText(answer, "%b", enabled) || !enabled) {
    return TFilterVerdict::kDeclined;
  }
  ApplyRoundOff(keys, TimeTag);
  return PassesInterval(keys, TimeTag) ? TFilterVerdict::kStore : TFilterVerdict::kDeclined;
}

TReadingOutcome TGenServer::StoreReading(const std::string& Station, const std::string& Sensor,
                                         const std::string& DataType, const std::string& TimeTag,
                                         const std::string& Value, bool IsText,
                                         std::string& InfoText, std::string& ErrorText) {
  last_verdict_ = TFilterVerdict::kStore;
  const bool stored =
      StoreDataValue(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  return {stored, last_verdict_};
}

std::optional<bool> TGenServer::GateReading(const TGateRule& rule, const std::string& Station,
                                            const std::string& Sensor, const std::string& DataType,
                                            std::string& TimeTag, const std::string& Value,
                                            bool IsText, std::string& InfoText,
                                            std::string& ErrorText) {
  if (Paused) return rule.PausedAnswer;
  if (rule.Cleared == TTextsCleared::kBoth) InfoText.clear();
  if (rule.Cleared != TTextsCleared::kNone) ErrorText.clear();
  if (rule.EmptyFields == TEmptyFieldRule::kValue && Value.empty()) return rule.EmptyFieldAnswer;
  if (rule.EmptyFields == TEmptyFieldRule::kNote &&
      (Value.empty() || Sensor.empty() || Station.empty())) {
    ErrorText.append("\r\n").append(Value.empty()    ? "Null value."
                                    : Sensor.empty() ? "Null sensor."
                                                     : "Null station.");
    return rule.EmptyFieldAnswer;
  }
  // The filter rounds the tag only of a reading it stores: an undecided
  // one still carries the tag it was asked with.
  switch (FilterReading(DataType, Station, Sensor, TimeTag)) {
    case TFilterVerdict::kStore:
    case TFilterVerdict::kUnheld:
      return std::nullopt;
    case TFilterVerdict::kDeclined:
      if (rule.DeclinedNote != nullptr) {
        ErrorText.append("\r\n").append(rule.DeclinedNote).append(DataType).append("|");
        ErrorText.append(Station).append(".").append(Sensor).append(".");
      }
      return rule.DeclinedAnswer;
    case TFilterVerdict::kUndecided:
      break;
  }
  if (rule.Undecided == TUndecidedRule::kStoreOn) return std::nullopt;
  ErrorText = FormatText(
      "Error 661: QV Setup cannot be reached and the setup of \"%p.%p\" is not known: data "
      "for %p not stored",
      Station, Sensor, TimeTag);
  if (rule.Undecided == TUndecidedRule::kKeep) {
    KeepUndecided(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText);
  }
  return false;
}

void TGenServer::KeepUndecided(const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, bool, std::string&,
                               std::string&) {}

void TGenServer::RoundTimeTag(int32_t Seconds, std::string& TimeTag) {
  TimeValue time = 0;
  const int64_t step = std::llabs(static_cast<int64_t>(Seconds));
  if (step == 0 || !ScanText(TimeTag, "%j", time)) return;
  int64_t rounded = static_cast<int64_t>(time) + step / 2;
  rounded -= rounded % step;
  if (rounded > INT32_MAX || rounded < INT32_MIN) return;
  TimeTag = FormatText("%j", static_cast<TimeValue>(rounded));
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

}  // namespace qv
