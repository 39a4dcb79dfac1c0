// The main control over the fake bus with a real pipeline and one storage
// option of no type (a store that takes every reading), for the control's
// suites.
#ifndef QV_CONTROL_TESTING_MAIN_CONTROL_FIXTURE_H_
#define QV_CONTROL_TESTING_MAIN_CONTROL_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/main_control.h"
#include "control/testing/fake_family_bus.h"
#include "control/testing/manual_timer.h"
#include "platform/env/posix_env.h"

namespace qv {

// Writes down what the control shows, and the status lines of the pipeline;
// with `Throws` set, every call throws instead.
class TRecordingView : public IMainView {
 public:
  void SetCaption(std::string_view text) override { caption = Checked(text); }
  void ShowStorageSelection(bool is_selected, std::string_view primary_text) override {
    primary = Checked(primary_text);
    selected = is_selected;
  }
  void SetQueueGauge(std::string_view text) override { gauge = Checked(text); }
  void ShowStoragePaused(bool is_paused) override {
    Checked({});
    paused = is_paused;
  }
  void CloseMainWindow() override {
    Checked({});
    closed = true;
  }
  void AddLine(std::string_view text) { lines.emplace_back(Checked(text)); }

  int Count(std::string_view part) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }

  std::vector<std::string> lines;
  std::string caption, primary, gauge;
  bool selected = false, paused = false, closed = false;
  bool Throws = false;

 private:
  std::string_view Checked(std::string_view text) const {
    if (Throws) throw std::runtime_error("the view fails");
    return text;
  }
};

class TMainControlFixture : public ::testing::Test {
 protected:
  TMainControlFixture() {
    bus_.SetRunning(TFamilyApp::kSetup, true);
    bus_.Setup().SetValue("SetupLoad", "OK");
    bus_.Setup().SetRecord(TSetupMethod::kGeneralSetup, TGeneralSetup{});
    bus_.Setup().SetRecord(TSetupMethod::kVUZUvororSetup, TVUZUvororSetup{});
    bus_.Setup().SetRecord(TSetupMethod::kDecoderSetup, TDecoderSetup{});
    bus_.Setup().SetRecord(TSetupMethod::kMuxSetup, TMuxSetup{});
    bus_.Setup().SetRecord(TSetupMethod::kZLinkSetup, TZLinkSetup{});
    TDataServerSetup data_server;
    data_server.OptionList = "NULL1";
    data_server.PrimaryName = "NULL1";
    bus_.Setup().SetRecord(TSetupMethod::kDataServerSetup, data_server);
    TRuraDodudGroupSetup option;
    option.Enabled = true;
    option.DatabaseName = "NULL1";
    bus_.Setup().SetOption("NULL1", option);

    TMainControlHost host = HostOver(bus_, pipeline_);
    host.ProcessPendingEvents = [this] { return on_events_(); };
    host.PostToMain = [this](std::function<void()> call) { posted_.push_back(std::move(call)); };
    host.StopDrainTime = std::chrono::milliseconds(500);
    control_ = std::make_unique<TMainControl>(std::move(host));
  }
  ~TMainControlFixture() override {
    view_.Throws = false;
    control_.reset();
  }

  // A host over `bus` and `pipeline`, with the fixture's view and timer.
  TMainControlHost HostOver(IFamilyBus& bus, TStoragePipeline& pipeline) {
    TMainControlHost host;
    host.Bus = &bus;
    host.Services.Env = PosixEnv();
    host.View = &view_;
    host.Pipeline = &pipeline;
    host.Status = &pipeline;
    host.ReconnectTimer = &timer_;
    return host;
  }

  // The main thread's pending events pass, as the control's waits run it.
  std::function<bool()> on_events_ = [] { return true; };
  TFakeFamilyBus bus_;
  TRecordingView view_;
  TManualTimer timer_;
  std::deque<std::function<void()>> posted_;
  TStoragePipeline pipeline_{TPipelineHost{
      [this](std::string_view text, TMessageLevel) { view_.AddLine(text); }, nullptr, nullptr}};
  std::unique_ptr<TMainControl> control_;
};

}  // namespace qv

#endif  // QV_CONTROL_TESTING_MAIN_CONTROL_FIXTURE_H_
