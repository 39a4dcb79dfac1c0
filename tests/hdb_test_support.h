// A PostgreSQL test database with the HDB schema, made by qvdb as an
// operator makes it, and psql as an independent client of it.
#ifndef QV_TESTS_HDB_TEST_SUPPORT_H_
#define QV_TESTS_HDB_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db_client.h"

namespace qv {

using Rows = std::vector<std::string>;

// Runs qvdb with the aliases and data folder of `db`; the exit status, and
// stdout and stderr together in `output`.
int RunQvdb(const TestDatabase& db, const std::string& args, std::string& output);

// Skips the test without PostgreSQL; otherwise a database with the schema
// of `qvdb create --kind KIND` (kind_: "hdb", whose stations and sensors
// tables are replaced by views, or "insql").
class HdbDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  Rows Client(const std::string& sql) { return ClientRows(db_, sql); }

  std::string kind_ = "hdb";
  TestDatabase db_;
};

}  // namespace qv

#endif  // QV_TESTS_HDB_TEST_SUPPORT_H_
