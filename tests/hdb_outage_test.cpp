// The PostgreSQL server stops while readings flow through an HDB option and
// a log option: every reading sent is in the database or the backup log,
// the log option has them all, and the store comes back with the server.
#include <gtest/gtest.h>

#include <set>

#include "platform/db/procedure_schema.h"
#include "storage/builtin_stores.h"
#include "storage/storage_groups.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/formatter.h"

namespace qv {
namespace {

class HdbOutageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Create(TestEngine::kPostgresql, why)) GTEST_SKIP() << why;
    if (!PgServerControlAvailable()) GTEST_SKIP() << "no control of the PostgreSQL server";
    TDbError error;
    auto connection = db_.Connect();
    ASSERT_TRUE(connection->ExecuteScript(
        "DROP TABLE QV_SITES, QV_SITESENSORS;" + ProcedureSchema("hdb") +
            "INSERT INTO QV_SITES (STATION_ID, ENABLED) VALUES ('STN1', 'Y')",
        error))
        << error.message;
    lookup_->SetSensor("STN1", "WL", "Enable", "TRUE");
    RegisterBuiltinStores();
    AddOption(kStoreHdb, db_.folder() + "/log/");
    AddOption(kStoreLogger, db_.folder() + "/all/");
    list_.PrimaryName = db_.alias();
    std::string info, error_text;
    ASSERT_TRUE(list_.ConnectAll("qvruradodud", info, error_text)) << error_text;
  }

  void TearDown() override { list_.Clear(); }

  void AddOption(uint8_t type, const std::string& folder) {
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup.Enabled = true;
    item->Setup.StoreType = type;
    item->Setup.DatabaseName = db_.alias();
    item->Setup.LogFolder = folder;
    item->Store = CreateStore(item->Setup, MakeContext(lookup_, {.Databases = &db_.provider()}));
    list_.Add(std::move(item));
  }

  // Reading `i` as the worker sends it: the value, the station times, then
  // the health check; a failed check disconnects and reconnects.
  void Send(int i) {
    const TimeValue time = EncodeTimeValue(2004, 3, 1, 0, 0, 0) + 60 * i;
    std::string info, error;
    const std::string tag = FormatText("%j", time);
    list_.StoreDataValue("STN1", "WL", "$GOESTIMED", tag, std::to_string(i) + ".5", false, info,
                         error);
    list_.UpdateLastPoll("STN1", tag, info, error);
    if (!list_.CheckConnections(info, error)) {
      ++reconnects_;
      list_.DisconnectAll(info, error);
      list_.ConnectAll("qvruradodud", info, error);
    }
  }

  TestDatabase db_;
  std::shared_ptr<TMemorySetupLookup> lookup_ = std::make_shared<TMemorySetupLookup>();
  TRuraDodudGroups list_;
  int reconnects_ = 0;
};

TEST_F(HdbOutageTest, EveryReadingIsKept) {
  int i = 0;
  for (; i < 10; ++i) Send(i);
  ASSERT_TRUE(StopPgServer());
  for (; i < 20; ++i) Send(i);
  EXPECT_GT(reconnects_, 0);
  ASSERT_TRUE(StartPgServer());
  for (; i < 30; ++i) Send(i);
  const std::set<int> stored = StoredDataValues(db_);
  const std::set<int> backed_up = LoggedValues(db_.folder() + "/log");
  const std::set<int> logged = LoggedValues(db_.folder() + "/all");
  int in_database = 0, in_backup = 0;
  for (int k = 0; k < 30; ++k) {
    EXPECT_TRUE(stored.count(k) || backed_up.count(k)) << "reading " << k << " was lost";
    EXPECT_TRUE(logged.count(k)) << "reading " << k << " is missing from the log option";
    in_database += static_cast<int>(stored.count(k));
    in_backup += static_cast<int>(backed_up.count(k));
  }
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(stored.count(k)) << k;
  for (int k = 21; k < 30; ++k) EXPECT_TRUE(stored.count(k)) << k;
  EXPECT_GE(in_backup, 9);
  std::printf("30 readings: %d in the database, %d in the backup log, %d reconnects\n", in_database,
              in_backup, reconnects_);
}

}  // namespace
}  // namespace qv
