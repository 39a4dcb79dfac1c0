#include "tools/bus_watch.h"

#include <QCoreApplication>
#include <QTimer>

namespace qv {

void WatchBusConnection(QDBusConnection bus, std::function<void()> on_lost) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, bus, on_lost] {
    if (bus.isConnected()) return;
    timer->stop();
    on_lost();
  });
  timer->start(1000);
}

}  // namespace qv
