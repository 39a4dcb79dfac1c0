/*
 * Tests alias resolution against a file in a fresh temporary folder for each test. The folder is
 * named by process ID and test name so runs cannot share it, and TearDown removes it. Write
 * replaces the whole file, and Resolve always uses "/data" as the data folder.
 */
#include "platform/db/db_aliases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv {
namespace {

class DbAliasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("qv_aliases_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    file_ = (folder_ / "aliases.conf").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The stream opens without append, so each Write truncates the file and leaves exactly the given
  // text.
  void Write(const std::string& text) { std::ofstream(file_) << text; }

  bool Resolve(const std::string& alias, TDbAliasTarget& target, std::string& error) {
    return ResolveDbAlias(alias, file_, "/data", target, error);
  }

  std::filesystem::path folder_;
  std::string file_;
};

TEST_F(DbAliasesTest, UnlistedAliasOpensAFileInTheDataFolder) {
  TDbAliasTarget target;
  std::string error;
  ASSERT_TRUE(Resolve("QVDATA", target, error)) << error;  // no file at all
  EXPECT_EQ(target.Engine, TDbEngine::kSqlite);
  EXPECT_EQ(target.Path, "/data/QVDATA.db");
  // Each of these is empty, a dot name, or holds a slash, a backslash or a control character, so
  // IsFileName refuses it and no path is built.
  for (const char* bad : {"", ".", "..", "../etc/x", "a/b", "a\\b", "a\nb"}) {
    EXPECT_FALSE(Resolve(bad, target, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(DbAliasesTest, ListedAliasesIgnoreCase) {
  // The text mixes an indented key with a padded, mixed-case value, CRLF endings in the middle
  // section, a "#" inside a value, and a section that has no engine line.
  Write(
      "# aliases\n"
      "[QVDATA]\n"
      "  engine = SQLite \n"
      "path = sub/qv.db\n"
      "busy_timeout = 250\n"
      "\n"
      "[Hdb]\r\n"
      "engine = postgresql\r\n"
      "connection = host=/tmp dbname=hdb password=a#b\r\n"
      "[ABS]\n"
      "path = /var/lib/x.db\n");
  TDbAliasTarget target;
  std::string error;
  ASSERT_TRUE(Resolve("qvdata", target, error)) << error;
  EXPECT_EQ(target.Path, "/data/sub/qv.db");
  EXPECT_EQ(target.BusyTimeoutMs, 250);
  ASSERT_TRUE(Resolve("HDB", target, error)) << error;
  EXPECT_EQ(target.Engine, TDbEngine::kPostgresql);
  EXPECT_EQ(target.Connection, "host=/tmp dbname=hdb password=a#b");
  // ABS names no engine and so stays SQLite. Its absolute path is kept, and its busy timeout is
  // back to 5000 because each resolve starts from a fresh target.
  ASSERT_TRUE(Resolve("abs", target, error)) << error;
  EXPECT_EQ(target.Path, "/var/lib/x.db");
  EXPECT_EQ(target.BusyTimeoutMs, 5000);
}

TEST_F(DbAliasesTest, MalformedEntriesAreReportedWithTheirLine) {
  struct Case {
    const char* Text;
    const char* MessagePart;
  };
  const Case cases[] = {
      {"[A]\nengine = oracle\n", "aliases.conf:2: unknown engine"},
      {"[A]\npath\n", "aliases.conf:2: expected key = value"},
      {"[A]\ncolour = red\n", "unknown key"},
      {"[A]\nbusy_timeout = soon\n", "busy_timeout"},
      {"[A]\nengine = sqlite\n", "names no path"},
      {"[A]\nengine = postgresql\n", "names no connection"},
  };
  for (const Case& c : cases) {
    Write(c.Text);
    TDbAliasTarget target;
    std::string error;
    EXPECT_FALSE(Resolve("a", target, error)) << c.Text;
    EXPECT_NE(error.find(c.MessagePart), std::string::npos) << error;
  }
  // A fault in another alias's section does not matter.
  Write("[B]\nengine = oracle\n[A]\npath = a.db\n");
  TDbAliasTarget target;
  std::string error;
  EXPECT_TRUE(Resolve("a", target, error)) << error;
}

}  // namespace
}  // namespace qv
