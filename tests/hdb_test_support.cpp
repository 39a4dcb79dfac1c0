/*
 * Runs the qvdb program against a test database and builds a PostgreSQL fixture whose schema qvdb
 * creates. SetUp skips without PostgreSQL; for kind "hdb" it drops two family tables first, then
 * needs `qvdb create` to exit 0 with one exact line.
 */
#include "tests/hdb_test_support.h"

#include <sys/wait.h>

#include <cstdio>

namespace qv {

int RunQvdb(const TestDatabase& db, const std::string& args, std::string& output) {
  // The paths are single-quoted, but `args` goes in as is, so it can hold several words; 2>&1 puts
  // stderr into `output`.
  const std::string command = std::string("'") + QV_QVDB_PROGRAM + "' --aliases '" + db.folder() +
                              "/aliases.conf' --data '" + db.folder() + "' " + args + " 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  // A run killed by a signal, or a failing pclose, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void HdbDatabaseTest::SetUp() {
  std::string why;
  if (!db_.Create(TestEngine::kPostgresql, why)) GTEST_SKIP() << why;
  // The test database comes with the family tables; the HDB schema keeps
  // stations and sensors behind views of the same names.
  if (kind_ == "hdb") {
    auto connection = db_.Connect();
    TDbError error;
    ASSERT_TRUE(connection->ExecuteScript("DROP TABLE QV_SITES, QV_SITESENSORS", error))
        << error.Message;
  }
  std::string out;
  ASSERT_EQ(RunQvdb(db_, "create --kind " + kind_ + " QVTEST", out), 0) << out;
  ASSERT_EQ(out, "QVTEST: the " + kind_ + " schema is in place\n");
}

}  // namespace qv
