// SIGTERM and SIGINT delivered as a Qt signal on the main thread, so that a
// service manager or Ctrl+C shuts the program down in order.
#ifndef QV_APP_TERMINATION_SIGNALS_H_
#define QV_APP_TERMINATION_SIGNALS_H_

#include <QObject>

class QSocketNotifier;

namespace qv {

class TTerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers of SIGTERM and SIGINT; one object per process.
  // Create it on the main thread after the application object.
  explicit TTerminationSignals(QObject* parent = nullptr);
  // Restores the default actions.
  ~TTerminationSignals() override;
  bool Installed() const { return notifier_ != nullptr; }

 signals:
  // A termination signal arrived (its number).
  void Terminate(int signal_number);

 private:
  void ReadSignals();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qv

#endif  // QV_APP_TERMINATION_SIGNALS_H_
