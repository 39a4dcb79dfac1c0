// Unix signals turned into calls on the Qt main thread, for the stand-ins.
#ifndef QV_TOOLS_UNIX_SIGNALS_H_
#define QV_TOOLS_UNIX_SIGNALS_H_

#include <functional>

namespace qv {

// From now on SIGINT, SIGTERM and SIGHUP call `handler` with the signal's
// number on the thread that runs the Qt event loop. Call once, after the
// QCoreApplication exists.
void HandleUnixSignals(std::function<void(int signal_number)> handler);

}  // namespace qv

#endif  // QV_TOOLS_UNIX_SIGNALS_H_
