// TDdeObject: the DDE service on the bus, net.quvanet.QVRuraDodud.DDE at
// /net/quvanet/QVRuraDodud/DDE. It turns the calls of the generated adaptor
// into calls of the service (the caller's unique name names the client),
// sends AdviseData to one client at a time, and drops a client's advise
// links when its connection leaves the bus. Main thread.
#ifndef QV_APP_DDE_OBJECT_H_
#define QV_APP_DDE_OBJECT_H_

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <string>

#include "serving/dde_service.h"

class QDBusServiceWatcher;

namespace qv {

// The object path and interface of the DDE service.
inline constexpr const char kDdeObjectPath[] = "/net/quvanet/QVRuraDodud/DDE";
inline constexpr const char kDdeInterface[] = "net.quvanet.QVRuraDodud.DDE";

class TDdeObject : public QObject, protected QDBusContext, public IDdeTransport {
  Q_OBJECT
  Q_PROPERTY(QString Service READ ServiceName)

 public:
  // The service, with no topics yet; the thread that creates the object is
  // its main thread.
  explicit TDdeObject(QObject* parent = nullptr);
  ~TDdeObject() override;

  // Registers the object on `connection` (the name is owned elsewhere).
  // False when the path is taken.
  bool Publish(QDBusConnection connection);
  // Takes the object off the bus; harmless when not published.
  void Unpublish();

  // The service's rules, for the cache and the shell to wire.
  TDdeService& Service() { return service_; }
  // The property Service: the DDE service name.
  QString ServiceName() const;

  // IDdeTransport.
  bool OnMainThread() const override;
  void PostToMain(std::function<void()> call) override;
  bool SendAdviseData(const std::string& client, const std::string& topic, const std::string& item,
                      int format, const std::string& text) override;

 public slots:
  // The members of net.quvanet.QVRuraDodud.DDE (called by the adaptor).
  bool Request(const QString& topic, const QString& item, int format, QString& text);
  bool Poke(const QString& topic, const QString& item, int format, const QString& text);
  bool Execute(const QString& topic, const QString& command);
  bool Advise(const QString& topic, const QString& item, int format, bool hot);
  bool Unadvise(const QString& topic, const QString& item, int format);

 private:
  // The calling connection's unique name; empty outside a bus call.
  std::string Caller() const;
  // Drops the client's links when it leaves the bus (and at once when it
  // already left).
  void WatchClient(const std::string& client);
  void ClientLeft(const QString& client);

  TDdeService service_;
  QDBusConnection connection_{QString()};
  bool published_ = false;
  QDBusServiceWatcher* watcher_ = nullptr;
  QSet<QString> watched_;
};

}  // namespace qv

#endif  // QV_APP_DDE_OBJECT_H_
