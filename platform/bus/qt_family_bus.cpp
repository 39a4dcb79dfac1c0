#include "platform/bus/qt_family_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <csignal>

#include "acquisition_proxy.h"
#include "platform/bus/bus_names.h"
#include "platform/bus/bus_values.h"
#include "setup_proxy.h"

namespace qv {
namespace {

// Objects may be dropped from inside their own signals (a shutdown event
// disconnects its publisher), so they go at the next turn of the event loop.
void DropLater(QObject* object) {
  if (object != nullptr) object->deleteLater();
}

// Whether process `pid` runs (is neither gone nor a zombie waiting for its
// parent).
bool ProcessRuns(qint64 pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  // "pid (name) S ...": the state follows the name's closing parenthesis.
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || close + 2 >= text.size() || text[close + 2] != 'Z';
}

std::string ErrorText(const QDBusError& error) {
  return FromBusText(error.name() + QLatin1String(": ") + error.message());
}

}  // namespace

TQtFamilyBus::TQtFamilyBus(QDBusConnection connection, int timeout_ms)
    : connection_(connection),
      timeout_ms_(timeout_ms),
      running_setup_(connection, FamilyBusName(TFamilyApp::kSetup), timeout_ms) {}

TQtFamilyBus::~TQtFamilyBus() {
  for (TPeer& peer : peers_) {
    delete peer.Events.data();
    delete peer.Setup.data();
    delete peer.Acquisition.data();
  }
}

bool TQtFamilyBus::IsRunning(TFamilyApp app) {
  QDBusConnectionInterface* bus = connection_.interface();
  return bus != nullptr && bus->isServiceRegistered(FamilyBusName(app)).value();
}

bool TQtFamilyBus::StartProgram(TFamilyApp app) {
  qint64& started = started_[static_cast<size_t>(app)];
  // The copy started before is still on its way to the bus: a second copy
  // would run beside it.
  if (started != 0 && ProcessRuns(started)) return true;
  started = 0;
  return QProcess::startDetached(QString::fromStdString(FamilyProgramName(app)), {}, QString(),
                                 &started);
}

bool TQtFamilyBus::CheckIdentity(TFamilyApp app, const QStringList& ids, std::string& error) const {
  const TFamilyAppIdentity& identity = FamilyAppIdentity(app);
  if (ids.size() >= 3 && ids[0].compare(ToBusText(identity.ClassId), Qt::CaseInsensitive) == 0 &&
      ids[1].compare(ToBusText(identity.InterfaceId), Qt::CaseInsensitive) == 0) {
    return true;
  }
  error = "No such interface supported: not the program it should be";
  return false;
}

bool TQtFamilyBus::Connect(TFamilyApp app, std::string& error) {
  Release(app);
  const QString name = FamilyBusName(app);
  const QString path = BusObjectPath(name);
  TPeer& peer = PeerOf(app);
  QDBusPendingReply<QStringList> reply;
  if (app == TFamilyApp::kSetup) {
    auto* proxy = new TSetupProxy(name, path, connection_);
    proxy->setTimeout(timeout_ms_);
    peer.Setup = proxy;
    reply = proxy->Identity();
  } else {
    auto* proxy = new TAcquisitionProxy(name, path, connection_);
    proxy->setTimeout(timeout_ms_);
    peer.Acquisition = proxy;
    reply = proxy->Identity();
  }
  reply.waitForFinished();
  if (reply.isError()) {
    error = ErrorText(reply.error());
  } else if (CheckIdentity(app, reply.value(), error)) {
    peer.Ids = reply.value();
    if (app == TFamilyApp::kSetup) {
      main_setup_ = std::make_unique<TQtSetupApplication>(connection_, name, timeout_ms_);
    }
    return true;
  }
  Release(app);
  return false;
}

bool TQtFamilyBus::IsConnected(TFamilyApp app) const {
  const TPeer& peer = PeerOf(app);
  return !peer.Ids.isEmpty() && (peer.Setup || peer.Acquisition);
}

void TQtFamilyBus::Release(TFamilyApp app) {
  Unadvise(app);
  TPeer& peer = PeerOf(app);
  DropLater(peer.Setup);
  DropLater(peer.Acquisition);
  peer.Setup = nullptr;
  peer.Acquisition = nullptr;
  peer.Ids.clear();
  if (app == TFamilyApp::kSetup) main_setup_.reset();
}

ISetupApplication* TQtFamilyBus::MainSetup() { return main_setup_.get(); }

bool TQtFamilyBus::Advise(TFamilyApp app, std::string_view event_interface_id,
                          IFamilyEvents& events, std::string& error) {
  Unadvise(app);
  TPeer& peer = PeerOf(app);
  if (!IsConnected(app)) {
    error = "The program's object is not held";
    return false;
  }
  if (peer.Ids.size() < 3 ||
      peer.Ids[2].compare(ToBusText(event_interface_id), Qt::CaseInsensitive) != 0) {
    error = "The program raises no events of that interface";
    return false;
  }
  peer.Events = new QObject();
  if (peer.Setup) ConnectSetupEvents(peer.Setup, peer.Events, &events);
  if (peer.Acquisition) ConnectAcquisitionEvents(peer.Acquisition, peer.Events, &events);
  return true;
}

namespace {

// The reading of a data event.
TReading ReadingOf(const QString& source, const QString& type, const QString& text) {
  return TReading{FromBusText(source), FromBusText(type), FromBusText(text)};
}

}  // namespace

// The setup application's notice event asks nothing of the system.
void TQtFamilyBus::ConnectSetupEvents(TSetupProxy* proxy, QObject* context, IFamilyEvents* events) {
  auto refresh = [events](const QString& source) { events->OnRefresh(FromBusText(source)); };
  QObject::connect(proxy, &TSetupProxy::Refresh, context, refresh);
  QObject::connect(proxy, &TSetupProxy::SetupChanged, context, refresh);
  QObject::connect(proxy, &TSetupProxy::Shutdown, context, [events] { events->OnShutdown(); });
  QObject::connect(proxy, &TSetupProxy::Data, context,
                   [events](const QString& source, const QString& type, const QString& text) {
                     events->OnReading(ReadingOf(source, type, text));
                   });
}

void TQtFamilyBus::ConnectAcquisitionEvents(TAcquisitionProxy* proxy, QObject* context,
                                            IFamilyEvents* events) {
  QObject::connect(proxy, &TAcquisitionProxy::Data, context,
                   [events](const QString& source, const QString& type, const QString& text) {
                     events->OnReading(ReadingOf(source, type, text));
                   });
  QObject::connect(proxy, &TAcquisitionProxy::Shutdown, context,
                   [events] { events->OnShutdown(); });
}

void TQtFamilyBus::Unadvise(TFamilyApp app) {
  TPeer& peer = PeerOf(app);
  if (!peer.Events) return;
  // The readings this process has already received from the program reach
  // the handler first: they wait as events for the main thread, and a
  // program that published and ended while the main thread was busy (a
  // refresh waiting for the worker) would otherwise lose them here.
  if (peer.Acquisition) {
    SyncEvents();
    QCoreApplication::sendPostedEvents(peer.Acquisition, QEvent::MetaCall);
  }
  // Disconnect at once, so that no further event reaches the handler.
  if (peer.Setup) QObject::disconnect(peer.Setup, nullptr, peer.Events, nullptr);
  if (peer.Acquisition) QObject::disconnect(peer.Acquisition, nullptr, peer.Events, nullptr);
  DropLater(peer.Events);
  peer.Events = nullptr;
}

// The bus daemon answers in order: signals it routed to this connection
// before the call are read ahead of the reply, and each is posted to the
// main thread as it is read.
void TQtFamilyBus::SyncEvents() {
  QDBusConnectionInterface* bus = connection_.interface();
  if (bus != nullptr) bus->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

bool TQtFamilyBus::Subscribe(TFamilyApp app, std::string_view client_id, std::string_view data_type,
                             std::string& error) {
  TPeer& peer = PeerOf(app);
  if (!peer.Acquisition) {
    error = "The program's object is not held";
    return false;
  }
  QDBusPendingReply<> reply =
      peer.Acquisition->Subscribe(ToBusText(client_id), ToBusText(data_type));
  reply.waitForFinished();
  if (!reply.isError()) return true;
  error = ErrorText(reply.error());
  return false;
}

}  // namespace qv
