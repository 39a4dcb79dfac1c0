// qvdb replay: writes the readings of a folder of backup log files back into
// the SQL store of an alias, as the server does once a connection is back.
#ifndef QV_TOOLS_QVDB_REPLAY_H_
#define QV_TOOLS_QVDB_REPLAY_H_

#include <string>

#include "tools/qvdb_store_commands.h"

namespace qv {

// Replays every backup log file of `folder` (files already moved aside
// excepted) into `alias`; replayed files are renamed "<name>.replayed",
// readings that fail again are kept in the folder under the store's
// default backup file names. Prints one line per file and a total; the exit
// status is 0 when every reading came back, 1 otherwise.
int RunReplayCommand(const std::string& alias, const std::string& folder, const TQvdbLogin& login);

}  // namespace qv

#endif  // QV_TOOLS_QVDB_REPLAY_H_
