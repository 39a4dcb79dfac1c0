#include "text/family_programs.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "text/data_type_tags.h"

namespace qv {
namespace {

TEST(FamilyPrograms, NamesOfEveryProgram) {
  struct Case {
    TFamilyApp app;
    const char* program;
    const char* word;
    const char* bus_name;
  };
  const Case cases[] = {
      {TFamilyApp::kSetup, "qvsetup", "setup", "net.quvanet.QVSetup"},
      {TFamilyApp::kDecode, "qvdecode", "decode", "net.quvanet.QVDecode"},
      {TFamilyApp::kMDecode, "qvmdecode", "mdecode", "net.quvanet.QVMDecode"},
      {TFamilyApp::kRtu, "qvrtu", "rtu", "net.quvanet.QVRtu"},
      {TFamilyApp::kMBRtu, "qvmbrtu", "mbrtu", "net.quvanet.QVMBRtu"},
      {TFamilyApp::kCalc, "qvcalc", "calc", "net.quvanet.QVCalc"},
      {TFamilyApp::kAlarm, "qvalarm", "alarm", "net.quvanet.QVAlarm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FamilyAppIdentity(c.app).App, c.app) << c.program;
    EXPECT_EQ(FamilyProgramName(c.app), c.program);
    EXPECT_EQ(FamilyProgramWord(c.app), c.word);
    EXPECT_EQ(FamilyAppIdentity(c.app).BusName, c.bus_name);
  }
}

TEST(FamilyPrograms, BothDecodersShareTheDecoderIds) {
  const TFamilyAppIdentity& goes = FamilyAppIdentity(TFamilyApp::kDecode);
  const TFamilyAppIdentity& eumetsat = FamilyAppIdentity(TFamilyApp::kMDecode);
  EXPECT_EQ(goes.InterfaceId, eumetsat.InterfaceId);
  EXPECT_EQ(goes.EventInterfaceId, eumetsat.EventInterfaceId);
  EXPECT_NE(goes.ClassId, eumetsat.ClassId);
  for (const TFamilyAppIdentity& identity : kFamilyApps)
    EXPECT_NE(identity.InterfaceId, kOwnSourceId);
}

// The orders the control walks the siblings in come from the rows' ranks.
TEST(FamilyPrograms, SiblingOrdersFollowTheRanks) {
  using enum TFamilyApp;
  constexpr auto connect = SiblingsBy<&TFamilyAppIdentity::ConnectRank>();
  constexpr auto disconnect = SiblingsBy<&TFamilyAppIdentity::DisconnectRank>();
  EXPECT_EQ(connect, (std::array{kMDecode, kDecode, kRtu, kMBRtu, kCalc, kAlarm}));
  EXPECT_EQ(disconnect, (std::array{kCalc, kAlarm, kRtu, kMBRtu, kDecode, kMDecode}));
}

// Every sibling says its connection, is subscribed to tags and has a rule
// for being in use; the setup application has neither tags nor rule.
TEST(FamilyPrograms, EverySiblingRowIsComplete) {
  for (const TFamilyAppIdentity& app : kFamilyApps) {
    const std::string program = FamilyProgramName(app.App);
    EXPECT_FALSE(app.ShutdownWords.empty()) << program;
    if (app.App == TFamilyApp::kSetup) {
      EXPECT_TRUE(app.Tags.empty());
      EXPECT_TRUE(app.InUseFields.empty() && app.InUseListWord.empty());
      continue;
    }
    EXPECT_FALSE(app.Connected.empty() || app.NotRunning.empty() || app.Unable.empty()) << program;
    EXPECT_FALSE(app.Tags.empty()) << program;
    for (std::string_view tag : app.Tags) EXPECT_EQ(tag.substr(0, 1), "$") << program;
    EXPECT_NE(app.InUseFields.empty(), app.InUseListWord.empty()) << program;
  }
}

// What every program's readings make, tag by tag: "D" data, "Q" quality,
// "A" alarm, "B" battery, "-" no record. The setup application sends no
// readings of its own (its data events carry the sender's source ID).
TEST(FamilyPrograms, RecordKindOfEveryProgramsTags) {
  constexpr std::string_view tags[] = {
      "$GOESTIMED", "$GOESRANDOM", "$TIMETAG",  "$REALTIME",  "$CURRENT", "$QUALITY",  "$ALARM",
      "$BATTERY",   "$LASTUPDATE", "$LASTPOLL", "$LASTPOLLE", "$STATUS",  "$goestimed"};
  struct Case {
    TFamilyApp app;
    const char* kinds;  // one letter per tag
    const char* sends;  // the row's Kinds
  };
  using enum TFamilyApp;
  const Case cases[] = {
      {kSetup, "-------------", ""},      {kDecode, "DDDDDQAB-----", "DQB"},
      {kMDecode, "DDDDDQAB-----", "DQB"}, {kRtu, "DDDDDQAB-----", "DQB"},
      {kMBRtu, "DDDDDQAB-----", "DQB"},   {kCalc, "DDDDDQAB-----", "D"},
      {kAlarm, "AAAAAQAB-----", "A"},
  };
  ASSERT_EQ(std::size(cases), kFamilyAppCount);
  const std::string letters = "DQA-B-";  // indexed by TRecordKind
  for (const Case& c : cases) {
    const TFamilyAppIdentity& app = FamilyAppIdentity(c.app);
    const std::string program = FamilyProgramName(c.app);
    const TFamilyAppIdentity* sender = c.app == kSetup ? nullptr : SenderOf(app.Source);
    std::string made, sends;
    for (std::string_view tag : tags) {
      TRecordKind kind = rkLastPoll;
      made += sender != nullptr && KindOfReading(*sender, tag, kind) ? letters[kind] : '-';
    }
    for (TRecordKind kind : app.Kinds) sends += letters[kind];
    EXPECT_EQ(made, c.kinds) << program;
    EXPECT_EQ(sends, c.sends) << program;
  }
}

// Every source names the program that stands for it; the decoders share one.
TEST(FamilyPrograms, EverySourceHasItsSender) {
  const std::pair<TRecordSource, TFamilyApp> cases[] = {
      {rsRtu, TFamilyApp::kRtu},   {rsMBRtu, TFamilyApp::kMBRtu}, {rsDecode, TFamilyApp::kDecode},
      {rsCalc, TFamilyApp::kCalc}, {rsAlarm, TFamilyApp::kAlarm},
  };
  for (const auto& [source, app] : cases) {
    ASSERT_NE(SenderOf(source), nullptr) << int{source};
    EXPECT_EQ(SenderOf(source)->App, app) << int{source};
  }
  EXPECT_EQ(SenderOf(static_cast<TRecordSource>(5)), nullptr);
}

TEST(DataTypeTags, OnlyTheFamilysTagsExactly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"$GOESTIMED", true},   {"$FREQUENCY_ERROR", true},
      {"$INTLRANDOM", true},  {"$goestimed", false},
      {"GOESTIMED", false},   {"RTURT", false},
      {"$GOESTIMED ", false}, {"", false},
      {"$", false},
  };
  for (const auto& [tag, known] : cases) EXPECT_EQ(IsDataTypeTag(tag), known) << tag;
}

}  // namespace
}  // namespace qv
