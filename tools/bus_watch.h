// Ends a stand-in whose bus went away (for example a private test bus that
// was closed), so that no stand-in outlives its bus.
#ifndef QV_TOOLS_BUS_WATCH_H_
#define QV_TOOLS_BUS_WATCH_H_

#include <QDBusConnection>
#include <functional>

namespace qv {

// Looks at the connection once a second and calls `on_lost` (once) when it
// is no longer connected. Call after the QCoreApplication exists.
void WatchBusConnection(QDBusConnection bus, std::function<void()> on_lost);

}  // namespace qv

#endif  // QV_TOOLS_BUS_WATCH_H_
