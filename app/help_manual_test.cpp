/*
 * Checks the order of the candidates for a fixed folder. It then builds a temporary tree to show
 * that the installed copy is found until a copy beside the program exists, which then wins.
 */
#include "app/help_manual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

TEST(HelpManualTest, LooksBesideTheProgramThenInTheInstalledDocs) {
  const std::vector<std::string> candidates = ManualCandidates("/opt/qv/bin");
  ASSERT_GE(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/opt/qv/bin/qvruradodud.html");
  EXPECT_EQ(candidates[1], "/opt/qv/bin/../share/doc/qvruradodud/qvruradodud.html");
}

TEST(HelpManualTest, FindsTheFirstThatExists) {
  const std::string root = ::testing::TempDir() + "qv-manual/";
  // Cleared first so that a copy left beside the program by an earlier run cannot answer the first
  // lookup.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "bin");
  std::filesystem::create_directories(root + "share/doc/qvruradodud");
  std::ofstream(root + "share/doc/qvruradodud/qvruradodud.html") << "<html></html>";
  EXPECT_EQ(
      FindManual(root + "bin/"),
      std::filesystem::weakly_canonical(root + "share/doc/qvruradodud/qvruradodud.html").string());
  std::ofstream(root + "bin/qvruradodud.html") << "<html></html>";
  // The folder is passed without a trailing slash this time, which also checks that the slash is
  // added.
  EXPECT_EQ(FindManual(root + "bin"),
            std::filesystem::weakly_canonical(root + "bin/qvruradodud.html").string());
  // The manual of the source tree is found from anywhere.
  EXPECT_FALSE(FindManual(root + "elsewhere").empty());
}

}  // namespace
}  // namespace qv
