// A reading whose "stored" text the worker posted survives the process
// being killed (SIGKILL) right after: the texts of a batch go out only once
// its transaction is durable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "intake/work_thread.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_server.h"
#include "storage/store_types.h"
#include "storage/testing/memory_setup_lookup.h"
#include "tests/db_test_support.h"
#include "text/time_value.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr char kStoredMark[] = "Inserted or updated last value";

// The child: a worker storing a flood of readings in batches, writing every
// posted "stored" text to `out` as it comes. Never returns.
[[noreturn]] void StoreUntilKilled(TestDatabase& db, int out) {
  auto lookup = std::make_shared<TMemorySetupLookup>();
  lookup->SetSensor("STN1", "WL", "Enable", "TRUE");
  TRuraDodudGroups list;
  auto item = std::make_unique<TRuraDodudGroupItem>();
  item->Setup.Enabled = true;
  item->Setup.StoreType = kStoreOracle;
  item->Setup.DatabaseName = db.alias();
  item->Setup.LogFolder = db.folder() + "/log/";
  item->Store = std::make_unique<TDbServer>(item->Setup, MakeContext(lookup), &db.provider());
  list.Add(std::move(item));
  list.PrimaryName = db.alias();
  std::string info, error;
  if (!list.ConnectAll("qvruradodud", info, error)) _exit(3);
  TDataAvailableEvent event;
  TInputStationSensorBuffer input(nullptr, event);
  TOutputBuffer output(nullptr);
  TWorkerShared shared;
  shared.DetailLevel = kDetailLow;
  TWorkerContext context;
  context.Clock = PosixEnv();
  context.Input = &input;
  context.Output = &output;
  context.DataAvailable = &event;
  context.Groups = &list;
  context.Shared = &shared;
  context.BatchLimit = 1000;
  TWorkThread worker(context);
  worker.Start();
  std::thread producer([&] {
    for (int n = 0;; ++n) {
      input.Push(std::make_unique<TInputSensorItem>("STN1", std::to_string(n), rkData, rsRtu,
                                                    EncodeTimeValue(2004, 1, 1, 0, 0, 0) + 60 * n,
                                                    "$GOESTIMED", "WL"));
      event.SignalDataAvailable();
    }
  });
  for (;;) {
    std::string text;
    TMessageLevel level;
    while (output.Pop(text, level)) {
      if (text.rfind(kStoredMark, 0) != 0) continue;
      text = text.substr(text.rfind(' ') + 1) + "\n";
      if (write(out, text.data(), text.size()) < 0) _exit(4);
    }
    std::this_thread::sleep_for(100us);
  }
}

TEST(BatchKillTest, AReadingReportedStoredSurvivesSigkill) {
  TestDatabase db;
  std::string why;
  ASSERT_TRUE(db.Create(TestEngine::kSqlite, why)) << why;
  {
    auto connection = db.Connect();
    TDbError error;
    ASSERT_TRUE(connection->ExecuteScript(
        "INSERT INTO QV_SITES (STATION_ID) VALUES ('STN1');"
        "INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED) VALUES "
        "('STN1','WL','Y')",
        error))
        << error.Message;
  }
  RegisterDbServer();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    StoreUntilKilled(db, pipe_fds[1]);
  }
  close(pipe_fds[1]);
  FILE* in = fdopen(pipe_fds[0], "r");
  std::set<int> reported;
  char line[64];
  // Killed in the middle of the flood, right after a "stored" text came.
  while (reported.size() < 2500 && std::fgets(line, sizeof line, in)) {
    reported.insert(std::atoi(line));
  }
  kill(child, SIGKILL);
  // Texts already in the pipe were posted before the kill.
  while (std::fgets(line, sizeof line, in)) reported.insert(std::atoi(line));
  fclose(in);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
  ASSERT_GE(reported.size(), 2500u);
  const std::set<int> stored = StoredDataValues(db);
  for (int value : reported) ASSERT_TRUE(stored.count(value)) << value << " reported, not stored";
}

}  // namespace
}  // namespace qv
