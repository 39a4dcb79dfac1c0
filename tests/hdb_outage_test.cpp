// The PostgreSQL server stops while readings flow through an HDB option and
// a log option: every reading sent is in the database or the backup log,
// the log option has them all, and the store comes back with the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
        << error.Message;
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

  // Ends every session on the database but that of `admin`, and waits
  // until they are gone.
  static void EndOtherSessions(IDbConnection& admin) {
    const char* others =
        " FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
    TDbError error;
    TDbRows rows;
    ASSERT_TRUE(
        admin.Execute(std::string("SELECT pg_terminate_backend(pid)") + others, {}, nullptr, error))
        << error.Message;
    for (int wait = 0; wait < 500; ++wait) {
      ASSERT_TRUE(admin.Execute(std::string("SELECT count(*) AS N") + others, {}, &rows, error))
          << error.Message;
      if (rows.Value(0, "N").AsInteger() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the sessions did not end";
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

// The HDB option's connection ends in the middle of a pipelined batch of
// texts near the column's 2,000 characters: libpq sends such a run in
// pieces, and the run breaks off while it goes out. The
// batch's readings and those after it are reported as an outage (backup log,
// reconnect), never as a connection stuck in pipeline mode; once reconnected
// the option stores again and the backup log is replayed: every reading is
// in the database.
TEST_F(HdbOutageTest, AConnectionLostInAPipelinedRunIsAnOutage) {
  lookup_->SetSensor("STN1", "TX", "Enable", "TRUE");
  lookup_->SetSensor("STN1", "TX", "IsText", "TRUE");
  auto admin = db_.Connect();
  std::vector<std::string> errors;
  // Reading `i` of STN1.TX: a long text that ends in its number.
  auto store = [&](int i) {
    const TimeValue time = EncodeTimeValue(2004, 3, 1, 0, 0, 0) + 60 * i;
    std::string info, error;
    list_.StoreDataValue("STN1", "TX", "$GOESTIMED", FormatText("%j", time),
                         std::string(1990, 'x') + std::to_string(i), true, info, error);
    if (!error.empty()) errors.push_back(error);
  };
  // A batch as the worker runs it: rolled back, its readings go again one
  // by one; `end_session` ends the option's session in the middle.
  auto batch = [&](int from, int to, bool end_session) {
    list_.BeginBatch();
    for (int i = from; i < to; ++i) {
      if (end_session && i == (from + to) / 2) EndOtherSessions(*admin);
      store(i);
    }
    if (list_.EndBatch()) return;
    list_.StartReplay();
    for (int i = from; i < to; ++i) store(i);
    list_.EndReplay();
  };
  batch(0, 150, false);
  ASSERT_TRUE(errors.empty()) << errors.front();
  batch(150, 300, true);
  batch(300, 320, false);
  // The health check finds the option down, and the reconnect brings it back.
  std::string info, error;
  EXPECT_FALSE(list_.CheckConnections(info, error));
  list_.DisconnectAll(info, error);
  ASSERT_TRUE(list_.ConnectAll("qvruradodud", info, error)) << error;
  batch(320, 340, false);
  for (int pass = 0; pass < 100 && list_.ReplayBackupLogs(50, info, error) > 0; ++pass) {
  }
  EXPECT_FALSE(errors.empty());
  size_t longest = 0;
  for (const std::string& text : errors) {
    EXPECT_EQ(text.find("pipeline mode"), std::string::npos) << text;
    longest = std::max(longest, text.size());
  }
  EXPECT_LE(longest, errors.front().size() + 8) << "an error text grows with each failure";
  TDbRows rows;
  TDbError db_error;
  ASSERT_TRUE(admin->Execute("SELECT count(*) AS N FROM QV_TXTDATA1", {}, &rows, db_error))
      << db_error.Message;
  EXPECT_EQ(rows.Value(0, "N").AsInteger(), 340);
  std::printf("340 readings: %zu error texts, the longest %zu characters\n", errors.size(),
              longest);
}

}  // namespace
}  // namespace qv
