#include "setup/setup_params.h"

#include "text/scanner.h"

namespace qv {
namespace {

constexpr std::string_view kAbsent = "ERROR";

}  // namespace

std::string BuildSetupKey(std::string_view section, std::string_view station,
                          std::string_view sensor, std::string_view name) {
  std::string key(section);
  if (!station.empty()) key.append(":").append(station);
  if (!sensor.empty()) key.append(":").append(sensor);
  if (!name.empty()) {
    if (!key.empty()) key += ',';
    key.append(name);
  }
  return key;
}

TSetupParams::TSetupParams() : main_thread_(std::this_thread::get_id()) {}

void TSetupParams::SetMainApplication(ISetupApplication* application) {
  main_application_ = application;
}

void TSetupParams::SetRunningApplication(ISetupApplication* application) {
  running_application_.store(application);
}

TCallStatus TSetupParams::AskRecord(TSetupMethod method, std::string_view name,
                                    SetupRecordAnswer& answer) {
  std::string error;
  if (OnMainThread()) {
    if (main_application_ == nullptr) return TCallStatus::kFailed;
    TCallStatus status = main_application_->GetRecord(method, name, answer, error);
    return status == TCallStatus::kOk ? status : TCallStatus::kFailed;
  }
  ISetupApplication* running = running_application_.load();
  if (running == nullptr) return TCallStatus::kNotRunning;
  return running->GetRecord(method, name, answer, error);
}

TCallStatus TSetupParams::AskValue(std::string_view key, std::string& answer) {
  std::string error;
  if (OnMainThread()) {
    if (main_application_ == nullptr) return TCallStatus::kFailed;
    TCallStatus status = main_application_->GetValue(key, answer, error);
    return status == TCallStatus::kOk ? status : TCallStatus::kFailed;
  }
  ISetupApplication* running = running_application_.load();
  if (running == nullptr) return TCallStatus::kNotRunning;
  return running->GetValue(key, answer, error);
}

bool TSetupParams::GetRecordArray(TSetupMethod method, std::string_view name, SetupArray& array) {
  SetupRecordAnswer answer;
  if (AskRecord(method, name, answer) != TCallStatus::kOk || !answer) return false;
  array = std::move(*answer);
  return true;
}

template <class R>
bool TSetupParams::FetchRecord(TSetupMethod method, std::string_view name, R& record) {
  SetupArray array;
  if (!GetRecordArray(method, name, array)) {
    record = R();
    return false;
  }
  return RecordFromArray(array, record);
}

bool TSetupParams::GetGeneralSetup(TGeneralSetup& record) {
  return FetchRecord(TSetupMethod::kGeneralSetup, {}, record);
}
bool TSetupParams::GetVUZUvororSetup(TVUZUvororSetup& record) {
  return FetchRecord(TSetupMethod::kVUZUvororSetup, {}, record);
}
bool TSetupParams::GetDataServerSetup(TDataServerSetup& record) {
  return FetchRecord(TSetupMethod::kDataServerSetup, {}, record);
}
bool TSetupParams::GetDecoderSetup(TDecoderSetup& record) {
  return FetchRecord(TSetupMethod::kDecoderSetup, {}, record);
}
bool TSetupParams::GetMuxSetup(std::string_view name, TMuxSetup& record) {
  return FetchRecord(TSetupMethod::kMuxSetup, name, record);
}
bool TSetupParams::GetZLinkSetup(TZLinkSetup& record) {
  return FetchRecord(TSetupMethod::kZLinkSetup, {}, record);
}

// A worker-thread call with no setup application running reads as an empty
// text; an "ERROR" answer or a failed call gives false.
bool TSetupParams::ValueFromAnswer(TCallStatus status, const std::string& answer,
                                   std::string& value) const {
  if (status == TCallStatus::kNotRunning) {
    value.clear();
    return true;
  }
  if (status != TCallStatus::kOk || answer == kAbsent) return false;
  value = answer;
  return true;
}

bool TSetupParams::GetSetupValue(std::string_view key, std::string& value) {
  std::string answer;
  TCallStatus status = AskValue(key, answer);
  return ValueFromAnswer(status, answer, value);
}

// Only answers of the setup application are cached; a missing application or
// a failed call is asked again next time.
bool TSetupParams::GetCachedSetupValue(std::string_view key, std::string& value) {
  std::string answer;
  TCallStatus status = TCallStatus::kOk;
  if (!cache_.Find(key, answer)) {
    status = AskValue(key, answer);
    if (status == TCallStatus::kOk) cache_.Store(key, answer);
  }
  return ValueFromAnswer(status, answer, value);
}

std::string TSetupParams::GetSetupParam(std::string_view section, std::string_view station,
                                        std::string_view sensor, std::string_view default_value,
                                        std::string_view name) {
  std::string value;
  if (!GetCachedSetupValue(BuildSetupKey(section, station, sensor, name), value)) {
    return std::string(default_value);
  }
  return value;
}

bool TSetupParams::GetSetupBool(std::string_view section, std::string_view station,
                                std::string_view sensor, bool default_value,
                                std::string_view name) {
  std::string value;
  if (!GetCachedSetupValue(BuildSetupKey(section, station, sensor, name), value)) {
    return default_value;
  }
  bool result = default_value;
  if (!ScanText(value, "%b", result)) return default_value;
  return result;
}

}  // namespace qv
