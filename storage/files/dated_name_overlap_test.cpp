/*
 * Tests DatedNamesOverlap and SameDatedNames on patterns built inside a TTestFolder that holds a
 * LOG folder. Every pair is checked in both orders, since the answer must not depend on which set
 * comes first. Where the sets overlap, the example must be the shared name, rooted at the test
 * folder, with the first set's digits for TTestFolder::kNow (20260425 in the cases). The cases
 * cover several spellings of one folder, letter case, date parts in other orders, extensions,
 * stations, and a linked folder.
 */
#include "storage/files/dated_name_overlap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/testing/test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr auto kBlank = TStationNameStyle::kBlank;
constexpr auto kPacked = TStationNameStyle::kPacked;

// One set of dated names.
struct Names {
  const char* picture;
  const char* folder;  // "@" stands for the working folder, absolute
  int mode = 0;
  TStationNameStyle style = kBlank;
};

struct OverlapCase {
  Names a;
  Names b;
  const char* example;  // the name both give, after the working folder; null: none
};

class DatedNameOverlapTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_.Path() / "LOG"); }

  TDatedNamePattern Pattern(const Names& names) const {
    std::string folder = names.folder;
    // A leading "@" becomes root_, an absolute spelling of the folder that the relative cases
    // name.
    if (!folder.empty() && folder[0] == '@') folder = root_ + folder.substr(1);
    // Passing kNow gives each digit its example value, which the expected examples rely on.
    return TDatedNamePattern(names.picture, folder, ".log", names.mode, names.style,
                             TTestFolder::kNow);
  }

  TTestFolder folder_{"overlap"};
  // Declared after folder_, so folder_ already exists when this reference binds.
  const std::string& root_ = folder_.Root();
};

// Names compare from the root, letters ignoring case, a date digit as any
// digit and a station as any run of characters; the example takes today's
// digits of the first set.
TEST_F(DatedNameOverlapTest, NamesThatTwoSetsShare) {
  // Upper-case "YYYYMMDD" is literal letters, not digits, so it shares no name. A picture without
  // an extension takes ".log". "ddmmyyyy" and "mmddyyyy" share "25042026". Mode 3 also appends a
  // station that mode 1 never has. The literal folder "PUMP7 LOG\\" meets a mode 1 station.
  // kPacked joins the station straight to the digits, so "P" fits it. With "@LOG\\" in mode 1, the
  // station comes before the file name.
  const OverlapCase cases[] = {
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.log", "LOG\\"}, "LOG/20260425.log"},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.log", "./LOG/"}, "LOG/20260425.log"},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.log", "@LOG\\"}, "LOG/20260425.log"},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.log", "OTHER\\..\\LOG\\"}, "LOG/20260425.log"},
      {{"yyyymmdd.log", "LOG\\"}, {"YYYYMMDD.LOG", "log\\"}, nullptr},  // markers are lower case
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.LOG", "log\\"}, "LOG/20260425.log"},
      {{"ddmmyyyy.log", "LOG\\"}, {"mmddyyyy.log", "LOG\\"}, "LOG/25042026.log"},
      {{"yyyymmdd.log", "LOG\\"}, {"yymmdd.log", "LOG\\"}, nullptr},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.xml", "LOG\\"}, nullptr},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.log", "LOG\\OLD\\"}, nullptr},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd", "LOG\\"}, "LOG/20260425.log"},  // ".log" default
      {{"QLyymmdd.Log", "LOG\\"}, {"QLyymmdd.XML", "LOG\\"}, nullptr},
      {{"yyyymmdd.log", "LOG\\"}, {"yyyymmdd.log", "LOG\\", 1}, nullptr},
      {{"yyyymmdd.log", "LOG\\", 1}, {"yyyymmdd.log", "LOG\\", 1}, "<station> LOG/20260425.log"},
      {{"yyyymmdd.log", "PUMP7 LOG\\"}, {"yyyymmdd.log", "LOG\\", 1}, "PUMP7 LOG/20260425.log"},
      {{"yyyymmdd.log", "LOG\\", 1}, {"yyyymmdd.log", "LOG\\", 3}, nullptr},
      {{"yyyymmdd.log", "LOG\\", 2}, {"yyyymmdd.log P1", "LOG\\"}, "LOG/20260425.log P1"},
      {{"yyyymmdd.log", "@LOG\\", 1}, {"yyyymmdd.log", "LOG\\"}, nullptr},
      {{"yyyymmdd.log", "@LOG\\", 1}, {"P7 yyyymmdd.log", "LOG\\"}, "LOG/P7 20260425.log"},
      {{"yyyymmdd.xml", "LOG\\", 1, kPacked}, {"Pyyyymmdd.xml", "LOG\\"}, "LOG/P20260425.xml"},
      {{"yyyymmdd.xml", "LOG\\", 1, kPacked}, {"yyyymmdd.xml", "LOG\\"}, nullptr},
  };
  for (const OverlapCase& c : cases) {
    // Preset so that an example left unwritten is caught.
    std::string example = "unset";
    const bool overlap = DatedNamesOverlap(*folder_.Env(), Pattern(c.a), Pattern(c.b), &example);
    const std::string what = std::string(c.a.picture) + " in " + c.a.folder + " mode " +
                             std::to_string(c.a.mode) + " / " + c.b.picture + " in " + c.b.folder +
                             " mode " + std::to_string(c.b.mode);
    EXPECT_EQ(overlap, c.example != nullptr) << what;
    // The reverse call passes no example, which must not change the answer.
    EXPECT_EQ(DatedNamesOverlap(*folder_.Env(), Pattern(c.b), Pattern(c.a)), overlap)
        << "either way: " << what;
    if (overlap && c.example != nullptr) {
      EXPECT_EQ(example, root_ + c.example) << what;
    }
  }
}

