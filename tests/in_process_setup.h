// The setup application served in this process from a setup file, and a
// family bus on which only it runs: for suites that drive the main control
// without the stand-in programs.
#ifndef QV_TESTS_IN_PROCESS_SETUP_H_
#define QV_TESTS_IN_PROCESS_SETUP_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "control/family_bus.h"
#include "control/main_view.h"
#include "control/timer.h"
#include "text/status_sink.h"
#include "tools/setup_file.h"

namespace qv {

// The setup application in this process: a setup file answered from any
// thread.
class TInProcessSetup : public ISetupApplication {
 public:
  bool Parse(const std::string& text, std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_.Parse(text, "test setup", error);
  }
  TCallStatus GetRecord(TSetupMethod method, std::string_view name, TSetupRecordAnswer& answer,
                        std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = file_.Record(method, name);
    return TCallStatus::kOk;
  }
  // Changes one single value ("SetupLoad", ...).
  void SetValue(std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.SetValue(key, value);
  }
  TCallStatus GetValue(std::string_view key, std::string& answer, std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = file_.Value(key);
    return TCallStatus::kOk;
  }

 private:
  std::mutex mutex_;
  TSetupFile file_;  // guarded by mutex_
};

// A family bus on which only the setup application runs; no acquisition
// application is in use, so the refresh needs nothing else of it. Main
// thread only.
class TSetupOnlyBus : public IFamilyBus {
 public:
  explicit TSetupOnlyBus(TInProcessSetup& setup) : setup_(setup) {}
  bool IsRunning(TFamilyApp app) override { return app == TFamilyApp::kSetup && SetupRunning; }
  bool StartProgram(TFamilyApp) override { return false; }
  bool Connect(TFamilyApp app, std::string& error) override {
    connected_ = app == TFamilyApp::kSetup && SetupRunning && ConnectError.empty();
    if (!connected_) error = app != TFamilyApp::kSetup ? "not running" : ConnectError;
    return connected_;
  }
  bool IsConnected(TFamilyApp app) const override {
    return app == TFamilyApp::kSetup && connected_;
  }
  void Release(TFamilyApp app) override {
    if (app == TFamilyApp::kSetup) connected_ = false;
  }
  ISetupApplication* MainSetup() override { return connected_ ? &setup_ : nullptr; }
  ISetupApplication& RunningSetup() override { return setup_; }
  bool Advise(TFamilyApp app, std::string_view, IFamilyEvents&, std::string&) override {
    return app == TFamilyApp::kSetup;
  }
  void Unadvise(TFamilyApp) override {}
  bool Subscribe(TFamilyApp, std::string_view, std::string_view, std::string&) override {
    return false;
  }

  // Whether the setup application is on the bus, and what its Connect
  // answers when it is there but is not the program it should be.
  bool SetupRunning = true;
  std::string ConnectError;

 private:
  TInProcessSetup& setup_;
  bool connected_ = false;
};

// A main view that keeps the status lines it is given (the fixture's
// pipeline sends them here).
class TCountingView : public IMainView {
 public:
  void AddStatusLine(std::string_view text, TMessageLevel) { Lines.emplace_back(text); }
  void SetCaption(std::string_view) override {}
  void ShowStorageSelection(bool, std::string_view) override {}
  void SetQueueGauge(std::string_view) override {}
  void ShowStoragePaused(bool) override {}
  void CloseMainWindow() override {}
  std::vector<std::string> Lines;
};

// A reconnect timer that never fires: tests run its tick themselves.
class TStoppedTimer : public ITimer {
 public:
  void Start() override {}
  void Stop() override {}
  bool IsActive() const override { return false; }
};

}  // namespace qv

#endif  // QV_TESTS_IN_PROCESS_SETUP_H_
