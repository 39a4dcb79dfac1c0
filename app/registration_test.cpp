/*
 * Tests the registration helpers against a scratch folder under the test temp directory. The tests
 * cover the XDG data-folder rule, the quoting of the Exec word, the two files written with their
 * exact paths and service text, and their removal, including a second removal with nothing left.
 */
#include "app/registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RegistrationTest, DataHomeFollowsTheXdgRule) {
  EXPECT_EQ(XdgDataHome("/data", "/home/op"), "/data");
  EXPECT_EQ(XdgDataHome("", "/home/op"), "/home/op/.local/share");
  // A relative XDG_DATA_HOME is ignored and HOME is used.
  EXPECT_EQ(XdgDataHome("relative/dir", "/home/op"), "/home/op/.local/share");
  EXPECT_EQ(XdgDataHome("", ""), "");
}

TEST(RegistrationTest, ExecQuotesAProgramPathThatNeedsIt) {
  EXPECT_NE(ServiceFileText("/opt/qv/bin/qvruradodud").find("\nExec=/opt/qv/bin/qvruradodud\n"),
            std::string::npos);
  EXPECT_NE(
      DesktopEntryText("/opt/QV Files/qvruradodud").find("\nExec=\"/opt/QV Files/qvruradodud\"\n"),
      std::string::npos);
  // The $ is escaped inside the quotes, so a backslash precedes it.
  EXPECT_NE(ServiceFileText("/opt/a$b/x").find("Exec=\"/opt/a\\$b/x\""), std::string::npos);
}

TEST(RegistrationTest, RegisterWritesBothFilesAndUnregisterRemovesThem) {
  const std::string home = ::testing::TempDir() + "qv-registration";
  // Leftovers of an earlier run are removed so the paths and contents checked are this run's.
  std::filesystem::remove_all(home);
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(RegisterServer(home, "/usr/bin/qvruradodud", written, error)) << error;
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], home + "/dbus-1/services/net.quvanet.QVRuraDodud.service");
  EXPECT_EQ(Contents(written[0]),
            "[D-BUS Service]\nName=net.quvanet.QVRuraDodud\nExec=/usr/bin/qvruradodud\n");
  EXPECT_EQ(written[1], home + "/applications/net.quvanet.QVRuraDodud.desktop");
  EXPECT_NE(Contents(written[1]).find("Name=QV RuraDodud\n"), std::string::npos);

  std::vector<std::string> removed;
  ASSERT_TRUE(UnregisterServer(home, removed, error)) << error;
  // The removed paths come back in the order written: service file, then desktop entry.
  EXPECT_EQ(removed, written);
  EXPECT_FALSE(std::filesystem::exists(written[0]));
  EXPECT_FALSE(std::filesystem::exists(written[1]));
  // Nothing left to remove is no error.
  removed.clear();
  EXPECT_TRUE(UnregisterServer(home, removed, error));
  EXPECT_TRUE(removed.empty());
}

TEST(RegistrationTest, NoDataHomeIsAnError) {
  std::vector<std::string> paths;
  std::string error;
  EXPECT_FALSE(RegisterServer("", "/usr/bin/qvruradodud", paths, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qv
