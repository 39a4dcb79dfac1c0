// A database that goes away mid-run: every reading sent through the option
// list ends up in the database or in the backup log, and the health check
// and reconnection bring the store back once the database returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "storage/db/db_server.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

class DbOutageTest : public ::testing::Test {
 protected:
  void Open(TestEngine engine) {
    std::string why;
    if (!db_.Create(engine, why)) GTEST_SKIP() << why;
    if (engine == TestEngine::kPostgresql && !PgServerControlAvailable()) {
      GTEST_SKIP() << "no control of the PostgreSQL server; run under scripts/with-services";
    }
    SeedSensor();
    lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
    RegisterDbServer();
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = kStoreOracle;
    item->Setup.DatabaseName = db_.alias();
    item->Setup.LogFolder = db_.folder() + "/log/";
    item->Store = CreateStore(item->Setup, MakeContext(lookup_, {.Databases = &db_.provider()}));
    list_.Add(std::move(item));
    list_.PrimaryName = db_.alias();
    std::string info, error;
    ASSERT_TRUE(list_.ConnectAll("qvruradodud", info, error)) << error;
  }

  void TearDown() override { list_.Clear(); }

  void SeedSensor() {
    TDbError error;
    auto connection = db_.Connect();
    ASSERT_TRUE(connection->ExecuteScript(
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES ('STN1','WL','Y')",
        error))
        << error.Message;
  }

  // Sends reading `i` the way the worker does: the value, then the health
  // check; a failed check disconnects and reconnects every option.
  void Send(int i) {
    const std::string tag = FormatText("%j", EncodeTimeValue(2004, 3, 1, 0, 0, 0) + 60 * i);
    std::string info, error;
    list_.StoreDataValue("STN1", "WL", "$GOESTIMED", tag, std::to_string(i) + ".5", false, info,
                         error);
    if (!list_.CheckConnections(info, error)) {
      ++reconnects_;
      list_.DisconnectAll(info, error);
      list_.ConnectAll("qvruradodud", info, error);
    }
  }

  std::set<int> StoredValues() { return StoredDataValues(db_); }
  std::set<int> BackedUpValues() { return LoggedValues(db_.folder() + "/log"); }

  void ExpectEveryReadingKept(int count) {
    const std::set<int> stored = StoredValues();
    const std::set<int> backed_up = BackedUpValues();
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(stored.count(i) || backed_up.count(i)) << "reading " << i << " was lost";
    }
    EXPECT_FALSE(backed_up.empty());
  }

  TestDatabase db_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  TRuraDodudGroups list_;
  int reconnects_ = 0;
};

TEST_F(DbOutageTest, PostgresqlServerStopsAndReturns) {
  Open(TestEngine::kPostgresql);
  int i = 0;
  for (; i < 10; ++i) Send(i);
  ASSERT_TRUE(StopPgServer());
  for (; i < 20; ++i) Send(i);
  EXPECT_GT(reconnects_, 0);
  ASSERT_TRUE(StartPgServer());
  const int before = reconnects_;
  for (; i < 30; ++i) Send(i);
  // One more reconnection at most, then every reading is stored again.
  EXPECT_LE(reconnects_, before + 1);
  const std::set<int> stored = StoredValues();
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(stored.count(k)) << k;
  for (int k = 21; k < 30; ++k) EXPECT_TRUE(stored.count(k)) << k;
  ExpectEveryReadingKept(30);
}

TEST_F(DbOutageTest, SqliteFileDeleted) {
  Open(TestEngine::kSqlite);
  int i = 0;
  for (; i < 10; ++i) Send(i);
  const std::set<int> before = StoredValues();
  ASSERT_EQ(before.size(), 10u);
  ASSERT_TRUE(std::filesystem::remove(db_.sqlite_path()));
  for (; i < 20; ++i) Send(i);
  EXPECT_GT(reconnects_, 0);
  // The reconnection made a new, empty database; the readings of the gap
  // are in the backup log. Once the sensor is set up again they are stored.
  SeedSensor();
  for (; i < 30; ++i) Send(i);
  const std::set<int> after = StoredValues();
  for (int k = 20; k < 30; ++k) EXPECT_TRUE(after.count(k)) << k;
  const std::set<int> backed_up = BackedUpValues();
  for (int k = 10; k < 20; ++k) EXPECT_TRUE(backed_up.count(k)) << k;
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(before.count(k) || backed_up.count(k)) << k;
}

}  // namespace
}  // namespace qv
