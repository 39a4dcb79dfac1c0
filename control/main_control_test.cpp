#include "control/main_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "control/testing/fake_family_bus.h"
#include "control/testing/manual_timer.h"
#include "intake/source_ids.h"
#include "platform/env/posix_env.h"
#include "text/formatter.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;

// Writes down what the control shows, and the status lines of the pipeline.
class RecordingView : public IMainView {
 public:
  void SetCaption(std::string_view text) override { caption = text; }
  void ShowStorageSelection(bool is_selected, std::string_view primary_text) override {
    selected = is_selected;
    primary = primary_text;
  }
  void SetQueueGauge(std::string_view text) override { gauge = text; }
  void ShowStoragePaused(bool is_paused) override { paused = is_paused; }
  void CloseMainWindow() override { closed = true; }

  int Count(std::string_view part) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }

  Lines lines;
  std::string caption, primary, gauge;
  bool selected = false, paused = false, closed = false;
};

// The control over the fake bus with a real pipeline and one storage option
// of no type (a store that takes every reading).
class MainControlTest : public ::testing::Test {
 protected:
  MainControlTest() {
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

    TMainControlHost host;
    host.Bus = &bus_;
    host.Services.Env = PosixEnv();
    host.View = &view_;
    host.Pipeline = &pipeline_;
    host.Status = &pipeline_;
    host.ReconnectTimer = &timer_;
    host.ProcessPendingEvents = [this] { return on_events_(); };
    host.PostToMain = [this](std::function<void()> call) { posted_.push_back(std::move(call)); };
    host.StopDrainTime = std::chrono::milliseconds(500);
    control_ = std::make_unique<TMainControl>(std::move(host));
  }
  ~MainControlTest() override { control_.reset(); }

  void UseGeneral(TGeneralSetup general) {
    bus_.Setup().SetRecord(TSetupMethod::kGeneralSetup, general);
  }
  void RunAll(TFamilyApp a, TFamilyApp b = TFamilyApp::kSetup) {
    bus_.SetRunning(a, true);
    bus_.SetRunning(b, true);
  }
  // The subscriptions among the bus calls, in call order.
  Lines Subscriptions() {
    Lines calls = bus_.TakeCalls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("subscribe", 0) != 0; }),
                calls.end());
    return calls;
  }

  // The main thread's pending events pass, as the control's waits run it.
  std::function<bool()> on_events_ = [] { return true; };
  TFakeFamilyBus bus_;
  RecordingView view_;
  TManualTimer timer_;
  std::deque<std::function<void()>> posted_;
  TStoragePipeline pipeline_{TPipelineHost{
      [this](std::string_view text, TMessageLevel) { view_.lines.emplace_back(text); }, nullptr,
      nullptr}};
  std::unique_ptr<TMainControl> control_;
};

TEST_F(MainControlTest, ARefreshConnectsTheSetupShowsTheStorageAndStartsTheWorker) {
  EXPECT_TRUE(control_->NotReady());
  EXPECT_TRUE(control_->RefreshParameters());
  EXPECT_TRUE(pipeline_.WorkerRunning());
  EXPECT_FALSE(control_->NotReady());
  EXPECT_EQ(view_.caption, TMainControl::kCaption);
  EXPECT_TRUE(view_.selected);
  EXPECT_EQ(view_.primary, "NULL1");
  EXPECT_TRUE(timer_.IsActive());
  EXPECT_EQ(view_.gauge, "0/" + std::to_string(pipeline_.Input().AllocatedPlaces()));
  EXPECT_EQ(view_.Count("Error"), 0) << ::testing::PrintToString(view_.lines);
}

// A setup application started by the refresh is looked for again soon, not
// a second later: here it is on the bus after the first events pass that
// follows its start, and the refresh goes on within a few passes.
TEST_F(MainControlTest, AStartedSetupApplicationIsFoundSoonAfterItAppears) {
  bus_.SetRunning(TFamilyApp::kSetup, false);
  bus_.start_succeeds = true;
  int passes = 0;
  on_events_ = [&] {
    ++passes;
    if (!bus_.Calls().empty() && bus_.Calls().back() == "start qvsetup") {
      bus_.SetRunning(TFamilyApp::kSetup, true);
    }
    return true;
  };
  EXPECT_TRUE(control_->EnsureSetupRunning(true));
  // A look every 50 ms takes about 10 passes of 5 ms; a look a second later
  // took about 200.
  EXPECT_LT(passes, 40);
  EXPECT_TRUE(control_->RefreshParameters());
  on_events_ = [] { return true; };  // `passes` ends with the test
}

