/*
 * Sends the setup interface's methods to the setup application under its bus name, at the object
 * path that BusObjectPath derives from that name. Call makes one blocking call and sorts the reply
 * into kOk with its first argument, kNotRunning when no one owns the name, or kFailed with a
 * message. GetRecord and GetValue choose the method and its arguments, then check that the answer
 * has the expected D-Bus type before converting it.
 */
#include "platform/bus/qt_setup_application.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>

#include "platform/bus/bus_names.h"
#include "platform/bus/bus_values.h"

namespace qv {
namespace {

// Either error name means the call found no owner of the bus name, which Call reports as
// kNotRunning rather than as a failure.
bool IsNoOwnerError(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace

// Several enum values and their bus method names differ, so each bus name is spelled out per
// value; a value outside the cases falls back to an empty name.
const char* SetupMethodName(TSetupMethod method) {
  switch (method) {
    case TSetupMethod::kGeneralSetup:
      return "GeneralSetup";
    case TSetupMethod::kVUZUvororSetup:
      return "RtuServerSetup";
    case TSetupMethod::kDecoderSetup:
      return "DecoderSetup";
    case TSetupMethod::kMuxSetup:
      return "MuxSetup";
    case TSetupMethod::kDataServerSetup:
      return "DataServerSetup";
    case TSetupMethod::kRuraDodudGroupSetup:
      return "StorageOptionSetup";
    case TSetupMethod::kZLinkSetup:
      return "ZLinkSetup";
  }
  return "";
}

TQtSetupApplication::TQtSetupApplication(QDBusConnection connection, QString bus_name,
                                         int timeout_ms)
    : connection_(std::move(connection)),
      bus_name_(std::move(bus_name)),
      path_(BusObjectPath(bus_name_)),
      timeout_ms_(timeout_ms) {}

TCallStatus TQtSetupApplication::Call(const char* method, const QVariantList& args,
                                      QVariant& result, std::string& error) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      bus_name_, path_, QLatin1String(kSetupInterface), QLatin1String(method));
  call.setArguments(args);
  QDBusMessage reply = connection_.call(call, QDBus::Block, timeout_ms_);
  // Only a reply that carries at least one argument counts; any other reply, an empty one
  // included, goes on to the error branches.
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    result = reply.arguments().constFirst();
    return TCallStatus::kOk;
  }
  if (reply.type() == QDBusMessage::ErrorMessage && IsNoOwnerError(reply)) {
    return TCallStatus::kNotRunning;
  }
  error = FromBusText(reply.errorName() + QLatin1String(": ") + reply.errorMessage());
  return TCallStatus::kFailed;
}

TCallStatus TQtSetupApplication::GetRecord(TSetupMethod method, std::string_view name,
                                           TSetupRecordAnswer& answer, std::string& error) {
  QVariantList args;
  // Only these two methods take the record name as an argument; every other method is called with
  // no arguments and `name` is ignored.
  if (method == TSetupMethod::kMuxSetup || method == TSetupMethod::kRuraDodudGroupSetup) {
    args.append(ToBusText(name));
  }
  QVariant result;
  TCallStatus status = Call(SetupMethodName(method), args, result, error);
  if (status != TCallStatus::kOk) return status;
  // A record array arrives as a QDBusArgument that has to be demarshalled with qdbus_cast; any
  // other value here means the answer has the wrong shape.
  if (result.metaType() != QMetaType::fromType<QDBusArgument>()) {
    error = "The setup application answered with no record array";
    return TCallStatus::kFailed;
  }
  answer = FromBusRecord(qdbus_cast<QVariantList>(result));
  return TCallStatus::kOk;
}

TCallStatus TQtSetupApplication::GetValue(std::string_view key, std::string& answer,
                                          std::string& error) {
  QVariant result;
  TCallStatus status = Call("SetupValue", {ToBusText(key)}, result, error);
  if (status != TCallStatus::kOk) return status;
  if (result.metaType() != QMetaType::fromType<QString>()) {
    error = "The setup application answered with no text";
    return TCallStatus::kFailed;
  }
  answer = FromBusText(result.toString());
  return TCallStatus::kOk;
}

}  // namespace qv
