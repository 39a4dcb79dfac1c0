// The schemas the database stores write to agree with each other and with
// the statements of the stores: the SQLite and PostgreSQL scripts create
// the same tables and columns, every column a data statement names is in
// both, and both stored-procedure schemas define the data and setup
// functions with the parameters the stores bind.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/db/family_schema.h"
#include "platform/db/procedure_schema.h"
#include "storage/db/data_statements.h"
#include "storage/db/procedure_setup.h"
#include "storage/db/procedure_statements.h"
#include "storage/db/setup_columns.h"

namespace qv {
namespace {

using TTables = std::map<std::string, std::set<std::string>>;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The first name of `text`; a quoted name (a reserved word) without its
// quotes.
std::string FirstWord(const std::string& text) {
  static const std::regex word(R"(^\s*"?(\w+))");
  std::smatch match;
  return std::regex_search(text, match, word) ? Upper(match[1]) : "";
}

// The columns of every CREATE TABLE of a script; key and constraint lines
// are not columns.
TTables TablesOf(std::string_view script) {
  static const std::regex table(R"(CREATE TABLE IF NOT EXISTS (\w+) \(([\s\S]*?)\n\);)");
  static const std::set<std::string> not_columns = {"PRIMARY", "UNIQUE", "CONSTRAINT", "FOREIGN"};
  TTables tables;
  const std::string text(script);
  for (std::sregex_iterator it(text.begin(), text.end(), table), end; it != end; ++it) {
    std::set<std::string>& columns = tables[Upper((*it)[1])];
    const std::string body = (*it)[2];
    size_t start = 0;
    while (start < body.size()) {
      size_t stop = body.find('\n', start);
      if (stop == std::string::npos) stop = body.size();
      const std::string name = FirstWord(body.substr(start, stop - start));
      if (!name.empty() && !not_columns.count(name)) columns.insert(name);
      start = stop + 1;
    }
  }
  return tables;
}

// The parameter names of every function a script defines, in order.
std::map<std::string, std::vector<std::string>> FunctionsOf(const std::string& script) {
  static const std::regex function(R"(FUNCTION\s+(\w+)\s*\(([\s\S]*?)\)\s*RETURNS)");
  std::map<std::string, std::vector<std::string>> functions;
  for (std::sregex_iterator it(script.begin(), script.end(), function), end; it != end; ++it) {
    std::vector<std::string>& params = functions[Upper((*it)[1])];
    std::string list = (*it)[2];
    size_t start = 0;
    while (start <= list.size()) {
      size_t stop = list.find(',', start);
      if (stop == std::string::npos) stop = list.size();
      const std::string name = FirstWord(list.substr(start, stop - start));
      if (!name.empty()) params.push_back(name);
      start = stop + 1;
    }
  }
  return functions;
}

using Engine = TDbEngine;

TEST(DbSchemaColumnsTest, BothDialectsCreateTheSameTablesAndColumns) {
  const TTables sqlite = TablesOf(FamilySchema(Engine::kSqlite));
  const TTables postgresql = TablesOf(FamilySchema(Engine::kPostgresql));
  EXPECT_GE(sqlite.size(), 12u);
  EXPECT_EQ(sqlite, postgresql);
}

TEST(DbSchemaColumnsTest, BothDialectsHoldEveryColumnTheDataStatementsName) {
  for (Engine engine : {Engine::kSqlite, Engine::kPostgresql}) {
    const TTables tables = TablesOf(FamilySchema(engine));
    for (const TTableColumns& used : DataTableColumns()) {
      const std::string table(used.Table);
      ASSERT_TRUE(tables.count(table)) << table;
      for (std::string_view column : used.Columns) {
        EXPECT_TRUE(tables.at(table).count(std::string(column))) << table << "." << column;
      }
    }
  }
}

// The names of a setup table's columns as the setup statements write them,
// quotes taken off.
template <typename R>
std::vector<std::string> ColumnNames(std::span<const TSetupColumn<R>> columns) {
  std::vector<std::string> names;
  for (const TSetupColumn<R>& column : columns) {
    std::string name;
    for (char c : std::string_view(column.Column))
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') name += c;
    names.push_back(Upper(name));
  }
  return names;
}

TEST(DbSchemaColumnsTest, BothDialectsHoldEveryColumnOfTheSetupTables) {
  const std::pair<std::string, std::vector<std::string>> used[] = {
      {"QV_SITES", ColumnNames(StationColumns())},
      {"QV_SITESENSORS", ColumnNames(SensorColumns())},
      {"QV_POLLGROUPS", ColumnNames(PollGroupColumns())},
      {"QV_SITESENSORSDECODE", ColumnNames(SensorDecodeColumns())}};
  for (Engine engine : {Engine::kSqlite, Engine::kPostgresql}) {
    const TTables tables = TablesOf(FamilySchema(engine));
    for (const auto& [table, columns] : used) {
      ASSERT_TRUE(tables.count(table)) << table;
      EXPECT_GE(columns.size(), 10u) << table;
      for (const std::string& column : columns)
        EXPECT_TRUE(tables.at(table).count(column)) << table << "." << column;
    }
  }
}

TEST(DbSchemaColumnsTest, TheValueStatementsNameOnlyTheirTable) {
  for (const TDataStatements* schema : {&SqlDataStatements(), &ProcedureDataStatements()}) {
    for (const TValueTable* table : {&schema->Numbers, &schema->Texts}) {
      const std::string other = table == &schema->Numbers ? "QV_TXTDATA1" : "QV_DATA1 ";
      for (const std::string* sql : {&table->Read, &table->Find, &table->Insert, &table->Update,
                                     &table->InsertIfNew, &table->Holds}) {
        EXPECT_NE(sql->find(table->Name), std::string::npos) << *sql;
        EXPECT_EQ(sql->find(other), std::string::npos) << *sql;
      }
      EXPECT_NE(table->Read.find(table->ReadColumn), std::string::npos);
    }
  }
  EXPECT_EQ(SqlDataStatements().Numbers.ReadColumn, "ED_VALUE");
  EXPECT_EQ(ProcedureDataStatements().Numbers.ReadColumn, "ORIG_VALUE");
}

TEST(DbSchemaColumnsTest, BothProcedureSchemasDefineTheDataFunctions) {
  for (const char* kind : {"hdb", "insql"}) {
    const auto functions = FunctionsOf(ProcedureSchema(kind));
    for (const procedure_sql::TProcedure& procedure : procedure_sql::DataProcedures()) {
      const std::string name(procedure.Name);
      ASSERT_TRUE(functions.count(name)) << kind << ": " << name;
      const std::vector<std::string> expected(procedure.Params.begin(), procedure.Params.end());
      EXPECT_EQ(functions.at(name), expected) << kind << ": " << name;
    }
  }
}

// The parameter names a bind puts into `params`, in order.
std::vector<std::string> BoundNames(bool bound, const TDbParams& params) {
  EXPECT_TRUE(bound);
  std::vector<std::string> names;
  for (const TDbParams::Entry& entry : params.entries()) names.push_back(Upper(entry.Name));
  return names;
}

// The setup functions take, in their declared order, the parameters the
// procedure schema's setup part binds from the one list of setup columns:
// the HDB sensor function all 72, the InSQL one the first 63, and only
// InSQL writes poll groups through a function.
TEST(DbSchemaColumnsTest, BothProcedureSchemasTakeTheSetupParametersTheStoresBind) {
  std::string why;
  TDbParams site, hdb_sensor, insql_sensor, poll_group;
  const std::vector<std::string> site_names =
      BoundNames(BindSiteParams(TStationSetup{}, "", site, why), site);
  const std::vector<std::string> hdb_sensor_names = BoundNames(
      BindSensorParams(TSensorSetup{}, kHdbSensorParams, "", hdb_sensor, why), hdb_sensor);
  const std::vector<std::string> insql_sensor_names = BoundNames(
      BindSensorParams(TSensorSetup{}, kInSqlSensorParams, "", insql_sensor, why), insql_sensor);
  const std::vector<std::string> poll_group_names =
      BoundNames(BindPollGroupParams(TPollGroupSetup{}, "", poll_group, why), poll_group);
  ASSERT_EQ(site_names.size(), 63u) << why;
  ASSERT_EQ(hdb_sensor_names.size(), kHdbSensorParams) << why;
  ASSERT_EQ(insql_sensor_names.size(), kInSqlSensorParams) << why;
  ASSERT_EQ(poll_group_names.size(), 18u) << why;
  struct Case {
    const char* Kind;
    const char* Function;
    const std::vector<std::string>* Params;  // null: the schema has no such function
  };
  const Case cases[] = {
      {"hdb", "QV_INSERT_OR_UPDATE_SITE", &site_names},
      {"insql", "QV_INSERT_OR_UPDATE_SITE", &site_names},
      {"hdb", "QV_INSERT_OR_UPDATE_SENSOR", &hdb_sensor_names},
      {"insql", "QV_INSERT_OR_UPDATE_SENSOR", &insql_sensor_names},
      {"hdb", "QV_INSERT_OR_UPDATE_POLLGROUPS", nullptr},
      {"insql", "QV_INSERT_OR_UPDATE_POLLGROUPS", &poll_group_names},
  };
  for (const Case& c : cases) {
    const auto functions = FunctionsOf(ProcedureSchema(c.Kind));
    if (c.Params == nullptr) {
      EXPECT_FALSE(functions.count(c.Function)) << c.Kind << ": " << c.Function;
      continue;
    }
    ASSERT_TRUE(functions.count(c.Function)) << c.Kind << ": " << c.Function;
    EXPECT_EQ(functions.at(c.Function), *c.Params) << c.Kind << ": " << c.Function;
  }
}

}  // namespace
}  // namespace qv
