/*
 * Polls a bus connection from a timer owned by the application object, and asks the bus daemon
 * whether a name has an owner.
 */
#include "tools/bus_watch.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QTimer>

namespace qv {

void WatchBusConnection(QDBusConnection bus, std::function<void()> on_lost) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, bus, on_lost] {
    if (bus.isConnected()) return;
    // Stopping first keeps on_lost to one call while the connection stays lost.
    timer->stop();
    on_lost();
  });
  timer->start(1000);
}

bool NameOwned(QDBusConnection bus, const QString& name) {
  QDBusConnectionInterface* daemon = bus.interface();
  // Without a daemon interface the name counts as not owned.
  return daemon != nullptr && daemon->isServiceRegistered(name).value();
}

}  // namespace qv
