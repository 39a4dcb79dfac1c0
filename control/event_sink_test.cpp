/*
 * Tests the sinks over the fixture's real control and pipeline, with the view and the bus
 * recording what they receive. Queued pops the input queue, so each call sees only the records
 * since the last one. SetupValuesForgotten leaves a marker in the setup cache each time, so the
 * next call shows whether a sink emptied it in between. The cases cover the six acquisition
 * publishers, readings with empty fields, interface IDs, setup refresh and shutdown, the own
 * source ID and errors raised by the view.
 */
#include "control/event_sink.h"

#include <gtest/gtest.h>

#include "control/testing/main_control_fixture.h"
#include "intake/source_ids.h"

namespace qv {
namespace {

using Calls = std::vector<std::string>;

// Sinks over a real control and pipeline; the control runs no worker unless
// a refresh starts one, and its store stays paused, so what the sinks hand
// the pipeline stays queued.
class EventSinkTest : public TMainControlFixture {
 protected:
  // With the store paused, readings stay in the input queue, where Queued can read them.
  EventSinkTest() { pipeline_.Shared().PauseStore.store(true); }

  // The queued records as "STATION.SENSOR=value tag", oldest first.
  Calls Queued() {
    Calls records;
    std::unique_ptr<TInputSensorItem> record;
    while (pipeline_.Input().Pop(record)) {
      // A reading "…,S.W,1" of type $GOESTIMED comes out as "S.W=1 $GOESTIMED".
      records.push_back(record->Station + "." + record->Sensor + "=" + record->Value + " " +
                        record->DataType);
    }
    return records;
  }
  // True when the control's cached setup values were forgotten since the
  // last call.
  bool SetupValuesForgotten() {
    // An empty cache means a sink forgot the values; storing the marker makes the cache non-empty
    // again for the next check.
    const bool forgotten = control_->Params().Cache().Size() == 0;
    control_->Params().Cache().Store("SetupLoad", "OK");
    return forgotten;
  }
};

const std::string kRtuId(kSourceIds[1].Id);

TEST_F(EventSinkTest, AcquisitionSinksTakeReadingsAndShutdownNotices) {
  struct Case {
    TFamilyApp app;
    std::string_view shutdown_message;
  };
  const Case cases[] = {
      {TFamilyApp::kDecode, "QV Decode shutdown command received"},
      {TFamilyApp::kMDecode, "QV Decode shutdown command received"},
      {TFamilyApp::kRtu, "QV Rtu shutdown command received"},
      {TFamilyApp::kMBRtu, "QV MBRtu shutdown command received"},
      {TFamilyApp::kCalc, "QV Calc shutdown command received"},
      {TFamilyApp::kAlarm, "QV Alarm shutdown command received"},
  };
  for (const Case& c : cases) {
    view_.lines.clear();
    // Clears the bus calls of earlier cases, so this case checks only its own.
    bus_.TakeCalls();
    auto sink = CreateEventSink(c.app, *control_, pipeline_);
    ASSERT_EQ(sink->Publisher(), c.app);
    sink->OnReading({kRtuId, "$GOESTIMED", "01/02/2003 04:05:06,S.W,1"});
    EXPECT_EQ(Queued(), (Calls{"S.W=1 $GOESTIMED"}));
    sink->OnRefresh("{ANY}");  // not an acquisition application's event
    EXPECT_EQ(bus_.TakeCalls(), Calls{});
    sink->OnShutdown();
    EXPECT_EQ(view_.lines, Calls{std::string(c.shutdown_message)});
    // A shutdown releases the publisher's program on the bus.
    EXPECT_EQ(bus_.TakeCalls(), Calls{"release " + FamilyProgramName(c.app)});
    EXPECT_FALSE(control_->IsAppConnected(c.app));
  }
}

TEST_F(EventSinkTest, EmptyFieldsOfAReadingStayEmpty) {
  TEventSink sink(TFamilyApp::kRtu, *control_, pipeline_);
  // A reading with no data or no source ID queues nothing and makes no bus call.
  sink.OnReading({kRtuId, "", ""});
  sink.OnReading({"", "$REALTIME", "01/02/2003 04:05:06,S.W,1"});
  EXPECT_EQ(Queued(), Calls{});
  EXPECT_EQ(bus_.TakeCalls(), Calls{});
}

TEST_F(EventSinkTest, SinksAnswerToTheirPublishersEventInterface) {
  TEventSink calc(TFamilyApp::kCalc, *control_, pipeline_);
  EXPECT_TRUE(calc.AnswersTo("{d9b8dd22-f852-4ee2-b3d9-e4f805f00902}"));
  EXPECT_FALSE(calc.AnswersTo("{530AC2DA-78F2-4D78-8F0E-A85E335EDBEE}"));
  TSetupEventSink setup(*control_, pipeline_);
  EXPECT_EQ(setup.EventInterfaceId(), "{149E4365-B895-4183-974E-C4F3E612A67E}");
}

TEST_F(EventSinkTest, SetupSinkRefreshesShutsDownAndTakesReadings) {
  TSetupEventSink sink(*control_, pipeline_);
  SetupValuesForgotten();
  // A refresh from a foreign source forgets the values, posts a status line and starts the worker.
  sink.OnRefresh("{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}");
  EXPECT_TRUE(SetupValuesForgotten());
  EXPECT_EQ(view_.Count("Refresh command received"), 1);
  EXPECT_TRUE(pipeline_.WorkerRunning());  // the refresh ran
  sink.OnRefresh("{ANY}");
  EXPECT_TRUE(SetupValuesForgotten());
  EXPECT_EQ(view_.Count("Refresh command received"), 2);
  sink.OnReading({kRtuId, "$REALTIME", "01/02/2003 04:05:06,S.W,2"});
  EXPECT_EQ(Queued(), (Calls{"S.W=2 $REALTIME"}));
  sink.OnShutdown();
  EXPECT_TRUE(SetupValuesForgotten());
  EXPECT_EQ(view_.Count("Shutdown command received"), 1);
  EXPECT_TRUE(view_.closed);
  EXPECT_TRUE(control_->ShutdownOrdered());
}

TEST_F(EventSinkTest, SetupRefreshWithTheOwnSourceIdOnlyForgetsTheSetupValues) {
  TSetupEventSink sink(*control_, pipeline_);
  SetupValuesForgotten();
  sink.OnRefresh(std::string(kOwnSourceId));
  EXPECT_TRUE(SetupValuesForgotten());
  // The test expects this ID to count as the system's own too, so it only forgets the values.
  sink.OnRefresh("{661ce1d3-ae03-4908-953e-882972dadd6d}");
  EXPECT_TRUE(SetupValuesForgotten());
  EXPECT_EQ(view_.lines, Calls{});
  EXPECT_EQ(bus_.TakeCalls(), Calls{});
}

// The publisher's call never sees an error of the system.
TEST_F(EventSinkTest, ErrorsOfTheControlStayInTheSink) {
  // Makes the view throw, so each status line or close inside the sinks raises an error that
  // Guarded has to drop.
  view_.Throws = true;
  TSetupEventSink setup(*control_, pipeline_);
  EXPECT_NO_THROW(setup.OnRefresh("{ANY}"));
  EXPECT_NO_THROW(setup.OnShutdown());
  TEventSink rtu(TFamilyApp::kRtu, *control_, pipeline_);
  EXPECT_NO_THROW(rtu.OnShutdown());
}

}  // namespace
}  // namespace qv
