/*
 * Tests drive the sinks against a RecordingOwner that logs each call as a string, and a real
 * pipeline with no worker, so queued records can be popped and compared. They check that readings
 * reach the queue, the order of owner calls on shutdown and refresh, the own-source-ID skip, that
 * owner errors are swallowed, and that the pipeline's drop switch discards readings.
 */
#include "intake/event_sink.h"

#include <gtest/gtest.h>

#include "intake/source_ids.h"

namespace qv {
namespace {

// Writes down what the sinks ask of the main control.
class RecordingOwner : public IEventSinkOwner {
 public:
  void AddStatusText(std::string_view text) override { calls.push_back(std::string(text)); }
  void DisconnectSink(TFamilyApp publisher) override {
    calls.push_back("disconnect " + FamilyProgramName(publisher));
  }
  void ForgetSetupValues() override { calls.push_back("forget"); }
  bool RefreshParameters() override {
    calls.push_back("refresh");
    return true;
  }
  void CloseOnSetupShutdown() override { calls.push_back("close"); }

  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// A real pipeline without a worker: what the sinks hand it stays queued.
class EventSinkTest : public ::testing::Test {
 protected:
  // The queued records as "STATION.SENSOR=value tag", oldest first.
  Calls Queued() {
    Calls records;
    std::unique_ptr<TInputSensorItem> record;
    // Popping drains the queue, so each call returns only what arrived since the previous one; the
    // loop over cases relies on this.
    while (pipeline_.Input().Pop(record)) {
      records.push_back(record->Station + "." + record->Sensor + "=" + record->Value + " " +
                        record->DataType);
    }
    return records;
  }

  RecordingOwner owner_;
  TStoragePipeline pipeline_{TPipelineHost{}};
};

// The second entry of the known source-ID table serves as the reading's source in the tests.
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
    owner_.calls.clear();
    auto sink = CreateEventSink(c.app, owner_, pipeline_);
    ASSERT_EQ(sink->Publisher(), c.app);
    // The text is a date and time followed by station.sensor and value fields; the one pair S.W
    // with value 1 becomes one record tagged $GOESTIMED.
    sink->OnReading({kRtuId, "$GOESTIMED", "01/02/2003 04:05:06,S.W,1"});
    EXPECT_EQ(Queued(), (Calls{"S.W=1 $GOESTIMED"}));
    sink->OnRefresh("{ANY}");  // not an acquisition application's event
    sink->OnShutdown();
    // Exactly two owner calls are expected, the publisher's shutdown line and then its disconnect;
    // the refresh left no trace.
    EXPECT_EQ(owner_.calls,
              (Calls{std::string(c.shutdown_message), "disconnect " + FamilyProgramName(c.app)}));
  }
}

TEST_F(EventSinkTest, EmptyFieldsOfAReadingStayEmpty) {
  TEventSink sink(TFamilyApp::kRtu, owner_, pipeline_);
  // Neither a reading with empty tag and text nor one with an empty source ID queues a record or
  // calls the owner.
  sink.OnReading({kRtuId, "", ""});
  sink.OnReading({"", "$REALTIME", "01/02/2003 04:05:06,S.W,1"});
  EXPECT_EQ(Queued(), Calls{});
  EXPECT_EQ(owner_.calls, Calls{});
}

TEST_F(EventSinkTest, SinksAnswerToTheirPublishersEventInterface) {
  TEventSink calc(TFamilyApp::kCalc, owner_, pipeline_);
  // AnswersTo compares with SameText, so the ID matches whatever its letter case; another
  // publisher's ID does not.
  EXPECT_TRUE(calc.AnswersTo("{d9b8dd22-f852-4ee2-b3d9-e4f805f00902}"));
  EXPECT_FALSE(calc.AnswersTo("{530AC2DA-78F2-4D78-8F0E-A85E335EDBEE}"));
  TSetupEventSink setup(owner_, pipeline_);
  EXPECT_EQ(setup.EventInterfaceId(), "{149E4365-B895-4183-974E-C4F3E612A67E}");
}

TEST_F(EventSinkTest, SetupSinkRefreshesShutsDownAndTakesReadings) {
  TSetupEventSink sink(owner_, pipeline_);
  // Each refresh from a foreign ID gives forget, the status line and refresh; the reading in
  // between touches only the queue.
  sink.OnRefresh("{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}");
  sink.OnRefresh("{ANY}");
  sink.OnReading({kRtuId, "$REALTIME", "01/02/2003 04:05:06,S.W,2"});
  sink.OnShutdown();
  EXPECT_EQ(owner_.calls, (Calls{"forget", "Refresh command received", "refresh", "forget",
                                 "Refresh command received", "refresh", "forget",
                                 "Shutdown command received", "close"}));
  EXPECT_EQ(Queued(), (Calls{"S.W=2 $REALTIME"}));
}

TEST_F(EventSinkTest, SetupRefreshWithTheOwnSourceIdDoesNothing) {
  TSetupEventSink sink(owner_, pipeline_);
  // Both IDs count as the system's own, so each refresh only forgets the cached values.
  sink.OnRefresh(std::string(kOwnSourceId));
  sink.OnRefresh("{661ce1d3-ae03-4908-953e-882972dadd6d}");
  EXPECT_EQ(owner_.calls, (Calls{"forget", "forget"}));
}

// The publisher's call never sees an error of the system.
TEST_F(EventSinkTest, ErrorsOfTheOwnerStayInTheSink) {
  struct ThrowingOwner : RecordingOwner {
    // Only the two methods the tested handlers end with throw; the calls before them still go to
    // the recording base.
    bool RefreshParameters() override { throw std::runtime_error("boom"); }
    void DisconnectSink(TFamilyApp) override { throw std::runtime_error("boom"); }
  } owner;
  TSetupEventSink setup(owner, pipeline_);
  EXPECT_NO_THROW(setup.OnRefresh("{ANY}"));
  TEventSink rtu(TFamilyApp::kRtu, owner, pipeline_);
  EXPECT_NO_THROW(rtu.OnShutdown());
}

// A reading is dropped while no storage option is selected.
TEST_F(EventSinkTest, ReadingsAreDroppedWhileThePipelineDropsThem) {
  TEventSink sink(TFamilyApp::kRtu, owner_, pipeline_);
  // While dropping, the first reading never enters the queue; after switching back the second
  // does, so only value 3 is found.
  pipeline_.DropReadings(true);
  sink.OnReading({kRtuId, "$REALTIME", "01/02/2003 04:05:06,S.W,1"});
  pipeline_.DropReadings(false);
  sink.OnReading({kRtuId, "$REALTIME", "01/02/2003 04:05:06,S.W,3"});
  EXPECT_EQ(Queued(), (Calls{"S.W=3 $REALTIME"}));
}

}  // namespace
}  // namespace qv
