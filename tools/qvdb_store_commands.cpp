/*
 * Runs qvdb's store commands against an alias: station, sensor, poll group and decode records,
 * station and sensor lists, summaries, log messages and templates. RunStoreCommand strips flags
 * into a TCommand, runs the schema script, opens and connects a TDbServer, and dispatches on the
 * first word. The handlers check the word count for their action, read record text when writing,
 * call the store and turn its result into an exit status. Status is 0 on success, 1 when the
 * schema, connection or store call fails, and 2 for a malformed command or record.
 */
#include "tools/qvdb_store_commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/db/family_schema.h"
#include "platform/db/platform_db_provider.h"
#include "platform/env/posix_env.h"
#include "storage/db/db_server.h"
#include "storage/store_types.h"
#include "storage/stored_password.h"
#include "tools/setup_record_text.h"

namespace qv {
namespace {

// The words of one command, with its flags taken out.
struct TCommand {
  // Command, action and arguments in order, without flags: "station read A S1" gives station,
  // read, alias A, S1; commands without an action have the alias second.
  std::vector<std::string> Words;
  // --kv selects KEY=value output, --enabled is passed to the list calls, --short to the summary;
  // Source is the log message's source.
  bool KeyValue = false;
  bool Enabled = false;
  bool ShortForm = false;
  std::string Source = "QVDB";

  size_t size() const { return Words.size(); }
  const std::string& operator[](size_t i) const { return Words[i]; }
};

// Flags may stand anywhere among the words; --source takes the next word, and a trailing --source
// with none makes the command a usage error.
bool TakeFlags(std::vector<std::string> words, TCommand& command) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--kv") {
      command.KeyValue = true;
    } else if (words[i] == "--enabled") {
      command.Enabled = true;
    } else if (words[i] == "--short") {
      command.ShortForm = true;
    } else if (words[i] == "--source") {
      if (++i == words.size()) return false;
      command.Source = words[i];
    } else {
      command.Words.push_back(words[i]);
    }
  }
  return true;
}

// A record text: inline JSON, "-" for standard input, or a file.
bool ReadRecordText(const std::string& where, std::string& text) {
  // Text starting with "{" is the record itself; an empty argument falls through to opening a file
  // named "" and fails.
  if (!where.empty() && where.front() == '{') {
    text = where;
    return true;
  }
  std::ostringstream out;
  if (where == "-") {
    out << std::cin.rdbuf();
  } else {
    // Binary mode keeps the file's bytes unchanged for the parsers.
    std::ifstream in(where, std::ios::binary);
    if (!in) return false;
    out << in.rdbuf();
  }
  text = out.str();
  return true;
}

// Prints the texts of an operation and gives its exit status.
int Report(bool ok, const std::string& info, const std::string& error) {
  if (!info.empty()) std::printf("%s\n", info.c_str());
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  return ok ? 0 : 1;
}

// Each entry is printed on its own line even when the call failed, then the error.
int PrintList(bool ok, const TStringList& list, const std::string& error) {
  for (const std::string& entry : list) std::printf("%s\n", entry.c_str());
  return Report(ok, "", error);
}

// Status 2 marks a request that makes no sense, the same as for a bad record.
int Usage() {
  std::fprintf(stderr, "%s", StoreCommandsUsage());
  return 2;
}

int BadRecord(const std::string& why) {
  std::fprintf(stderr, "qvdb: %s\n", why.c_str());
  return 2;
}

// ---- Record commands ----

int StationCommand(TDbServer& store, const TCommand& c) {
  std::string info, error, text;
  // read and delete take ALIAS STATION (4 words); write takes ALIAS RECORD.
  if (c[1] == "read" && c.size() == 4) {
    TStationSetup setup;
    const bool ok = store.ReadStationSetup(c[3], setup, error);
    if (ok) std::printf("%s", StationText(setup, c.KeyValue).c_str());
    // A failed read with no error text means the station was not found, so that message is
    // supplied.
    return Report(ok, "", ok || !error.empty() ? error : "No station " + c[3]);
  }
  if (c[1] == "write" && c.size() == 4) {
    TStationSetup setup;
    if (!ReadRecordText(c[3], text)) return BadRecord("cannot read " + c[3]);
    if (!ParseStationText(text, setup, error)) return BadRecord(error);
    return Report(store.WriteStationSetup(setup, info, error), info, error);
  }
  if (c[1] == "delete" && c.size() == 4) {
    return Report(store.DeleteStationSetup(c[3], info, error), info, error);
  }
  return Usage();
}

