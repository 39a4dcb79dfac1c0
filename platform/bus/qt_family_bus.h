// The family bus over QtDBus: presence of the family's programs, starting
// them, their objects, their events and the subscriptions.
#ifndef QV_PLATFORM_BUS_QT_FAMILY_BUS_H_
#define QV_PLATFORM_BUS_QT_FAMILY_BUS_H_

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>

#include "control/family_bus.h"
#include "platform/bus/qt_setup_application.h"

class TAcquisitionProxy;
class TSetupProxy;

namespace qv {

// Default time-out of one call to a program of the family.
inline constexpr int kFamilyCallTimeoutMs = 5000;

// Lives on the main thread (the thread that runs the Qt event loop); events
// are delivered there. Only RunningSetup() may be used from other threads.
class TQtFamilyBus : public IFamilyBus {
 public:
  explicit TQtFamilyBus(QDBusConnection connection, int timeout_ms = kFamilyCallTimeoutMs);
  ~TQtFamilyBus() override;
  TQtFamilyBus(const TQtFamilyBus&) = delete;
  TQtFamilyBus& operator=(const TQtFamilyBus&) = delete;

  bool IsRunning(TFamilyApp app) override;
  // A program this bus started before and that still runs is not started
  // again (it may not own its name yet): true at once.
  bool StartProgram(TFamilyApp app) override;
  bool Connect(TFamilyApp app, std::string& error) override;
  bool IsConnected(TFamilyApp app) const override;
  void Release(TFamilyApp app) override;
  ISetupApplication* MainSetup() override;
  ISetupApplication& RunningSetup() override { return running_setup_; }
  bool Advise(TFamilyApp app, std::string_view event_interface_id, IFamilyEvents& events,
              std::string& error) override;
  void Unadvise(TFamilyApp app) override;
  bool Subscribe(TFamilyApp app, std::string_view client_id, std::string_view data_type,
                 std::string& error) override;
  void SyncEvents() override;

 private:
  // What is held of one program.
  struct TPeer {
    QPointer<TSetupProxy> Setup;              // the setup application's object
    QPointer<TAcquisitionProxy> Acquisition;  // an acquisition application's object
    QStringList Ids;                          // its answer to Identity
    QPointer<QObject> Events;                 // context of its event connections
  };

  bool CheckIdentity(TFamilyApp app, const QStringList& ids, std::string& error) const;
  void ConnectSetupEvents(TSetupProxy* proxy, QObject* context, IFamilyEvents* events);
  void ConnectAcquisitionEvents(TAcquisitionProxy* proxy, QObject* context, IFamilyEvents* events);
  TPeer& PeerOf(TFamilyApp app) { return peers_[static_cast<size_t>(app)]; }
  const TPeer& PeerOf(TFamilyApp app) const { return peers_[static_cast<size_t>(app)]; }

  QDBusConnection connection_;
  const int timeout_ms_;
  std::array<TPeer, kFamilyAppCount> peers_;
  // The process ID of each program's last start (0: none).
  std::array<qint64, kFamilyAppCount> started_{};
  std::unique_ptr<TQtSetupApplication> main_setup_;
  TQtSetupApplication running_setup_;
};

}  // namespace qv

#endif  // QV_PLATFORM_BUS_QT_FAMILY_BUS_H_