// A folder reached through a link is the folder it links to.
TEST_F(DatedNameOverlapTest, LinkedFolderIsTheSameFolder) {
  // ALIAS links to LOG, so both resolve to one absolute root.
  fs::create_directory_symlink(folder_.Path() / "LOG", folder_.Path() / "ALIAS");
  EXPECT_TRUE(DatedNamesOverlap(*folder_.Env(), Pattern({"yyyymmdd.log", "ALIAS\\"}),
                                Pattern({"yyyymmdd.log", "LOG\\"})));
  // An absolute "@LOG/" with a forward slash and the relative link spell the same names.
  EXPECT_TRUE(SameDatedNames(*folder_.Env(), Pattern({"yyyymmdd.log", "ALIAS\\"}),
                             Pattern({"yyyymmdd.log", "@LOG/"})));
}

TEST_F(DatedNameOverlapTest, SameNamesNeedTheSameDatePartsInTheSamePlaces) {
  // Letters match ignoring case, and "./LOG" without a trailing separator is still the LOG folder.
  EXPECT_TRUE(SameDatedNames(*folder_.Env(), Pattern({"QLyymmdd.Log", "LOG\\"}),
                             Pattern({"qlyymmdd.log", "./LOG"})));
  // These overlap but are not the same: the same digit places belong to other date parts.
  EXPECT_FALSE(SameDatedNames(*folder_.Env(), Pattern({"ddmmyyyy.log", "LOG\\"}),
                              Pattern({"mmddyyyy.log", "LOG\\"})));
  EXPECT_FALSE(SameDatedNames(*folder_.Env(), Pattern({"QLyymmdd.Log", "LOG\\"}),
                              Pattern({"QLyyyymmdd.Log", "LOG\\"})));
  EXPECT_FALSE(SameDatedNames(*folder_.Env(), Pattern({"yyyymmdd.log", "LOG\\"}),
                              Pattern({"yyyymmdd.log", "LOG\\", 1})));
}

}  // namespace
}  // namespace qv