int SensorCommand(TDbServer& store, const TCommand& c) {
  std::string info, error, text;
  // Sensor read and delete name both station and sensor, hence 5 words.
  if (c[1] == "read" && c.size() == 5) {
    TSensorSetup setup;
    const bool ok = store.ReadSensorSetup(c[3], c[4], setup, error);
    if (ok) std::printf("%s", SensorText(setup, c.KeyValue).c_str());
    return Report(ok, "", error);
  }
  if (c[1] == "write" && c.size() == 4) {
    TSensorSetup setup;
    if (!ReadRecordText(c[3], text)) return BadRecord("cannot read " + c[3]);
    if (!ParseSensorText(text, setup, error)) return BadRecord(error);
    return Report(store.WriteSensorSetup(setup, info, error), info, error);
  }
  if (c[1] == "delete" && c.size() == 5) {
    return Report(store.DeleteSensorSetup(c[3], c[4], info, error), info, error);
  }
  return Usage();
}

int PollGroupCommand(TDbServer& store, const TCommand& c) {
  std::string info, error, text;
  if (c[1] == "read" && c.size() == 4) {
    TPollGroupSetup setup;
    const bool ok = store.ReadPollGroupSetup(c[3], setup, error);
    if (ok) std::printf("%s", PollGroupText(setup, c.KeyValue).c_str());
    return Report(ok, "", error);
  }
  if (c[1] == "write" && c.size() == 4) {
    TPollGroupSetup setup;
    if (!ReadRecordText(c[3], text)) return BadRecord("cannot read " + c[3]);
    if (!ParsePollGroupText(text, setup, error)) return BadRecord(error);
    return Report(store.WritePollGroupSetup(setup, info, error), info, error);
  }
  if (c[1] == "delete" && c.size() == 4) {
    return Report(store.DeletePollGroupSetup(c[3], info, error), info, error);
  }
  return Usage();
}

int DecodeCommand(TDbServer& store, const TCommand& c) {
  std::string info, error, text;
  // read and delete name TOPIC STATION SENSOR SEQNUM, 7 words in all.
  if (c[1] == "read" && c.size() == 7) {
    TSensorDecodeSetup setup;
    const bool ok = store.ReadSensorDecodeSetup(c[3], c[4], c[5], c[6], setup, error);
    if (ok) std::printf("%s", SensorDecodeText(setup, c.KeyValue).c_str());
    return Report(ok, "", error);
  }
  if (c[1] == "write" && (c.size() == 4 || c.size() == 5)) {
    TSensorDecodeSetup setup;
    if (!ReadRecordText(c[3], text)) return BadRecord("cannot read " + c[3]);
    if (!ParseSensorDecodeText(text, setup, error)) return BadRecord(error);
    // An optional fifth word gives the sensor to write under; otherwise the record's own SENSOR
    // field is used.
    const std::string sensor = c.size() == 5 ? c[4] : setup.SENSOR;
    return Report(store.WriteSensorDecodeSetup(setup, sensor, info, error), info, error);
  }
  if (c[1] == "delete" && c.size() == 7) {
    int64_t seq = 0;
    // SEQNUM must parse as an integer or the command is a usage error; the store gets it narrowed
    // to int.
    if (!TextToInt64(c[6], seq)) return Usage();
    const bool ok =
        store.DeleteSensorDecodeSetup(c[3], c[4], c[5], static_cast<int>(seq), info, error);
    return Report(ok, info, ok || !error.empty() ? error : "No step " + c[6]);
  }
  return Usage();
}

// ---- Lists, summary, log ----