// A failed refresh is reported once; the reconnect tick retries it quietly
// and reports only its end.
TEST_F(MainControlTest, ARefreshWithoutTheSetupApplicationIsRetriedQuietlyOnTheTick) {
  bus_.SetRunning(TFamilyApp::kSetup, false);
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_EQ(view_.Count("Error 4: "), 1);
  EXPECT_EQ(view_.Count("(QV Setup is not running and did not start)"), 1);
  EXPECT_EQ(view_.Count("tried again every 10 seconds"), 1);
  EXPECT_TRUE(control_->RefreshRetryDue());
  EXPECT_TRUE(timer_.IsActive());
  EXPECT_FALSE(pipeline_.WorkerRunning());

  control_->ReconnectTimerTick();
  EXPECT_EQ(view_.Count("Error 4: "), 1) << "a retry says nothing new";
  EXPECT_TRUE(control_->RefreshRetryDue());

  bus_.SetRunning(TFamilyApp::kSetup, true);
  control_->ReconnectTimerTick();
  EXPECT_FALSE(control_->RefreshRetryDue());
  EXPECT_TRUE(pipeline_.WorkerRunning());
  EXPECT_EQ(view_.Count("The parameter refresh succeeded after 2 failed attempts"), 1);
}

TEST_F(MainControlTest, ASetupApplicationThatAnswersWronglyIsNamedWithItsReason) {
  bus_.SetConnectError(TFamilyApp::kSetup, "not the setup application");
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_EQ(view_.Count("Error 4: "), 1);
  EXPECT_EQ(view_.Count("(not the setup application)"), 1);
}

// Without a storage option, readings are dropped rather than queued for a
// worker that never comes.
TEST_F(MainControlTest, NoStorageSelectedDropsReadingsAndStartsNoWorker) {
  bus_.Setup().SetRecord(TSetupMethod::kDataServerSetup, TDataServerSetup{});
  EXPECT_FALSE(control_->RefreshParameters());
  EXPECT_FALSE(view_.selected);
  EXPECT_EQ(view_.primary, "No primary storage");
  EXPECT_FALSE(pipeline_.WorkerRunning());
  EXPECT_FALSE(control_->RefreshRetryDue());
  pipeline_.IntakeReading(std::string(kSourceIds[1].Id), "$REALTIME", "01/02/2003 04:05:06,S.W,1");
  EXPECT_EQ(pipeline_.Input().Count(), 0);
}

// Which acquisition applications a setup puts in use, and what each is
// subscribed to, in order.
TEST_F(MainControlTest, SiblingsInUseAreConnectedWithTheirSubscriptions) {
  struct Case {
    std::string name;
    TGeneralSetup general;
    std::string mux_app;
    Lines subscriptions;
  };
  auto general = [](auto set) {
    TGeneralSetup g;
    set(g);
    return g;
  };
  const Lines rtu = {"subscribe qvrtu $REALTIME",   "subscribe qvrtu $TIMETAG",
                     "subscribe qvrtu $LASTUPDATE", "subscribe qvrtu $LASTPOLL",
                     "subscribe qvrtu $QUALITY",    "subscribe qvrtu $BATTERY"};
  const Lines decode = {"subscribe qvdecode $GOESTIMED", "subscribe qvdecode $GOESRANDOM",
                        "subscribe qvdecode $LASTUPDATE", "subscribe qvdecode $QUALITY",
                        "subscribe qvdecode $BATTERY"};
  Lines both_decoders = {"subscribe qvmdecode $GOESTIMED", "subscribe qvmdecode $GOESRANDOM",
                         "subscribe qvmdecode $LASTUPDATE", "subscribe qvmdecode $QUALITY",
                         "subscribe qvmdecode $BATTERY"};
  both_decoders.insert(both_decoders.end(), decode.begin(), decode.end());
  const Case cases[] = {
      {"none", TGeneralSetup{}, "", {}},
      {"rtu", general([](TGeneralSetup& g) { g.RtuInUse = 1; }), "", rtu},
      {"mbrtu",
       general([](TGeneralSetup& g) { g.MBRtuInUse = 1; }),
       "",
       {"subscribe qvmbrtu $REALTIME", "subscribe qvmbrtu $TIMETAG",
        "subscribe qvmbrtu $LASTUPDATE", "subscribe qvmbrtu $LASTPOLLE",
        "subscribe qvmbrtu $QUALITY", "subscribe qvmbrtu $BATTERY"}},
      {"decode", general([](TGeneralSetup& g) { g.DecoderInUse = 1; }), "", decode},
      {"mdecode alone", general([](TGeneralSetup& g) { g.MDecoderInUse = 1; }), "", {}},
      {"both decoders", general([](TGeneralSetup& g) { g.MDecoderInUse = g.DecoderInUse = 1; }), "",
       both_decoders},
      {"calc by the mux's name",
       general([](TGeneralSetup& g) { g.MuxInUse = 1; }),
       "QVCalc",
       {"subscribe qvcalc $REALTIME", "subscribe qvcalc $TIMETAG"}},
      {"alarm by the mux's name",
       general([](TGeneralSetup& g) { g.MuxInUse = 1; }),
       "qvalarm",
       {"subscribe qvalarm $REALTIME", "subscribe qvalarm $TIMETAG"}},
      {"mux name not in use", TGeneralSetup{}, "QVCalc", {}},
  };
  for (const Case& c : cases) {
    TFakeFamilyBus bus;
    for (int app = 0; app < kFamilyAppCount; ++app) bus.SetRunning(TFamilyApp(app), true);
    bus.Setup().SetValue("SetupLoad", "OK");
    bus.Setup().SetRecord(TSetupMethod::kGeneralSetup, c.general);
    TMuxSetup mux;
    mux.AppName = c.mux_app;
    bus.Setup().SetRecord(TSetupMethod::kMuxSetup, mux);
    TDataServerSetup data_server;
    data_server.OptionList = data_server.PrimaryName = "NULL1";
    bus.Setup().SetRecord(TSetupMethod::kDataServerSetup, data_server);
    TRuraDodudGroupSetup option;
    option.Enabled = true;
    bus.Setup().SetOption("NULL1", option);
    TStoragePipeline pipeline(TPipelineHost{});
    TMainControlHost host;
    host.Bus = &bus;
    host.Services.Env = PosixEnv();
    host.View = &view_;
    host.Pipeline = &pipeline;
    host.Status = &pipeline;
    host.ReconnectTimer = &timer_;
    TMainControl control(std::move(host));
    EXPECT_TRUE(control.RefreshParameters()) << c.name;
    Lines calls = bus.TakeCalls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& call) { return call.rfind("subscribe", 0); }),
                calls.end());
    EXPECT_EQ(calls, c.subscriptions) << c.name;
  }
}

