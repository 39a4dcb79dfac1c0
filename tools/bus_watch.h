// A stand-in's watch over its bus: it ends when the bus went away (for
// example a private test bus that was closed), so that no stand-in outlives
// its bus, and it does not start beside another copy of itself.
#ifndef QV_TOOLS_BUS_WATCH_H_
#define QV_TOOLS_BUS_WATCH_H_

#include <QDBusConnection>
#include <functional>

namespace qv {

// Looks at the connection once a second and calls `on_lost` (once) when it
// is no longer connected. Call after the QCoreApplication exists.
void WatchBusConnection(QDBusConnection bus, std::function<void()> on_lost);

// True when `name` already has an owner on `bus`. A program that owns one
// bus name asks before it does anything else and ends when it is taken: two
// copies must never run beside each other.
bool NameOwned(QDBusConnection bus, const QString& name);

}  // namespace qv

#endif  // QV_TOOLS_BUS_WATCH_H_