int ListCommand(TDbServer& store, const TCommand& c) {
  TStringList list;
  std::string error;
  // Commands without an action: "stations ALIAS" is 2 words, "sensors ALIAS STATION" is 3.
  if (c[0] == "stations" && c.size() == 2) {
    return PrintList(store.GetStationList(c.Enabled, list, error), list, error);
  }
  if (c[0] == "sensors" && c.size() == 3) {
    return PrintList(store.GetSensorList(c[2], c.Enabled, list, error), list, error);
  }
  return Usage();
}

int SummaryCommand(TDbServer& store, const TCommand& c) {
  if (c.size() != 3) return Usage();
  std::string line;
  // The summary line is printed whether or not the call succeeded; only the status tells them
  // apart.
  const bool ok = store.GetStationSummary(c[2], c.ShortForm, line);
  std::printf("%s\n", line.c_str());
  return ok ? 0 : 1;
}

int LogCommand(TDbServer& store, const TCommand& c) {
  if (c.size() != 3) return Usage();
  std::string info, error;
  // The message is stamped with the POSIX environment's current time and the --source name.
  const bool ok = store.StoreLogMessage(c.Source, PosixEnv()->Now(), c[2], info, error);
  return Report(ok, info, error);
}

// ---- Templates ----

int TemplateUpdate(TDbServer& store, const TCommand& c) {
  std::string text, error;
  // template update ALIAS KIND RECORD: c[3] is station or sensor, c[4] the record, which is read
  // before the kind is checked.
  if (!ReadRecordText(c[4], text)) return BadRecord("cannot read " + c[4]);
  if (c[3] == "station") {
    TStationSetup setup;
    if (!ParseStationText(text, setup, error)) return BadRecord(error);
    // The update calls get empty names and give back no texts, so only the status reports the
    // outcome.
    return Report(store.UpdateTemplateStation("", setup), "", "");
  }
  if (c[3] == "sensor") {
    TSensorSetup setup;
    if (!ParseSensorText(text, setup, error)) return BadRecord(error);
    return Report(store.UpdateTemplateSensor("", "", setup), "", "");
  }
  return Usage();
}

int TemplateCommand(TDbServer& store, const TCommand& c) {
  std::string info, error;
  const std::string& action = c[1];
  if (action == "mark" && c.size() == 4) {
    return Report(store.MarkTemplate(c[3], info, error), info, error);
  }
  if (action == "apply" && c.size() == 6) {
    return Report(store.ApplyTemplate(c[3], c[4], c[5], info, error), info, error);
  }
  if (action == "reapply" && c.size() == 6) {
    int64_t mode = 0;
    if (!TextToInt64(c[5], mode)) return Usage();
    TStringList list;
    // The words are TEMPLATE SENSOR MODE, but the store gets the sensor (c[4]) before the template
    // (c[3]); MODE must parse as an integer.
    const bool ok = store.ReapplyTemplate(c[4], c[3], list, static_cast<int>(mode), info, error);
    return PrintList(ok, list, error);
  }
  if (action == "update" && c.size() == 5) return TemplateUpdate(store, c);
  if (action == "detach" && c.size() == 4) {
    return Report(store.DetachTemplate(c[3], info, error), info, error);
  }
  if (action == "remove" && c.size() == 5) {
    return Report(store.RemoveTemplate(c[3], c[4], info, error), info, error);
  }
  return Usage();
}

