#include "intake/event_sink.h"

#include <gtest/gtest.h>

#include "intake/source_ids.h"

namespace qv {
namespace {

// Writes down what the sinks ask of the main window.
class RecordingOwner : public IEventSinkOwner {
 public:
  void IntakeReading(std::string source_id, std::string data_type, std::string data_text) override {
    calls.push_back("intake " + source_id + "|" + data_type + "|" + data_text);
  }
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

TEST(EventSinkTest, AcquisitionSinksTakeReadingsAndShutdownNotices) {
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
    RecordingOwner owner;
    auto sink = CreateEventSink(c.app, owner);
    ASSERT_EQ(sink->Publisher(), c.app);
    sink->Invoke(1, {"{ID}", "$GOESTIMED", "01/02/2003 04:05:06,S.W,1"});
    sink->Invoke(3, {"ignored"});
    sink->Invoke(2, {});
    EXPECT_EQ(owner.calls,
              (Calls{"intake {ID}|$GOESTIMED|01/02/2003 04:05:06,S.W,1",
                     std::string(c.shutdown_message), "disconnect " + FamilyProgramName(c.app)}));
  }
}

TEST(EventSinkTest, MissingArgumentsCountAsEmptyTexts) {
  RecordingOwner owner;
  TRtuEventSink sink(owner);
  sink.Invoke(1, {"{ID}"});
  EXPECT_EQ(owner.calls, (Calls{"intake {ID}||"}));
}

TEST(EventSinkTest, SinksAnswerToTheirPublishersEventInterface) {
  RecordingOwner owner;
  TCalcEventSink calc(owner);
  EXPECT_TRUE(calc.AnswersTo("{d9b8dd22-f852-4ee2-b3d9-e4f805f00902}"));
  EXPECT_FALSE(calc.AnswersTo("{530AC2DA-78F2-4D78-8F0E-A85E335EDBEE}"));
  TSetupEventSink setup(owner);
  EXPECT_EQ(setup.EventInterfaceId(), "{149E4365-B895-4183-974E-C4F3E612A67E}");
}

TEST(EventSinkTest, SetupSinkRefreshesShutsDownAndTakesReadings) {
  RecordingOwner owner;
  TSetupEventSink sink(owner);
  sink.Invoke(1, {"{2849C8ED-3A55-4F9D-AFDE-BBFD64221914}"});
  sink.Invoke(2, {"{ANY}"});
  sink.Invoke(4, {"{ANY}"});
  sink.Invoke(5, {"{ID}", "$REALTIME", "text"});
  sink.Invoke(9, {"{ANY}"});
  sink.Invoke(3, {"{ANY}"});
  EXPECT_EQ(owner.calls, (Calls{"forget", "Refresh command received", "refresh", "forget",
                                "Refresh command received", "refresh", "intake {ID}|$REALTIME|text",
                                "forget", "Shutdown command received", "close"}));
}

TEST(EventSinkTest, SetupRefreshWithTheOwnSourceIdDoesNothing) {
  RecordingOwner owner;
  TSetupEventSink sink(owner);
  sink.Invoke(1, {std::string(kOwnSourceId)});
  sink.Invoke(2, {"{661ce1d3-ae03-4908-953e-882972dadd6d}"});
  EXPECT_EQ(owner.calls, (Calls{"forget", "forget"}));
}

// The publisher's call never sees an error of the system.
TEST(EventSinkTest, ErrorsOfTheOwnerStayInTheSink) {
  struct ThrowingOwner : RecordingOwner {
    bool RefreshParameters() override { throw std::runtime_error("boom"); }
  } owner;
  TSetupEventSink sink(owner);
  EXPECT_NO_THROW(sink.Invoke(1, {"{ANY}"}));
}

}  // namespace
}  // namespace qv
