// THealthObject: the health of one tick in one bus call,
// net.quvanet.QVRuraDodud.Health at /net/quvanet/QVRuraDodud/Health (the
// contract is net.quvanet.QVRuraDodud.Health.xml). Read-only; main thread.
#ifndef QV_APP_HEALTH_OBJECT_H_
#define QV_APP_HEALTH_OBJECT_H_

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

#include "health/health_items.h"

namespace qv {

// The object path and interface of the health snapshot.
inline constexpr const char kHealthObjectPath[] = "/net/quvanet/QVRuraDodud/Health";
inline constexpr const char kHealthInterface[] = "net.quvanet.QVRuraDodud.Health";

// Item name -> text, as the bus carries them.
using TBusTextMap = QMap<QString, QString>;

class THealthObject : public QObject {
  Q_OBJECT

 public:
  // `snapshot` answers the last tick's items; it must outlive the object.
  explicit THealthObject(std::function<THealthSnapshot()> snapshot, QObject* parent = nullptr);
  ~THealthObject() override;

  // Registers the object on `connection` (the name is owned elsewhere).
  // False when the path is taken.
  bool Publish(QDBusConnection connection);

 public slots:
  // The member of net.quvanet.QVRuraDodud.Health (called by the adaptor).
  TBusTextMap Snapshot(qlonglong& tick);

 private:
  std::function<THealthSnapshot()> snapshot_;
  QDBusConnection connection_{QString()};
  bool published_ = false;
};

// Registers TBusTextMap with QtDBus (once per process; harmless again).
void RegisterBusTextMap();

}  // namespace qv

#endif  // QV_APP_HEALTH_OBJECT_H_
