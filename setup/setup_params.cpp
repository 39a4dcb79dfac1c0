/*
 * Routes requests for setup records and single values to one of two setup application references,
 * chosen by the calling thread, and turns every kind of failure into defaults or a fallback.
 * ApplicationForCall picks the application, AskRecord and AskValue make the call, and both map a
 * missing application to kFailed on the main connection and to kNotRunning elsewhere. Records pass
 * through GetRecordArray and RecordFromArray and fall back to defaults stamped by clock_. Single
 * values pass through cache_ in CachedAnswer, and ValueFromAnswer turns status and text into a
 * result and a value. Every value call that reaches AskValue rewrites unreachable_.
 */
#include "setup/setup_params.h"

#include "setup/storage_option_setup.h"
#include "text/scanner.h"

namespace qv {
namespace {

// Compared with fresh and cached answers alike, so an "ERROR" kept in the cache still reads as an
// absent value.
constexpr std::string_view kAbsent = "ERROR";

}  // namespace

// main_thread_ is taken here, so OnMainThread is true only on the thread that built this object.
TSetupParams::TSetupParams(TEnv& clock) : main_thread_(std::this_thread::get_id()), clock_(clock) {}

void TSetupParams::SetMainApplication(ISetupApplication* application) {
  main_application_.store(application);
}

void TSetupParams::SetRunningApplication(ISetupApplication* application) {
  running_application_.store(application);
}

// main_only forces the main connection even from a worker, as GetMainSetupValue needs. `main`
// reports the choice so that callers can map statuses. Example: a worker calling with main_only
// false gets main false and running_application_.
ISetupApplication* TSetupParams::ApplicationForCall(bool main_only, bool& main) const {
  main = main_only || OnMainThread();
  return main ? main_application_.load() : running_application_.load();
}

// The main thread's connection treats a vanished application as a failed
// call; other threads find nothing running and are told so.
TCallStatus TSetupParams::AskRecord(TSetupMethod method, std::string_view name,
                                    TSetupRecordAnswer& answer) {
  bool main = false;
  ISetupApplication* application = ApplicationForCall(false, main);
  // With no application at hand, the main side reports kFailed and a worker reports kNotRunning.
  if (application == nullptr) return main ? TCallStatus::kFailed : TCallStatus::kNotRunning;
  std::string error;
  TCallStatus status = application->GetRecord(method, name, answer, error);
  // A kNotRunning from the main connection is also turned into kFailed, so only worker calls can
  // end in kNotRunning. The error text is dropped.
  return main && status == TCallStatus::kNotRunning ? TCallStatus::kFailed : status;
}

TCallStatus TSetupParams::AskValue(std::string_view key, bool main_only, std::string& answer) {
  bool main = false;
  ISetupApplication* application = ApplicationForCall(main_only, main);
  TCallStatus status = main ? TCallStatus::kFailed : TCallStatus::kNotRunning;
  if (application != nullptr) {
    std::string error;
    status = application->GetValue(key, answer, error);
    if (main && status == TCallStatus::kNotRunning) status = TCallStatus::kFailed;
  }
  // Every value call rewrites the flag, and kNotRunning counts as unreachable too. Record calls
  // and cache hits leave it alone.
  unreachable_.store(status != TCallStatus::kOk);
  return status;
}

bool TSetupParams::GetRecordArray(TSetupMethod method, std::string_view name, TSetupArray& array) {
  TSetupRecordAnswer answer;
  // A null answer fails just like a non-kOk status, so a worker with nothing running also gets
  // false here.
  if (AskRecord(method, name, answer) != TCallStatus::kOk || !answer) return false;
  array = std::move(*answer);
  return true;
}

template <class R>
bool TSetupParams::FetchRecord(TSetupMethod method, std::string_view name, R& record) {
  TSetupArray array;
  // A conversion failure falls through to the defaults just as a failed call does.
  if (GetRecordArray(method, name, array) && RecordFromArray(array, record)) return true;
  // The caller's earlier contents are discarded. The defaults get the current time, because a
  // default TimeStamp is 0.
  record = R();
  record.TimeStamp = clock_.Now();
  return false;
}

bool TSetupParams::GetGeneralSetup(TGeneralSetup& record) {
  // An empty name is passed for every method that takes none.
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

bool TSetupParams::GetRuraDodudGroupSetup(const std::string& key, TRuraDodudGroupSetup& record) {
  TSetupArray array;
  if (!GetRecordArray(TSetupMethod::kRuraDodudGroupSetup, key, array)) {
    // Only a failed call or a null answer lands here. A conversion failure is left to the
    // RecordFromArray overload below, which also gets the key and the time.
    record = DefaultRuraDodudGroupSetup(key, clock_.Now());
    return false;
  }
  return RecordFromArray(array, key, clock_.Now(), record);
}

// A worker-thread call with no setup application running reads as an empty
// text; an "ERROR" answer or a failed call gives false.
bool TSetupParams::ValueFromAnswer(TCallStatus status, const std::string& answer,
                                   std::string& value) const {
  // An empty text with true means GetSetupParam returns "" rather than its default.
  if (status == TCallStatus::kNotRunning) {
    value.clear();
    return true;
  }
  // For "ERROR" or kFailed, `value` is left untouched.
  if (status != TCallStatus::kOk || answer == kAbsent) return false;
  value = answer;
  return true;
}

bool TSetupParams::AskSetupValue(std::string_view key, std::string& value) {
  std::string answer;
  // Bypasses the cache entirely but still updates unreachable_ through AskValue.
  TCallStatus status = AskValue(key, false, answer);
  return ValueFromAnswer(status, answer, value);
}

// Only answers of the setup application are cached. When it cannot be
// reached, the last answer it gave for the key stays in use, stamped afresh
// so that it is not asked for again on every reading; a key it never
// answered is asked again next time.
TCallStatus TSetupParams::CachedAnswer(const std::string& key, bool main_only,
                                       std::string& answer) {
  // Cache hits return without asking, so they neither call the application nor touch unreachable_.
  if (cache_.Find(key, answer)) return TCallStatus::kOk;
  const TCallStatus status = AskValue(key, main_only, answer);
  // A failure with no earlier answer is returned as is and nothing is stored. This is why a worker
  // without an application asks again on every reading.
  if (status != TCallStatus::kOk && !cache_.FindLast(key, answer)) return status;
  // Fresh answers are stored, "ERROR" included, so absent values are cached as well.
  cache_.Store(key, answer);
  return TCallStatus::kOk;
}

bool TSetupParams::CachedValue(const std::string& key, bool main_only, std::string& value) {
  std::string answer;
  return ValueFromAnswer(CachedAnswer(key, main_only, answer), answer, value);
}

TLookupAnswer TSetupParams::LookupSetupValue(const std::string& key, std::string& value) {
  std::string answer;
  // Unlike GetSetupValue, kNotRunning here gives kUnknown rather than an empty value.
  if (CachedAnswer(key, false, answer) != TCallStatus::kOk) return TLookupAnswer::kUnknown;
  if (answer == kAbsent) return TLookupAnswer::kAbsent;
  value = answer;
  return TLookupAnswer::kValue;
}

bool TSetupParams::GetSetupValue(const std::string& key, std::string& value) {
  return CachedValue(key, false, value);
}

bool TSetupParams::GetMainSetupValue(const std::string& key, std::string& value) {
  return CachedValue(key, true, value);
}

std::string TSetupParams::GetSetupParam(std::string_view section, std::string_view station,
                                        std::string_view sensor, std::string_view default_value,
                                        std::string_view name) {
  std::string value;
  // Built keys look like "Sensor:STN1:WL,IsText". With an empty station and sensor the key is
  // "Sensor,IsText", and with an empty name it is just the section.
  if (!GetSetupValue(SetupKey(section, station, sensor, name), value)) {
    return std::string(default_value);
  }
  return value;
}

bool TSetupParams::GetSetupBool(std::string_view section, std::string_view station,
                                std::string_view sensor, bool default_value,
                                std::string_view name) {
  std::string value;
  if (!GetSetupValue(SetupKey(section, station, sensor, name), value)) return default_value;
  bool result = default_value;
  // "TRUE" gives true and "FALSE" gives false. A text that does not scan as a Boolean word, such
  // as "maybe" or "", keeps default_value.
  if (!ScanText(value, "%b", result)) return default_value;
  return result;
}

}  // namespace qv
