/*
 * Serves a TSetupFile over the bus. Each setup call converts its bus text arguments, asks the file
 * for a record or value and converts the answer back. The control calls reload the file, set
 * values and turn dispatch ids into signals. A timer started at construction makes SetupLoad
 * report LOADING for the first load_delay_ms.
 */
#include "tools/setup_service.h"

#include "platform/bus/bus_values.h"
#include "text/family_programs.h"

namespace qv {

TSetupService::TSetupService(QString file_path, int load_delay_ms, QObject* parent)
    : QObject(parent), file_path_(std::move(file_path)), load_delay_ms_(load_delay_ms) {
  since_start_.start();
}

QString TSetupService::LoadFile() {
  // No path means defaults only and counts as success. A failed load keeps the previous setup and
  // returns the message.
  if (file_path_.isEmpty()) return QString();
  std::string error;
  if (setup_.Load(file_path_.toStdString(), error)) return QString();
  return ToBusText(error);
}

QStringList TSetupService::Identity() {
  const TFamilyAppIdentity& identity = FamilyAppIdentity(TFamilyApp::kSetup);
  return {ToBusText(identity.ClassId), ToBusText(identity.InterfaceId),
          ToBusText(identity.EventInterfaceId)};
}

QVariantList TSetupService::RecordReply(TSetupMethod method, const QString& name) {
  return ToBusRecord(setup_.Record(method, FromBusText(name)));
}

QVariantList TSetupService::GeneralSetup() { return RecordReply(TSetupMethod::kGeneralSetup); }
QVariantList TSetupService::RtuServerSetup() { return RecordReply(TSetupMethod::kVUZUvororSetup); }
QVariantList TSetupService::DecoderSetup() { return RecordReply(TSetupMethod::kDecoderSetup); }
QVariantList TSetupService::MuxSetup(const QString& name) {
  return RecordReply(TSetupMethod::kMuxSetup, name);
}
QVariantList TSetupService::DataServerSetup() {
  return RecordReply(TSetupMethod::kDataServerSetup);
}
QVariantList TSetupService::StorageOptionSetup(const QString& name) {
  return RecordReply(TSetupMethod::kRuraDodudGroupSetup, name);
}
QVariantList TSetupService::ZLinkSetup() { return RecordReply(TSetupMethod::kZLinkSetup); }

QString TSetupService::SetupValue(const QString& key) {
  // Only SetupLoad, compared ignoring case, is delayed. For example, with a 2000 ms delay, a call
  // after 500 ms gets LOADING and a call after 2500 ms gets the file's value.
  if (key.compare(QLatin1String("SetupLoad"), Qt::CaseInsensitive) == 0 &&
      since_start_.elapsed() < load_delay_ms_) {
    return QStringLiteral("LOADING");
  }
  return ToBusText(setup_.Value(FromBusText(key)));
}

QString TSetupService::Reload() { return LoadFile(); }

void TSetupService::RaiseEvent(int dispatchId, const QString& sourceId, const QString& dataType,
                               const QString& text) {
  // Ids 1 to 5 pick the signal; any other id is ignored without a reply.
  switch (dispatchId) {
    case 1:
      emit Refresh(sourceId);
      break;
    case 2:
      emit SetupChanged(sourceId);
      break;
    case 3:
      emit Shutdown(sourceId);
      break;
    case 4:
      emit Notice(sourceId);
      break;
    case 5:
      emit Data(sourceId, dataType, text);
      break;
    default:
      break;
  }
}

void TSetupService::SetValue(const QString& key, const QString& value) {
  setup_.SetValue(FromBusText(key), FromBusText(value));
}

// Only emits QuitRequested; ending the process is left to whatever is connected to that signal.
void TSetupService::Quit() { emit QuitRequested(); }

}  // namespace qv
