// TFakeFamilyBus: the family's programs as plain objects, for fast tests of
// the parameter refresh and the sibling connections. Programs are "on the
// bus" by a flag; the setup application answers from records and values
// held in memory; every call the bus gets is written down; the events of an
// advised program can be raised by the test. Main thread only.
#ifndef QV_CONTROL_TESTING_FAKE_FAMILY_BUS_H_
#define QV_CONTROL_TESTING_FAKE_FAMILY_BUS_H_

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/family_bus.h"
#include "setup/setup_records.h"
#include "setup/storage_option_setup.h"
#include "text/text_helpers.h"

namespace qv {

// A setup application held in memory: records by method (and name, for the
// storage options), single values by key. Unknown values answer "ERROR",
// unknown records a null answer.
class TFakeSetupApplication : public ISetupApplication {
 public:
  // Sets the answer to `method` from `record`.
  template <typename R>
  void SetRecord(TSetupMethod method, R record) {
    records_[{method, ""}] = RecordToArray(std::move(record));
  }
  // Sets the record of the storage option `name`.
  void SetOption(const std::string& name, TRuraDodudGroupSetup record) {
    records_[{TSetupMethod::kRuraDodudGroupSetup, name}] = RecordToArray(std::move(record));
  }
  void SetValue(const std::string& key, std::string value) { values_[key] = std::move(value); }

  TCallStatus GetRecord(TSetupMethod method, std::string_view name, TSetupRecordAnswer& answer,
                        std::string&) override {
    const std::string key = method == TSetupMethod::kRuraDodudGroupSetup ? std::string(name) : "";
    auto it = records_.find({method, key});
    answer = it == records_.end() ? TSetupRecordAnswer() : TSetupRecordAnswer(it->second);
    return TCallStatus::kOk;
  }
  TCallStatus GetValue(std::string_view key, std::string& answer, std::string&) override {
    auto it = values_.find(std::string(key));
    answer = it == values_.end() ? "ERROR" : it->second;
    return TCallStatus::kOk;
  }

 private:
  std::map<std::pair<TSetupMethod, std::string>, TSetupArray> records_;
  std::map<std::string, std::string> values_;
};

class TFakeFamilyBus : public IFamilyBus {
 public:
  // Whether `app` is on the bus.
  void SetRunning(TFamilyApp app, bool running) { At(running_, app) = running; }
  // Connect of `app` fails with `error` while it is not empty.
  void SetConnectError(TFamilyApp app, std::string error) {
    At(connect_errors_, app) = std::move(error);
  }
  // The events the system advised for `app`, or nullptr.
  IFamilyEvents* Events(TFamilyApp app) { return At(events_, app); }
  // The calls so far ("connect qvrtu", "subscribe qvrtu $REALTIME", ...),
  // oldest first; TakeCalls empties the list.
  const std::vector<std::string>& Calls() const { return calls_; }
  std::vector<std::string> TakeCalls() { return std::exchange(calls_, {}); }

  TFakeSetupApplication& Setup() { return setup_; }

  bool IsRunning(TFamilyApp app) override { return At(running_, app); }
  // Puts nothing on the bus: a test that wants a started program sets it
  // running. Fails unless `start_succeeds`.
  bool StartProgram(TFamilyApp app) override {
    Note("start", app);
    return start_succeeds;
  }
  bool start_succeeds = false;
  bool Connect(TFamilyApp app, std::string& error) override {
    Note("connect", app);
    if (!At(running_, app)) error = "not running";
    if (!At(connect_errors_, app).empty()) error = At(connect_errors_, app);
    At(connected_, app) = error.empty();
    return At(connected_, app);
  }
  bool IsConnected(TFamilyApp app) const override { return connected_[Index(app)]; }
  void Release(TFamilyApp app) override {
    Note("release", app);
    At(connected_, app) = false;
    At(events_, app) = nullptr;
  }
  ISetupApplication* MainSetup() override {
    return IsConnected(TFamilyApp::kSetup) ? &setup_ : nullptr;
  }
  ISetupApplication& RunningSetup() override { return setup_; }
  bool Advise(TFamilyApp app, std::string_view event_interface_id, IFamilyEvents& events,
              std::string& error) override {
    Note("advise", app);
    if (!IsConnected(app)) {
      error = "The program's object is not held";
      return false;
    }
    if (!SameText(event_interface_id, FamilyAppIdentity(app).EventInterfaceId)) {
      error = "The program raises no events of that interface";
      return false;
    }
    At(events_, app) = &events;
    return true;
  }
  void Unadvise(TFamilyApp app) override { At(events_, app) = nullptr; }
  bool Subscribe(TFamilyApp app, std::string_view, std::string_view data_type,
                 std::string& error) override {
    Note("subscribe", app, data_type);
    if (IsConnected(app)) return true;
    error = "The program's object is not held";
    return false;
  }

 private:
  static size_t Index(TFamilyApp app) { return static_cast<size_t>(app); }
  template <typename T>
  static T& At(std::array<T, kFamilyAppCount>& values, TFamilyApp app) {
    return values[Index(app)];
  }
  void Note(std::string_view call, TFamilyApp app, std::string_view detail = {}) {
    std::string text = std::string(call) + " " + FamilyProgramName(app);
    if (!detail.empty()) text += " " + std::string(detail);
    calls_.push_back(std::move(text));
  }

  TFakeSetupApplication setup_;
  std::array<bool, kFamilyAppCount> running_{};
  std::array<bool, kFamilyAppCount> connected_{};
  std::array<std::string, kFamilyAppCount> connect_errors_;
  std::array<IFamilyEvents*, kFamilyAppCount> events_{};
  std::vector<std::string> calls_;
};

}  // namespace qv

#endif  // QV_CONTROL_TESTING_FAKE_FAMILY_BUS_H_
