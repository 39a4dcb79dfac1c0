// One QVRuraDodud per bus: the instance that owns net.quvanet.QVRuraDodud
// runs; a second start asks it to show its window and ends.
#ifndef QV_APP_SINGLE_INSTANCE_H_
#define QV_APP_SINGLE_INSTANCE_H_

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace qv {

// The object path of the instance control.
inline constexpr const char kInstanceObjectPath[] = "/net/quvanet/QVRuraDodud/Instance";

// How claiming the system's bus name went.
enum class TInstanceClaim {
  kFirst,      // this process owns the name now
  kOtherRuns,  // another process owns it
  kFailed,     // the bus refused for another reason (`error` says why)
};

// Claims net.quvanet.QVRuraDodud on `connection`, without queueing and
// without letting another process take it over.
TInstanceClaim ClaimInstance(QDBusConnection connection, QString& error);

// Gives the name back; harmless when not owned.
void ReleaseInstance(QDBusConnection connection);

// Asks the instance that owns the name to restore its window. False and
// `error` when it could not be reached.
bool RestoreRunningInstance(QDBusConnection connection, QString& error);

// Serves net.quvanet.QVRuraDodud.Instance for the instance that owns the name.
class TInstanceControl : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceControl(QObject* parent = nullptr);
  // Registers the object on `connection`; false when the path is taken.
  bool Publish(QDBusConnection connection);

 public slots:
  // net.quvanet.QVRuraDodud.Instance.Restore
  void Restore() { emit RestoreRequested(); }

 signals:
  // A second start asked for the window.
  void RestoreRequested();
};

}  // namespace qv

#endif  // QV_APP_SINGLE_INSTANCE_H_
