/*
 * Runs SQL through the engine's own command-line client, sqlite3 or psql, over a shell pipe, and
 * returns what it prints line by line. Each call first writes the statement to a script file in
 * the database folder. ClientValue and SetupKeyRows are built on ClientRows.
 */
#include "tests/db_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace qv {

std::vector<std::string> ClientRows(const TestDatabase& db, const std::string& sql) {
  // Every call from this process writes to the same script name, so calls must not overlap.
  const std::string script = db.folder() + "/client_" + std::to_string(getpid()) + ".sql";
  std::ofstream(script) << sql << ";\n";
  std::string command;
  if (db.engine() == TestEngine::kSqlite) {
    command = "sqlite3 -batch -bail -noheader -nullvalue NULL -separator '|' '" + db.sqlite_path() +
              "' < '" + script + "' 2>&1";
  } else {
    // PGOPTIONS sets the search path to the test schema. ON_ERROR_STOP makes a failing statement
    // end psql with a nonzero status.
    command = "PGOPTIONS='-c search_path=" + db.pg_schema() +
              "' psql -X -q -A -t -v ON_ERROR_STOP=1 -P null=NULL -F '|' -f '" + script + "' 2>&1";
  }
  std::vector<std::string> lines;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return lines;
  }
  std::string line;
  for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  // release() hands the stream to pclose exactly once. On failure the first printed line is shown,
  // and since stderr is joined to the output, that can be the client's error text.
  const int status = pclose(pipe.release());
  EXPECT_EQ(status, 0) << sql << "\n" << (lines.empty() ? "" : lines.front());
  return lines;
}

// A row whose value is empty also gives "".
std::string ClientValue(const TestDatabase& db, const std::string& sql) {
  const std::vector<std::string> rows = ClientRows(db, sql);
  return rows.empty() ? "" : rows.front();
}

std::vector<std::string> SetupKeyRows(const TestDatabase& db) {
  std::vector<std::string> rows;
  for (const char* sql :
       {"SELECT STATION_ID, TEMPLATE_NAME FROM QV_SITES ORDER BY 1",
        "SELECT STE_STATION_ID, SENSORNAME, TEMPLATE_NAME FROM QV_SITESENSORS ORDER BY 1, 2",
        "SELECT STATION, SENSOR, SEQNUM, TEMPLATE_NAME FROM QV_SITESENSORSDECODE ORDER BY 1, 2, "
        "3"}) {
    const std::vector<std::string> more = ClientRows(db, sql);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

}  // namespace qv
