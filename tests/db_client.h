// The rows of a test database as the engines' own command-line clients
// (sqlite3, psql) print them: an independent look at what a store wrote.
#ifndef QV_TESTS_DB_CLIENT_H_
#define QV_TESTS_DB_CLIENT_H_

#include <string>
#include <vector>

#include "tests/db_test_support.h"

namespace qv {

// One line per row, columns joined with "|", SQL NULL printed as "NULL".
// Fails the test when the client cannot run the statement.
std::vector<std::string> ClientRows(const TestDatabase& db, const std::string& sql);

// The single value of a one-row, one-column query; "" when there is no row.
std::string ClientValue(const TestDatabase& db, const std::string& sql);

// The keys and template names of every station, sensor and decoding step
// (QV_SITES, QV_SITESENSORS, QV_SITESENSORSDECODE), in key order.
std::vector<std::string> SetupKeyRows(const TestDatabase& db);

}  // namespace qv

#endif  // QV_TESTS_DB_CLIENT_H_
