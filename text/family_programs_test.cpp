#include "text/family_programs.h"

#include <gtest/gtest.h>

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
