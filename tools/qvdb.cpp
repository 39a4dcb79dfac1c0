// qvdb: the family schema on a database alias.
//
//   qvdb [options] where ALIAS          where the alias leads
//   qvdb [options] create ALIAS         creates the tables that are missing
//   qvdb [options] create --kind hdb|insql ALIAS   the schema of the HDB
//                                       or InSQL store (PostgreSQL only):
//                                       tables, views and functions
//   qvdb [options] load ALIAS FILE      loads the stations and sensors of a
//                                       qvsetup setup file into QV_SITES and
//                                       QV_SITESENSORS (creating the schema
//                                       first when needed)
//   qvdb [options] replay ALIAS FOLDER  writes the readings of the backup log
//                                       files of FOLDER back into the alias
//                                       (tools/qvdb_replay.h)
//   qvdb [options] export --format FORMAT ALIAS --from TIME --to TIME
//                  [--station STATION] [--out FILE]
//                                       writes the readings of a time range
//                                       as an exchange file (csv, zrxp,
//                                       shef; tools/qvdb_export.h)
//   qvdb [options] station|sensor|pollgroup|decode|template ...  and
//   qvdb [options] stations|sensors|summary|log ...   the SQL store's own
//                                       setup, log and template operations
//                                       (tools/qvdb_store_commands.h)
// Options:
//   --aliases FILE   the aliases file (default $QV_ALIASES or the XDG one)
//   --data DIR       the data folder (default $QV_DATA_DIR or the XDG one)
//   --user NAME      login user; the password comes from $QV_DB_PASSWORD
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/family_schema.h"
#include "platform/db/platform_db_provider.h"
#include "platform/db/procedure_schema.h"
#include "tools/qvdb_export.h"
#include "tools/qvdb_replay.h"
#include "tools/qvdb_store_commands.h"
#include "tools/setup_sites.h"

namespace qv {
namespace {

struct Options {
  std::string aliases, data, user, command, alias, file;
  std::string kind;                // --kind of create: empty for the family schema
  TExportRequest export_request;   // --format, --from, --to, --station, --out of export
  std::vector<std::string> words;  // all words after the options
};

int Usage() {
  std::fprintf(stderr,
               "usage: qvdb [--aliases FILE] [--data DIR] [--user NAME] where|create ALIAS\n"
               "       qvdb [--aliases FILE] [--data DIR] [--user NAME] create --kind hdb|insql\n"
               "            ALIAS\n"
               "       qvdb [--aliases FILE] [--data DIR] [--user NAME] load ALIAS SETUPFILE\n"
               "       qvdb [--aliases FILE] [--data DIR] [--user NAME] replay ALIAS FOLDER\n"
               "%s%s"
               "The password is read from QV_DB_PASSWORD.\n",
               ExportCommandUsage(), StoreCommandsUsage());
  return 2;
}

bool ParseArgs(int argc, char** argv, Options& options) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string* target = arg == "--aliases"   ? &options.aliases
                          : arg == "--data"    ? &options.data
                          : arg == "--user"    ? &options.user
                          : arg == "--kind"    ? &options.kind
                          : arg == "--format"  ? &options.export_request.format
                          : arg == "--from"    ? &options.export_request.from
                          : arg == "--to"      ? &options.export_request.to
                          : arg == "--station" ? &options.export_request.station
                          : arg == "--out"     ? &options.export_request.out
                          : arg == "--dat"     ? &options.export_request.dat
                                               : nullptr;
    if (!target) {
      words.push_back(arg);
      continue;
    }
    if (++i == argc) return false;
    *target = argv[i];
  }
  options.words = words;
  if (words.size() == 1 && words[0] == "export" && !options.export_request.dat.empty()) {
    options.command = words[0];
    return !options.export_request.format.empty();
  }
  if (words.size() < 2) return false;
  options.command = words[0];
  if (IsStoreCommand(options.command)) return true;
  options.alias = words[1];
  if (options.command == "export") {
    options.export_request.alias = words[1];
    return words.size() == 2 && !options.export_request.format.empty();
  }
  if (options.command == "load" || options.command == "replay") {
    if (words.size() != 3) return false;
    options.file = words[2];
    return true;
  }
  return words.size() == 2 && (options.command == "where" || options.command == "create");
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvdb: %s\n", message.c_str());
  return 1;
}

int Run(const Options& options) {
  if (IsStoreCommand(options.command)) {
    const char* password = std::getenv("QV_DB_PASSWORD");
    return RunStoreCommand(options.words,
                           {options.aliases, options.data, options.user, password ? password : ""});
  }
  if (options.command == "export") {
    const char* password = std::getenv("QV_DB_PASSWORD");
    return RunExportCommand(options.export_request, {options.aliases, options.data, options.user,
                                                     password ? password : ""});
  }
  if (options.command == "replay") {
    const char* password = std::getenv("QV_DB_PASSWORD");
    return RunReplayCommand(
        options.alias, options.file,
        {options.aliases, options.data, options.user, password ? password : ""});
  }
  TPlatformDbProvider provider(options.aliases, options.data);
  TDbAliasTarget target;
  TDbError error;
  if (!provider.Resolve(options.alias, target, error)) return Fail(error.message);
  const bool sqlite = target.engine == TDbAliasTarget::Engine::kSqlite;
  if (options.command == "where") {
    std::printf("%s %s\n", sqlite ? "sqlite" : "postgresql",
                sqlite ? target.path.c_str() : target.connection.c_str());
    return 0;
  }
  if (!options.kind.empty()) {
    if (options.command != "create" || ProcedureSchema(options.kind).empty()) return Usage();
    if (sqlite) return Fail(options.alias + ": stored procedures need a PostgreSQL database");
  }
  const char* password = std::getenv("QV_DB_PASSWORD");
  auto db = TPlatformDbProvider::OpenTarget(
      target, {options.alias, options.user, password ? password : ""}, error);
  if (!db) return Fail(options.alias + ": " + error.message);
  if (!options.kind.empty()) {
    const std::string script = ProcedureSchema(options.kind);
    if (!db->ExecuteScript(script, error)) return Fail(options.alias + ": " + error.message);
    std::printf("%s: the %s schema is in place\n", options.alias.c_str(), options.kind.c_str());
    return 0;
  }
  if (!db->ExecuteScript(FamilySchema(target.engine), error)) {
    return Fail(options.alias + ": " + error.message);
  }
  if (options.command == "create") {
    std::printf("%s: the family schema is in place\n", options.alias.c_str());
    return 0;
  }
  std::ifstream in(options.file, std::ios::binary);
  if (!in) return Fail("cannot read " + options.file);
  std::ostringstream text;
  text << in.rdbuf();
  TSetupSites sites;
  std::string message;
  if (!ReadSetupSites(text.str(), options.file, sites, message)) return Fail(message);
  int inserted = 0, updated = 0;
  if (!WriteSetupSites(*db, sites, inserted, updated, message)) {
    return Fail(options.alias + ": " + message);
  }
  std::printf("%s: %zu stations and %zu sensors loaded (%d rows inserted, %d updated)\n",
              options.alias.c_str(), sites.Stations.size(), sites.Sensors.size(), inserted,
              updated);
  return 0;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  qv::Options options;
  if (!qv::ParseArgs(argc, argv, options)) return qv::Usage();
  return qv::Run(options);
}
