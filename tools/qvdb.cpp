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
  std::string Aliases, Data, User, Command, Alias, File;
  std::string Kind;                // --kind of create: empty for the family schema
  TExportRequest ExportRequest;    // --format, --from, --to, --station, --out of export
  std::vector<std::string> Words;  // all words after the options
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
    std::string* target = arg == "--aliases"   ? &options.Aliases
                          : arg == "--data"    ? &options.Data
                          : arg == "--user"    ? &options.User
                          : arg == "--kind"    ? &options.Kind
                          : arg == "--format"  ? &options.ExportRequest.Format
                          : arg == "--from"    ? &options.ExportRequest.From
                          : arg == "--to"      ? &options.ExportRequest.To
                          : arg == "--station" ? &options.ExportRequest.Station
                          : arg == "--out"     ? &options.ExportRequest.Out
                          : arg == "--dat"     ? &options.ExportRequest.Dat
                                               : nullptr;
    if (!target) {
      words.push_back(arg);
      continue;
    }
    if (++i == argc) return false;
    *target = argv[i];
  }
  options.Words = words;
  if (words.size() == 1 && words[0] == "export" && !options.ExportRequest.Dat.empty()) {
    options.Command = words[0];
    return !options.ExportRequest.Format.empty();
  }
  if (words.size() < 2) return false;
  options.Command = words[0];
  if (IsStoreCommand(options.Command)) return true;
  options.Alias = words[1];
  if (options.Command == "export") {
    options.ExportRequest.Alias = words[1];
    return words.size() == 2 && !options.ExportRequest.Format.empty();
  }
  if (options.Command == "load" || options.Command == "replay") {
    if (words.size() != 3) return false;
    options.File = words[2];
    return true;
  }
  return words.size() == 2 && (options.Command == "where" || options.Command == "create");
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvdb: %s\n", message.c_str());
  return 1;
}

int Run(const Options& options) {
  if (IsStoreCommand(options.Command)) {
    const char* password = std::getenv("QV_DB_PASSWORD");
    return RunStoreCommand(options.Words,
                           {options.Aliases, options.Data, options.User, password ? password : ""});
  }
  if (options.Command == "export") {
    const char* password = std::getenv("QV_DB_PASSWORD");
    return RunExportCommand(options.ExportRequest, {options.Aliases, options.Data, options.User,
                                                    password ? password : ""});
  }
  if (options.Command == "replay") {
    const char* password = std::getenv("QV_DB_PASSWORD");
    return RunReplayCommand(
        options.Alias, options.File,
        {options.Aliases, options.Data, options.User, password ? password : ""});
  }
  TPlatformDbProvider provider(options.Aliases, options.Data);
  TDbAliasTarget target;
  TDbError error;
  if (!provider.Resolve(options.Alias, target, error)) return Fail(error.Message);
  const bool sqlite = target.Engine == TDbEngine::kSqlite;
  if (options.Command == "where") {
    std::printf("%s %s\n", sqlite ? "sqlite" : "postgresql",
                sqlite ? target.Path.c_str() : target.Connection.c_str());
    return 0;
  }
  if (!options.Kind.empty()) {
    if (options.Command != "create" || ProcedureSchema(options.Kind).empty()) return Usage();
    if (sqlite) return Fail(options.Alias + ": stored procedures need a PostgreSQL database");
  }
  const char* password = std::getenv("QV_DB_PASSWORD");
  auto db = TPlatformDbProvider::OpenTarget(
      target, {options.Alias, options.User, password ? password : ""}, error);
  if (!db) return Fail(options.Alias + ": " + error.Message);
  if (!options.Kind.empty()) {
    const std::string script = ProcedureSchema(options.Kind);
    if (!db->ExecuteScript(script, error)) return Fail(options.Alias + ": " + error.Message);
    std::printf("%s: the %s schema is in place\n", options.Alias.c_str(), options.Kind.c_str());
    return 0;
  }
  if (!db->ExecuteScript(FamilySchema(target.Engine), error)) {
    return Fail(options.Alias + ": " + error.Message);
  }
  if (options.Command == "create") {
    std::printf("%s: the family schema is in place\n", options.Alias.c_str());
    return 0;
  }
  std::ifstream in(options.File, std::ios::binary);
  if (!in) return Fail("cannot read " + options.File);
  std::ostringstream text;
  text << in.rdbuf();
  TSetupSites sites;
  std::string message;
  if (!ReadSetupSites(text.str(), options.File, sites, message)) return Fail(message);
  int inserted = 0, updated = 0;
  if (!WriteSetupSites(*db, sites, inserted, updated, message)) {
    return Fail(options.Alias + ": " + message);
  }
  std::printf("%s: %zu stations and %zu sensors loaded (%d rows inserted, %d updated)\n",
              options.Alias.c_str(), sites.Stations.size(), sites.Sensors.size(), inserted,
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
