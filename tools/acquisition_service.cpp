/*
 * Plays one acquisition application on the bus. Subscribe records each "clientId dataType" pair in
 * arrival order and keeps the data type upper-cased, so IsSubscribed matches tags in any case.
 * PublishReading raises Data with the played application's interface ID as the source.
 */
#include "tools/acquisition_service.h"

#include <cstdio>

#include "platform/bus/bus_values.h"

namespace qv {

TAcquisitionService::TAcquisitionService(TFamilyApp app, QObject* parent)
    : QObject(parent), app_(app) {}

bool TAcquisitionService::IsSubscribed(const QString& data_type) const {
  return subscribed_types_.contains(data_type.toUpper());
}

void TAcquisitionService::PublishReading(const QString& data_type, const QString& text) {
  emit Data(ToBusText(FamilyAppIdentity(app_).InterfaceId), data_type, text);
}

// Returns the class, interface and event interface IDs, in that order, as bus text.
QStringList TAcquisitionService::Identity() {
  const TFamilyAppIdentity& identity = FamilyAppIdentity(app_);
  return {ToBusText(identity.ClassId), ToBusText(identity.InterfaceId),
          ToBusText(identity.EventInterfaceId)};
}

void TAcquisitionService::Subscribe(const QString& clientId, const QString& dataType) {
  subscriptions_.append(clientId + QLatin1Char(' ') + dataType);
  subscribed_types_.insert(dataType.toUpper());
  // Flushing puts each subscription line out at once rather than when the buffer fills.
  std::printf("subscribed %s %s\n", clientId.toLocal8Bit().constData(),
              dataType.toLocal8Bit().constData());
  std::fflush(stdout);
  // Emitted after both records are updated, so a listener already sees HasSubscriptions and
  // IsSubscribed true.
  emit Subscribed();
}

QStringList TAcquisitionService::Subscriptions() { return subscriptions_; }

void TAcquisitionService::Publish(const QString& dataType, const QString& text) {
  PublishReading(dataType, text);
}

void TAcquisitionService::Quit() { emit QuitRequested(); }

}  // namespace qv
