/*
 * Implements the bus automation object. A generated adaptor exposes its slots, Publish registers
 * it at a fixed path and keeps the connection, and signals go out through SendSignal only while
 * published. Member calls forward to the IAutomationHost and turn exceptions into error replies to
 * the calling bus client. The STATUS and ERROR properties read and write items of the cache.
 */
#include "app/automation_object.h"

#include <QDBusMessage>
#include <cstdio>
#include <exception>

#include "automation_adaptor.h"
#include "platform/bus/bus_names.h"
#include "platform/bus/bus_values.h"
#include "serving/ruradodud_database.h"

namespace qv {

std::string AliveTimeText(TimeValue time) {
  int year, month, day, hour, minute, second;
  DecodeTimeValue(time, year, month, day, hour, minute, second);
  // The formatted text is 19 characters; snprintf truncates rather than overruns if a field comes
  // out wider.
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

TQVRuraDodudCOM::TQVRuraDodudCOM(IAutomationHost& host, TQVDataBase* cache, TEnv& clock,
                                 QObject* parent)
    : QObject(parent), host_(host), cache_(cache), clock_(clock) {
  // The adaptor takes this object as its Qt parent and is deleted with it.
  new TQVRuraDodudAdaptor(this);
}

TQVRuraDodudCOM::~TQVRuraDodudCOM() { Unpublish(); }

bool TQVRuraDodudCOM::Publish(QDBusConnection connection) {
  if (!connection.registerObject(kAutomationObjectPath, this)) return false;
  connection_ = connection;
  published_.store(true);
  return true;
}

void TQVRuraDodudCOM::Unpublish() {
  // exchange lets only the first call after a publish unregister, so the destructor's call after
  // an earlier Unpublish does nothing.
  if (!published_.exchange(false)) return;
  connection_.unregisterObject(kAutomationObjectPath);
}

bool TQVRuraDodudCOM::SendSignal(const QString& name, const QVariantList& args) {
  if (!published_.load()) return false;
  QDBusMessage message = QDBusMessage::createSignal(kAutomationObjectPath, kRuraDodudBusName, name);
  message.setArguments(args);
  return connection_.send(message);
}

void TQVRuraDodudCOM::BroadcastHeartBeat() {
  SendSignal("OnHeartBeat",
             {ToBusText(kAutomationInterfaceID), ToBusText(AliveTimeText(clock_.Now()))});
}

void TQVRuraDodudCOM::BroadcastShutdown() {
  // An unpublished object also fails the send, but only a failed send while published is logged.
  if (!SendSignal("OnAppShutdown", {ToBusText(kAutomationInterfaceID)}) && published_.load()) {
    host_.AddStatusLine("Error 636: COM Client not responding QV RuraDodud Shutdown..", mlError);
  }
}

bool TQVRuraDodudCOM::BroadcastItemChange(const std::string& app_id, const std::string& item,
                                          const std::string& data) {
  return SendSignal("OnItemChange", {ToBusText(app_id), ToBusText(item), ToBusText(data)});
}

void TQVRuraDodudCOM::ReplyFailure(const std::exception& e) {
  // Only a call that came over the bus gets the error reply; local callers get nothing.
  if (calledFromDBus()) sendErrorReply(QDBusError::Failed, QString::fromLocal8Bit(e.what()));
}

// The caller's ID is not used; any client's call broadcasts the shutdown.
void TQVRuraDodudCOM::AppShutdown(const QString&) { BroadcastShutdown(); }

QString TQVRuraDodudCOM::IsAlive() { return ToBusText(AliveTimeText(clock_.Now())); }

void TQVRuraDodudCOM::PauseRuraDodud(bool Pause) {
  try {
    host_.SetStoragePaused(Pause);
  } catch (const std::exception& e) {
    ReplyFailure(e);
  }
}

void TQVRuraDodudCOM::SetItemChange(const QString& AppID, const QString& Item,
                                    const QString& Data) {
  BroadcastItemChange(FromBusText(AppID), FromBusText(Item), FromBusText(Data));
}

void TQVRuraDodudCOM::ImportFile(const QString& Name, bool IgnoreFirst, bool SkipUpdate) {
  try {
    host_.ImportFile(TImportRequest{FromBusText(Name), IgnoreFirst, SkipUpdate});
  } catch (const std::exception& e) {
    ReplyFailure(e);
  }
}

void TQVRuraDodudCOM::ResetAllParams() {
  try {
    host_.RefreshParameters();
  } catch (const std::exception& e) {
    ReplyFailure(e);
  }
}

QString TQVRuraDodudCOM::ItemValue(const std::string& item) {
  std::string value;
  // With no cache the item reads as empty text.
  if (cache_ != nullptr) cache_->GetItemValue(item, value);
  return ToBusText(value);
}

void TQVRuraDodudCOM::SetItem(const std::string& item, const QString& value) {
  if (cache_ == nullptr) return;
  // Item change listeners are told only when the cache accepted the value.
  if (cache_->SetItemValue(item, FromBusText(value))) cache_->ItemChanged(item);
}

}  // namespace qv
