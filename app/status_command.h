// `qvruradodud --status` and `--json`: reads the health items of the server
// that runs on the bus, all of one tick in one call (from a server without
// that call, item by item through its DDE service), and prints them.
#ifndef QV_APP_STATUS_COMMAND_H_
#define QV_APP_STATUS_COMMAND_H_

#include "app/command_line.h"

namespace qv {

// Exit codes of the status command.
inline constexpr int kStatusHealthy = 0;
inline constexpr int kStatusUnhealthy = 1;    // an option fails or a station is stale
inline constexpr int kStatusUnreachable = 3;  // no server answers on the bus

// Prints the table (or JSON) on standard output and returns one of the
// codes above; a QCoreApplication must exist.
int RunStatusCommand(const TCommandLine& command_line);

}  // namespace qv

#endif  // QV_APP_STATUS_COMMAND_H_
