// Opening the bus that the family's programs share.
#ifndef QV_PLATFORM_BUS_BUS_CONNECTION_H_
#define QV_PLATFORM_BUS_BUS_CONNECTION_H_

#include <QDBusConnection>
#include <QString>

namespace qv {

// Connects to the bus `which` names: "session" (or empty) for the session
// bus (DBUS_SESSION_BUS_ADDRESS), "system" for the system bus, anything else
// is taken as a bus address. On failure the result is not connected and
// `error` says why.
QDBusConnection OpenFamilyBus(const QString& which, QString& error);

}  // namespace qv

#endif  // QV_PLATFORM_BUS_BUS_CONNECTION_H_
