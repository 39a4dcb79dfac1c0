// Unix signals delivered as a Qt signal on the thread that runs the event
// loop, so that a service manager, Ctrl+C or a reload request is handled
// like any other event. The program and the stand-ins share this bridge.
#ifndef QV_PLATFORM_SIGNALS_UNIX_SIGNAL_BRIDGE_H_
#define QV_PLATFORM_SIGNALS_UNIX_SIGNAL_BRIDGE_H_

#include <QObject>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace qv {

// The handler only sends the signal's number down a socket (async-signal-safe
// work, `errno` kept as the interrupted code left it); the notifier reads it
// on the object's thread and emits Arrived.
class TUnixSignalBridge : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers of `signal_numbers` (each below 256). One bridge per
  // process: while one is installed, another installs nothing. Create it on
  // the main thread after the application object.
  explicit TUnixSignalBridge(std::initializer_list<int> signal_numbers, QObject* parent = nullptr);
  // Restores the default actions of its signals.
  ~TUnixSignalBridge() override;
  // False when the handlers could not be installed (or another bridge has them).
  bool Installed() const { return notifier_ != nullptr; }

 signals:
  // One of the signals arrived (its number), in the order they were raised.
  void Arrived(int signal_number);

 private:
  void ReadSignals();

  std::vector<int> signal_numbers_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qv

#endif  // QV_PLATFORM_SIGNALS_UNIX_SIGNAL_BRIDGE_H_