TEST_F(MainControlTest, ASiblingNotRunningIsReportedAndConnectedOnALaterTick) {
  TGeneralSetup general;
  general.RtuInUse = 1;
  UseGeneral(general);
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_EQ(view_.Count("Error 651: QV Rtu not running."), 1);
  EXPECT_EQ(view_.Count("Error 1001: Unable to connect to QV Rtu Interface"), 1);
  EXPECT_FALSE(control_->IsAppConnected(TFamilyApp::kRtu));

  bus_.SetRunning(TFamilyApp::kRtu, true);
  control_->ReconnectTimerTick();
  EXPECT_TRUE(control_->IsAppConnected(TFamilyApp::kRtu));
  EXPECT_EQ(Subscriptions().size(), 6u);
}

// The status log says once when the program was first subscribed to every
// acquisition application in use, and how long after its start: here only
// once the second one runs, on a tick.
TEST_F(MainControlTest, TheFirstMomentEveryApplicationIsSubscribedIsSaidOnce) {
  TGeneralSetup general;
  general.RtuInUse = 1;
  general.DecoderInUse = 1;
  UseGeneral(general);
  RunAll(TFamilyApp::kDecode);
  const std::string said = "Subscribed to every acquisition program in use, ";
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_EQ(view_.Count(said), 0) << "QV Rtu is not running yet";
  bus_.SetRunning(TFamilyApp::kRtu, true);
  control_->ReconnectTimerTick();
  control_->ReconnectTimerTick();
  ASSERT_EQ(view_.Count(said), 1) << ::testing::PrintToString(view_.lines);
  const auto line = std::find_if(view_.lines.begin(), view_.lines.end(), [&](const std::string& l) {
    return l.find(said) != std::string::npos;
  });
  double seconds = -1;
  ASSERT_EQ(std::sscanf(line->c_str() + said.size(), "%lf s after the program started", &seconds),
            1)
      << *line;
  EXPECT_GE(seconds, 0);
}

// A sibling's shutdown notice releases it and restarts the reconnect
// timer, whose tick connects it again once it is back.
TEST_F(MainControlTest, ASiblingsShutdownDisconnectsItAndTheTickReconnects) {
  TGeneralSetup general;
  general.RtuInUse = 1;
  UseGeneral(general);
  RunAll(TFamilyApp::kRtu);
  ASSERT_TRUE(control_->RefreshParameters());
  ASSERT_TRUE(control_->IsAppConnected(TFamilyApp::kRtu));
  bus_.TakeCalls();
  const int starts = timer_.Starts();

  bus_.Events(TFamilyApp::kRtu)->OnShutdown();
  EXPECT_EQ(view_.Count("QV Rtu shutdown command received"), 1);
  EXPECT_FALSE(control_->IsAppConnected(TFamilyApp::kRtu));
  EXPECT_EQ(bus_.Events(TFamilyApp::kRtu), nullptr);
  EXPECT_EQ(bus_.TakeCalls(), Lines{"release qvrtu"});
  EXPECT_EQ(timer_.Starts(), starts + 1);

  control_->ReconnectTimerTick();
  EXPECT_TRUE(control_->IsAppConnected(TFamilyApp::kRtu));
}

