// An alias whose libpq connection string names several hosts: the
// connection lands on the first host that answers as the string demands, so
// with target_session_attrs=read-write a store reaches whichever server is
// the primary now. Real servers: the one of scripts/with-services and, run
// with QV_PG_STANDBY, its streaming standby.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/platform_db_provider.h"

namespace qv {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class PgHostListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("QV_TEST_PG").empty() || Env("PGHOST").empty() || Env("PGPORT").empty()) {
      GTEST_SKIP() << "QV_TEST_PG unset; run under scripts/with-services";
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("qv-hostlist-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "nobody");
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Opens alias HA listed with `connection`; null with error_ set on failure.
  std::unique_ptr<IDbConnection> Open(const std::string& connection) {
    std::ofstream(folder_ / "aliases.conf")
        << "[HA]\nengine = postgresql\nconnection = " << connection << "\n";
    TPlatformDbProvider provider((folder_ / "aliases.conf").string(), folder_.string());
    return provider.Open({"HA", "", ""}, error_);
  }

  // Whether the server behind `connection` is a standby (in recovery).
  bool InRecovery(IDbConnection& connection) {
    TDbRows rows;
    EXPECT_TRUE(
        connection.Execute("SELECT pg_is_in_recovery()::text AS standby", {}, &rows, error_))
        << error_.Message;
    return !rows.empty() && rows.Value(0, "standby").AsText() == "true";
  }

  // A write the server accepts only as a primary.
  bool Writes(IDbConnection& connection) {
    return connection.ExecuteScript("CREATE TEMP TABLE qv_written (x integer)", error_);
  }

  std::filesystem::path folder_;
  TDbError error_;
};

// A host with no server first (a socket folder where nothing listens): the
// connection goes on to the next host.
TEST_F(PgHostListTest, HostWithoutServerIsPassedOver) {
  const std::string connection = "host=" + (folder_ / "nobody").string() + "," + Env("PGHOST") +
                                 " port=" + Env("PGPORT") + "," + Env("PGPORT") +
                                 " user=qv dbname=qvtest target_session_attrs=read-write";
  auto opened = Open(connection);
  ASSERT_NE(opened, nullptr) << error_.Message;
  EXPECT_FALSE(InRecovery(*opened));
  EXPECT_TRUE(Writes(*opened)) << error_.Message;
}

// The standby listed before the primary: read-write passes it over, any
// server at all takes it and then cannot write there.
TEST_F(PgHostListTest, ReadWriteSkipsTheStandby) {
  const std::string standby_port = Env("QV_PG_STANDBY_PORT");
  if (standby_port.empty()) GTEST_SKIP() << "no standby; run with QV_PG_STANDBY=async";
  const std::string hosts = "host=" + Env("PGHOST") + "," + Env("PGHOST") +
                            " port=" + standby_port + "," + Env("PGPORT") +
                            " user=qv dbname=qvtest";
  struct Case {
    const char* Attrs;
    bool OnStandby;
  };
  for (const Case& c : {Case{" target_session_attrs=read-write", false},
                        Case{" target_session_attrs=primary", false},
                        Case{" target_session_attrs=any", true}, Case{"", true}}) {
    SCOPED_TRACE(c.Attrs);
    auto opened = Open(hosts + c.Attrs);
    ASSERT_NE(opened, nullptr) << error_.Message;
    EXPECT_EQ(InRecovery(*opened), c.OnStandby);
    EXPECT_EQ(Writes(*opened), !c.OnStandby) << error_.Message;
    if (c.OnStandby) {
      EXPECT_EQ(error_.State, "25006") << error_.Message;
    }
  }
}

// Only standbys listed: read-write finds no server to take and says why.
TEST_F(PgHostListTest, NoPrimaryListedFailsToConnect) {
  const std::string standby_port = Env("QV_PG_STANDBY_PORT");
  if (standby_port.empty()) GTEST_SKIP() << "no standby; run with QV_PG_STANDBY=async";
  auto opened = Open("host=" + Env("PGHOST") + " port=" + standby_port +
                     " user=qv dbname=qvtest target_session_attrs=read-write");
  EXPECT_EQ(opened, nullptr);
  EXPECT_NE(error_.Message.find("read-only"), std::string::npos) << error_.Message;
}

}  // namespace
}  // namespace qv
