/*
 * Checks how VersionLine cuts the build from short, long, empty and trailing-dot file versions,
 * that the program's file version starts with its product version, and that AliveTimeText is
 * year-first and zero-padded.
 */
#include "app/about_box.h"

#include <gtest/gtest.h>

#include "app/automation_object.h"
#include "platform/env/posix_env.h"
#include "text/time_value.h"

namespace qv {
namespace {

TEST(AboutBoxTest, VersionLineTakesTheBuildAfterTheThirdDot) {
  struct Case {
    std::string product, file, line;
  } cases[] = {
      {"2.0", "2.0.1.345", "Version 2.0 (Build 345)"}, {"0.1.0", "0.1.0", "Version 0.1.0 (Build )"},
      {"1.2", "1.2.3.4.5", "Version 1.2 (Build 4.5)"}, {"1.2", "", "Version 1.2 (Build )"},
      {"3", "3.0.0.", "Version 3 (Build )"},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionLine(c.product, c.file), c.line) << c.file;
}

TEST(AboutBoxTest, ProgramVersionsAgree) {
  // rfind with position 0 only tests for a match at the start, so 0 means the file version begins
  // with the product version.
  EXPECT_EQ(FileVersion().rfind(ProductVersion(), 0), 0u);
}

TEST(AliveTimeTextTest, YearFirstWithTwoDigitFields) {
  EXPECT_EQ(AliveTimeText(EncodeTimeValue(2003, 12, 31, 23, 59, 5)), "2003/12/31 23:59:05");
  EXPECT_EQ(AliveTimeText(EncodeTimeValue(1985, 1, 2, 0, 0, 0)), "1985/01/02 00:00:00");
  // Every field is padded, so any four-digit year gives 4+2+2+2+2+2 digits plus 5 separators and 1
  // space: 19 characters.
  EXPECT_EQ(AliveTimeText(PosixEnv()->Now()).size(), 19u);
}

}  // namespace
}  // namespace qv