// The path of a reading: the sibling's data event through its sink into
// the pipeline's queue, with nothing in between.
TEST_F(MainControlTest, AReadingGoesFromTheSinkStraightToThePipeline) {
  TGeneralSetup general;
  general.RtuInUse = 1;
  UseGeneral(general);
  RunAll(TFamilyApp::kRtu);
  ASSERT_TRUE(control_->RefreshParameters());
  pipeline_.Shared().PauseStore.store(true);  // the worker leaves it queued
  bus_.Events(TFamilyApp::kRtu)
      ->OnReading({std::string(kSourceIds[1].Id), "$REALTIME", "01/02/2003 04:05:06,S.W,1.5"});
  ASSERT_EQ(pipeline_.Input().Count(), 1);
  std::unique_ptr<TInputSensorItem> record;
  ASSERT_TRUE(pipeline_.Input().Pop(record));
  EXPECT_EQ(record->Station + "." + record->Sensor + "=" + record->Value, "S.W=1.5");
}

// A refresh whose setup application takes a while to load, while a
// connected RTU goes on publishing more readings than the queue holds. No
// worker can make room before the refresh ends, so the readings past the
// queue's capacity are held instead of waited with; the new worker takes
// every one of them, and none is reported as not stored.
TEST_F(MainControlTest, ReadingsBeyondTheQueueDuringARefreshAreHeldForTheNewWorker) {
  TGeneralSetup general;
  general.RtuInUse = 1;
  UseGeneral(general);
  RunAll(TFamilyApp::kRtu);
  ASSERT_TRUE(control_->RefreshParameters());
  constexpr int kReadings = TInputStationSensorBuffer::kCapacity + 1000;
  int held = -1;
  bus_.Setup().SetValue("SetupLoad", "LOADING");
  on_events_ = [&] {
    if (held >= 0) return true;
    for (int n = 0; n < kReadings; ++n) {
      bus_.Events(TFamilyApp::kRtu)
          ->OnReading({std::string(kSourceIds[1].Id), "$REALTIME",
                       FormatText("01/02/2003 04:05:06,S.W,%i", n)});
    }
    held = pipeline_.Input().HeldCount();
    bus_.Setup().SetValue("SetupLoad", "OK");
    return true;
  };
  ASSERT_TRUE(control_->RefreshParameters());
  EXPECT_EQ(held, kReadings - TInputStationSensorBuffer::kCapacity);
  EXPECT_TRUE(control_->IsAppConnected(TFamilyApp::kRtu));
  for (int look = 0; look < 500 && pipeline_.Waiting() > 0; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pipeline_.Waiting(), 0);
  EXPECT_EQ(view_.Count("Error 637"), 0);
}

TEST_F(MainControlTest, TheSetupApplicationsShutdownClosesTheWindow) {
  ASSERT_TRUE(control_->RefreshParameters());
  bus_.Events(TFamilyApp::kSetup)->OnShutdown();
  EXPECT_TRUE(view_.closed);
  EXPECT_TRUE(control_->ShutdownOrdered());
  EXPECT_FALSE(timer_.IsActive());
}

// A refresh event raised by another program refreshes; the system's own
// is ignored.
TEST_F(MainControlTest, TheSetupApplicationsRefreshEventRefreshes) {
  ASSERT_TRUE(control_->RefreshParameters());
  bus_.TakeCalls();
  bus_.Events(TFamilyApp::kSetup)->OnRefresh(std::string(kOwnSourceId));
  EXPECT_EQ(bus_.TakeCalls(), Lines{});
  bus_.Events(TFamilyApp::kSetup)->OnRefresh("{ANY}");
  EXPECT_EQ(view_.Count("Refresh command received"), 1);
  // Every sink is disconnected first (released, for the siblings).
  Lines calls = bus_.TakeCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(Lines(calls.end() - 2, calls.end()), (Lines{"connect qvsetup", "advise qvsetup"}));
  EXPECT_TRUE(pipeline_.WorkerRunning());
}

// A shutdown with no worker reports the readings it leaves unstored.
TEST_F(MainControlTest, AShutdownWithoutAWorkerReportsTheQueuedReadings) {
  bus_.SetRunning(TFamilyApp::kSetup, false);
  EXPECT_FALSE(control_->RefreshParameters());
  pipeline_.IntakeReading(std::string(kSourceIds[1].Id), "$REALTIME",
                          "01/02/2003 04:05:06,S.W,1,S.X,2");
  control_->Shutdown();
  EXPECT_EQ(view_.Count("Data storage thread stopped with 2 unprocessed records not stored."), 1);
  EXPECT_TRUE(control_->NotReady());
}

}  // namespace
}  // namespace qv
