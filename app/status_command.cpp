#include "app/status_command.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>
#include <cstdio>
#include <string>

#include "app/dde_object.h"
#include "app/health_object.h"
#include "health/health_status.h"
#include "platform/bus/bus_connection.h"
#include "platform/bus/bus_names.h"
#include "platform/bus/bus_values.h"

namespace qv {
namespace {

constexpr int kTextFormat = 1;
constexpr int kCallTimeoutMs = 5000;

// One DDE request for a DATA item; false when the call fails or is refused.
bool RequestItem(QDBusConnection& connection, const std::string& name, std::string& text,
                 QString& error) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kRuraDodudBusName, kDdeObjectPath, kDdeInterface, "Request");
  call << QString("DATA") << ToBusText(name) << kTextFormat;
  const QDBusMessage reply = connection.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
    error = reply.errorMessage();
    return false;
  }
  if (!reply.arguments()[0].toBool()) {
    error = "the item " + QString::fromStdString(name) + " was refused";
    return false;
  }
  text = FromBusText(reply.arguments()[1].toString());
  return true;
}

// The health items of one tick in one call. False with `missing` set when
// the server has no such call (an older one), false alone when it fails.
bool RequestSnapshot(QDBusConnection& connection, THealthItemTexts& items, bool& missing,
                     QString& error) {
  QDBusMessage call = QDBusMessage::createMethodCall(kRuraDodudBusName, kHealthObjectPath,
                                                     kHealthInterface, "Snapshot");
  const QDBusReply<TBusTextMap> reply = connection.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) {
    const QDBusError::ErrorType type = reply.error().type();
    missing = type == QDBusError::UnknownObject || type == QDBusError::UnknownMethod ||
              type == QDBusError::UnknownInterface;
    error = reply.error().message();
    return false;
  }
  for (auto it = reply.value().cbegin(); it != reply.value().cend(); ++it) {
    items[FromBusText(it.key())] = FromBusText(it.value());
  }
  // Before the server's first tick there is nothing to show yet.
  if (items.empty()) error = "the server has not measured its health yet";
  return !items.empty();
}

// The snapshot; from a server without it, the items one by one.
bool ReadHealth(QDBusConnection& connection, THealthItemTexts& items, QString& error) {
  bool missing = false;
  if (RequestSnapshot(connection, items, missing, error)) return true;
  if (!missing) return false;
  return ReadHealthItems(
      [&](const std::string& name, std::string& text) {
        return RequestItem(connection, name, text, error);
      },
      items);
}

}  // namespace

int RunStatusCommand(const TCommandLine& command_line) {
  QString error;
  QDBusConnection connection = OpenFamilyBus(QString::fromStdString(command_line.Bus), error);
  THealthItemTexts items;
  RegisterBusTextMap();
  const bool read = connection.isConnected() && ReadHealth(connection, items, error);
  if (!read) {
    std::fprintf(stderr, "qvruradodud: no server answers on the bus: %s\n",
                 error.toLocal8Bit().constData());
    return kStatusUnreachable;
  }
  const std::string out = command_line.Json ? HealthJson(items) : HealthTable(items);
  std::fputs(out.c_str(), stdout);
  return HealthIsBad(items) ? kStatusUnhealthy : kStatusHealthy;
}

}  // namespace qv
