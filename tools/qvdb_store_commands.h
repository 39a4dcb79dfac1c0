// The qvdb commands that reach the SQL store's own setup, log and template
// operations on an alias (no SQL of qvdb's own).
#ifndef QV_TOOLS_QVDB_STORE_COMMANDS_H_
#define QV_TOOLS_QVDB_STORE_COMMANDS_H_

#include <string>
#include <vector>

namespace qv {

// Where the alias is found and who logs in.
struct TQvdbLogin {
  std::string Aliases, Data, User, Password;
};

// Whether `command` is one of the store commands (station, sensor,
// pollgroup, decode, stations, sensors, summary, log, template).
bool IsStoreCommand(const std::string& command);

// Runs `words` (command, then its words; flags such as --kv among them) on
// the alias; prints the operation's texts and returns the exit status: 0
// when the operation gave true, 1 when false, 2 for a usage error.
int RunStoreCommand(std::vector<std::string> words, const TQvdbLogin& login);

// The usage lines of the store commands.
const char* StoreCommandsUsage();

}  // namespace qv

#endif  // QV_TOOLS_QVDB_STORE_COMMANDS_H_
