/*
 * Claims the program's well-known bus name so one instance runs per bus, and releases it at exit.
 * A second start instead asks the running one, through its instance object, to restore its window.
 */
#include "app/single_instance.h"

#include <QDBusConnectionInterface>

#include "instance_adaptor.h"
#include "instance_proxy.h"
#include "platform/bus/bus_names.h"

namespace qv {

TInstanceClaim ClaimInstance(QDBusConnection connection, QString& error) {
  QDBusConnectionInterface* bus = connection.interface();
  if (bus == nullptr) {
    error = QStringLiteral("The bus cannot be reached");
    return TInstanceClaim::kFailed;
  }
  // Without queueing or replacement the claim answers at once: registered means first, any other
  // answer means another owner holds the name.
  QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus->registerService(kRuraDodudBusName, QDBusConnectionInterface::DontQueueService,
                           QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) {
    error = reply.error().message();
    return TInstanceClaim::kFailed;
  }
  if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return TInstanceClaim::kFirst;
  return TInstanceClaim::kOtherRuns;
}

void ReleaseInstance(QDBusConnection connection) {
  if (QDBusConnectionInterface* bus = connection.interface()) {
    bus->unregisterService(kRuraDodudBusName);
  }
}

bool RestoreRunningInstance(QDBusConnection connection, QString& error) {
  TInstanceProxy proxy(kRuraDodudBusName, kInstanceObjectPath, connection);
  QDBusPendingReply<> reply = proxy.Restore();
  // Blocks until the running instance answers or the call fails, so the caller's exit code
  // reflects the answer.
  reply.waitForFinished();
  if (reply.isError()) {
    error = reply.error().message();
    return false;
  }
  return true;
}

TInstanceControl::TInstanceControl(QObject* parent) : QObject(parent) {
  // The adaptor is a child of this object and exposes its methods on the bus.
  new TInstanceAdaptor(this);
}

bool TInstanceControl::Publish(QDBusConnection connection) {
  return connection.registerObject(kInstanceObjectPath, this);
}

}  // namespace qv
