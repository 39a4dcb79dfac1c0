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
