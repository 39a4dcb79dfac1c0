/*
 * Puts a DDE-style service on the bus. The adaptor's Request, Poke, Execute, Advise and Unadvise
 * calls are converted from bus text and passed to service_, and advise data goes back as a signal
 * aimed at one client. Advise records the caller's bus name and watches it, so when that name
 * leaves the bus, ClientLeft tells service_ to drop that client's links. Publish must come before
 * Advise: watcher_ exists only while published, and without it no client is watched.
 */
#include "app/dde_object.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "dde_adaptor.h"
#include "platform/bus/bus_values.h"

namespace qv {
namespace {

// A name with a character beyond Latin-1 has no 8-bit form: converted, it
// would name another item ("?" in its place), so such names are refused.
bool FitsLatin1(const QString& name) {
  return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

TDdeObject::TDdeObject(QObject* parent) : QObject(parent), service_(*this) {
  new TDdeAdaptor(this);
}

TDdeObject::~TDdeObject() { Unpublish(); }

bool TDdeObject::Publish(QDBusConnection connection) {
  if (!connection.registerObject(kDdeObjectPath, this)) return false;
  connection_ = connection;
  published_ = true;
  // Watches only the names of clients that hold links (added as they advise).
  watcher_ = new QDBusServiceWatcher(this);
  watcher_->setConnection(connection_);
  // Only unregistration matters: the watcher reports a client whose name has gone from the bus.
  watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TDdeObject::ClientLeft);
  return true;
}

void TDdeObject::Unpublish() {
  if (!published_) return;
  published_ = false;
  connection_.unregisterObject(kDdeObjectPath);
  // Deleting the watcher drops every watch, so watched_ is cleared with it and a later Publish can
  // watch the same clients again.
  delete watcher_;
  watcher_ = nullptr;
  watched_.clear();
}

QString TDdeObject::ServiceName() const { return ToBusText(service_.GetServiceName(0)); }

// Compares against the thread this object lives in, not the thread that created it.
bool TDdeObject::OnMainThread() const { return QThread::currentThread() == thread(); }

void TDdeObject::PostToMain(std::function<void()> call) {
  // Queued, so the call runs later in the event loop of this object's thread, whatever thread
  // posts it.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool TDdeObject::SendAdviseData(const std::string& client, const std::string& topic,
                                const std::string& item, int format, const std::string& text) {
  if (!published_) return false;
  // A targeted signal goes only to the named client, not to every listener on the interface.
  QDBusMessage message = QDBusMessage::createTargetedSignal(
      QString::fromStdString(client), kDdeObjectPath, kDdeInterface, "AdviseData");
  message << ToBusText(topic) << ToBusText(item) << format << ToBusText(text);
  return connection_.send(message);
}

std::string TDdeObject::Caller() const {
  // Empty outside a bus call, in which case Advise and Unadvise pass an empty client name to
  // service_.
  return calledFromDBus() ? message().service().toStdString() : std::string();
}

bool TDdeObject::Request(const QString& topic, const QString& item, int format, QString& text) {
  text.clear();
  // text is cleared first, so a refused name answers false with an empty text.
  if (!FitsLatin1(topic) || !FitsLatin1(item)) return false;
  const TDdeAnswer answer = service_.Request(FromBusText(topic), FromBusText(item), format);
  text = ToBusText(answer.Text);
  return answer.Ack;
}

bool TDdeObject::Poke(const QString& topic, const QString& item, int format, const QString& text) {
  if (!FitsLatin1(topic) || !FitsLatin1(item)) return false;
  return service_.Poke(FromBusText(topic), FromBusText(item), format, FromBusText(text));
}

bool TDdeObject::Execute(const QString& topic, const QString& command) {
  return service_.Execute(FromBusText(topic), FromBusText(command));
}

bool TDdeObject::Advise(const QString& topic, const QString& item, int format, bool hot) {
  if (!FitsLatin1(topic) || !FitsLatin1(item)) return false;
  const std::string client = Caller();
  // The client is watched only after service_ accepts the link, so a refused advise adds no watch.
  if (!service_.Advise(client, FromBusText(topic), FromBusText(item), format, hot)) return false;
  WatchClient(client);
  return true;
}

bool TDdeObject::Unadvise(const QString& topic, const QString& item, int format) {
  if (!FitsLatin1(topic) || !FitsLatin1(item)) return false;
  return service_.Unadvise(Caller(), FromBusText(topic), FromBusText(item), format);
}

void TDdeObject::WatchClient(const std::string& client) {
  const QString name = QString::fromStdString(client);
  // watched_ keeps one watch per client, however many links that client advises.
  if (watcher_ == nullptr || watched_.contains(name)) return;
  watched_.insert(name);
  watcher_->addWatchedService(name);
  // The client may have left before the watch was in place; the bus
  // answers this question after it has taken the watch.
  QDBusPendingCall call = connection_.interface()->asyncCall("NameHasOwner", name);
  auto* pending = new QDBusPendingCallWatcher(call, this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, name](QDBusPendingCallWatcher* finished) {
            QDBusPendingReply<bool> reply = *finished;
            // A failed call gives an invalid reply and leaves the client watched; only a definite
            // "no owner" counts as leaving.
            if (reply.isValid() && !reply.value()) ClientLeft(name);
            finished->deleteLater();
          });
}

void TDdeObject::ClientLeft(const QString& client) {
  // remove returns false for a name that is not watched, so a second report for the same client
  // does nothing.
  if (!watched_.remove(client)) return;
  if (watcher_ != nullptr) watcher_->removeWatchedService(client);
  service_.ClientLeft(client.toStdString());
}

}  // namespace qv
