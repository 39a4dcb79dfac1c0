// TQVRuraDodudCOM: the automation interface net.quvanet.QVRuraDodud on the
// bus. Clients check that the system is alive, read and set the last status
// and error messages, pause storage, import a log file, order a refresh and
// relay item changes; every listening client receives the events.
#ifndef QV_APP_AUTOMATION_OBJECT_H_
#define QV_APP_AUTOMATION_OBJECT_H_

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <atomic>
#include <string>
#include <string_view>

#include "env/env.h"
#include "intake/log_import.h"
#include "serving/data_base.h"
#include "text/status_sink.h"
#include "text/time_value.h"

namespace qv {

// The object path of the automation object.
inline constexpr const char kAutomationObjectPath[] = "/net/quvanet/QVRuraDodud";

// What the automation object asks of the application. Main thread.
class IAutomationHost {
 public:
  virtual ~IAutomationHost() = default;
  // The storage pause (the window's check mark and label follow it).
  virtual void SetStoragePaused(bool paused) = 0;
  // The import of a log file, as the Import dialog runs it.
  virtual void ImportFile(const TImportRequest& request) = 0;
  // The "&Refresh Params" command.
  virtual void RefreshParameters() = 0;
  // A line of the status log.
  virtual void AddStatusLine(std::string_view text, TMessageLevel level) = 0;
};

// "yyyy/mm/dd hh:mm:ss" of `time`: IsAlive's answer and the heartbeat's stamp.
std::string AliveTimeText(TimeValue time);

class TQVRuraDodudCOM : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_PROPERTY(QString STATUS READ GetSTATUS WRITE PutSTATUS)
  Q_PROPERTY(QString ERROR READ GetERROR WRITE PutERROR)
  Q_PROPERTY(QString PauseData READ GetPauseData WRITE PutPauseData)

 public:
  // `host` must outlive the object; `cache` may be null (reads are empty)
  // and may be changed with SetCache.
  // `clock` gives the heart beat's and IsAlive's time; it must outlive this.
  TQVRuraDodudCOM(IAutomationHost& host, TQVDataBase* cache, TEnv& clock,
                  QObject* parent = nullptr);
  ~TQVRuraDodudCOM() override;

  // Registers the object on `connection` (the name is owned elsewhere).
  // False when the path is taken.
  bool Publish(QDBusConnection connection);
  // Takes the object off the bus; harmless when not published.
  void Unpublish();
  bool Published() const { return published_; }

  // Main thread. The cache the STATUS and ERROR properties stand for.
  void SetCache(TQVDataBase* cache) { cache_ = cache; }

  // Sends OnHeartBeat(own ID, now); errors are ignored.
  void BroadcastHeartBeat();
  // Sends OnAppShutdown(own ID); a send that fails adds "Error 636: COM
  // Client not responding QV RuraDodud Shutdown.." to the status log.
  void BroadcastShutdown();
  // Sends OnItemChange. Any thread. False when the signal could not be sent.
  bool BroadcastItemChange(const std::string& app_id, const std::string& item,
                           const std::string& data);

  QString GetSTATUS() { return ItemValue("$STATUS"); }
  void PutSTATUS(const QString& value) { SetItem("$STATUS", value); }
  QString GetERROR() { return ItemValue("$ERROR"); }
  void PutERROR(const QString& value) { SetItem("$ERROR", value); }
  QString GetPauseData() { return QString(); }
  void PutPauseData(const QString&) {}

 public slots:
  // The members of net.quvanet.QVRuraDodud (called by the generated adaptor).
  void AppShutdown(const QString& AppID);
  QString IsAlive();
  void PauseRuraDodud(bool Pause);
  void SetItemChange(const QString& AppID, const QString& Item, const QString& Data);
  void ImportFile(const QString& Name, bool IgnoreFirst, bool SkipUpdate);
  void ResetAllParams();
  void DBStatus() {}

 private:
  QString ItemValue(const std::string& item);
  void SetItem(const std::string& item, const QString& value);
  // Sends one signal of the interface; false when it could not be sent.
  bool SendSignal(const QString& name, const QVariantList& args);
  // Turns an exception of a member into the caller's error reply.
  void ReplyFailure(const std::exception& e);

  IAutomationHost& host_;
  TQVDataBase* cache_;
  TEnv& clock_;
  // Published: the connection is set once before any thread sends signals.
  std::atomic<bool> published_{false};
  QDBusConnection connection_{QString()};
};

}  // namespace qv

#endif  // QV_APP_AUTOMATION_OBJECT_H_