// Builds the same setup as the replay opener, without a log folder or setup lookup: a non-empty
// password is enciphered, Prepare runs before Connect, and a failed connection prints the error
// and gives no store.
std::unique_ptr<TDbServer> OpenStore(const std::string& alias, const TQvdbLogin& login,
                                     IDbProvider& provider) {
  TRuraDodudGroupSetup setup;
  setup.Enabled = true;
  setup.StoreType = kStoreOracle;
  setup.DatabaseName = alias;
  setup.UserName = login.User;
  if (!login.Password.empty() &&
      !EncipherPassword(TTextCipher(), login.Password, "qvdb", setup.Password)) {
    std::fprintf(stderr, "qvdb: the password holds at most 29 characters and no \":\"\n");
    return nullptr;
  }
  auto context = std::make_shared<TStorageContext>();
  context->Services = {PosixEnv(), &provider};
  auto store = std::make_unique<TDbServer>(setup, context, &provider);
  store->Prepare();
  std::string error;
  if (!store->Connect("qvdb", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  return store;
}

// Creates the tables that are missing, as `qvdb create` does.
bool EnsureSchema(TPlatformDbProvider& provider, const std::string& alias,
                  const TQvdbLogin& login) {
  TDbAliasTarget target;
  TDbError error;
  std::unique_ptr<IDbConnection> db;
  // The alias is resolved and opened directly, outside TDbServer; when resolving fails db stays
  // empty and the resolve error is printed.
  if (provider.Resolve(alias, target, error)) {
    db = TPlatformDbProvider::OpenTarget(target, {alias, login.User, login.Password}, error);
  }
  // The engine's schema script runs on every store command, before the store is opened.
  if (db && db->ExecuteScript(FamilySchema(target.Engine), error)) return true;
  std::fprintf(stderr, "qvdb: %s: %s\n", alias.c_str(), error.Message.c_str());
  return false;
}

}  // namespace

bool IsStoreCommand(const std::string& command) {
  // The nine first words RunStoreCommand dispatches.
  static const char* const kCommands[] = {"station", "sensor",  "pollgroup", "decode",  "stations",
                                          "sensors", "summary", "log",       "template"};
  return std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands);
}

const char* StoreCommandsUsage() {
  return "       qvdb [options] station read|delete ALIAS STATION | station write ALIAS RECORD\n"
         "       qvdb [options] sensor read|delete ALIAS STATION SENSOR | sensor write ALIAS "
         "RECORD\n"
         "       qvdb [options] pollgroup read|delete ALIAS GROUP | pollgroup write ALIAS RECORD\n"
         "       qvdb [options] decode read|delete ALIAS TOPIC STATION SENSOR SEQNUM\n"
         "       qvdb [options] decode write ALIAS RECORD [SENSOR]\n"
         "       qvdb [options] stations ALIAS [--enabled] | sensors ALIAS STATION [--enabled]\n"
         "       qvdb [options] summary ALIAS STATION [--short]\n"
         "       qvdb [options] log ALIAS TEXT [--source NAME]\n"
         "       qvdb [options] template mark ALIAS STATION | template detach ALIAS TEMPLATE\n"
         "       qvdb [options] template apply ALIAS STATION SENSOR|*|'' TEMPLATE\n"
         "       qvdb [options] template reapply ALIAS TEMPLATE SENSOR MODE\n"
         "       qvdb [options] template update ALIAS station|sensor RECORD\n"
         "       qvdb [options] template remove ALIAS STATION TEMPLATE\n"
         "RECORD is a JSON object, a file of JSON or KEY=value lines, or - (standard input);\n"
         "read prints JSON, or KEY=value lines with --kv.\n";
}

int RunStoreCommand(std::vector<std::string> words, const TQvdbLogin& login) {
  TCommand c;
  // Fewer than two words leaves no alias, and commands with an action need a third word for it.
  if (!TakeFlags(std::move(words), c) || c.size() < 2) return Usage();
  const bool with_action = c[0] == "station" || c[0] == "sensor" || c[0] == "pollgroup" ||
                           c[0] == "decode" || c[0] == "template";
  if (with_action && c.size() < 3) return Usage();
  const std::string& alias = with_action ? c[2] : c[1];
  TPlatformDbProvider provider(login.Aliases, login.Data);
  // Failing to reach the database or run the schema gives status 1 before the command's own words
  // are checked.
  if (!EnsureSchema(provider, alias, login)) return 1;
  auto store = OpenStore(alias, login, provider);
  if (!store) return 1;
  if (c[0] == "station") return StationCommand(*store, c);
  if (c[0] == "sensor") return SensorCommand(*store, c);
  if (c[0] == "pollgroup") return PollGroupCommand(*store, c);
  if (c[0] == "decode") return DecodeCommand(*store, c);
  if (c[0] == "template") return TemplateCommand(*store, c);
  if (c[0] == "summary") return SummaryCommand(*store, c);
  if (c[0] == "log") return LogCommand(*store, c);
  // Every first word not matched above, stations and sensors among them, goes to ListCommand,
  // which gives usage for any other.
  return ListCommand(*store, c);
}

}  // namespace qv
