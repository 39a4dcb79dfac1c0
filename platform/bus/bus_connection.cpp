/*
 * Picks the session bus, the system bus or an addressed bus by the given word, and reports why the
 * connection failed.
 */
#include "platform/bus/bus_connection.h"

#include <QDBusError>

namespace qv {

QDBusConnection OpenFamilyBus(const QString& which, QString& error) {
  QDBusConnection connection =
      which.isEmpty() || which == QLatin1String("session") ? QDBusConnection::sessionBus()
      : which == QLatin1String("system")
          ? QDBusConnection::systemBus()
          : QDBusConnection::connectToBus(which, QStringLiteral("qv-family"));
  if (!connection.isConnected()) {
    // Falls back to a fixed text when the connection carries no valid error.
    error = connection.lastError().isValid() ? connection.lastError().message()
                                             : QStringLiteral("The bus cannot be reached");
  }
  return connection;
}

}  // namespace qv
