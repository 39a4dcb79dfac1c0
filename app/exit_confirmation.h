// The "Exit..." confirmation asked before the main window closes.
#ifndef QV_APP_EXIT_CONFIRMATION_H_
#define QV_APP_EXIT_CONFIRMATION_H_

#include <QMessageBox>

namespace qv {

// How long the question waits for an answer before it counts as refused.
inline constexpr int kExitConfirmationTimeoutMs = 180000;

// A message box "Exit..." asking "Are you sure you want to close this
// application?" with "&OK" and "&Cancel", on top of other windows and
// centred on the screen. Unanswered after its time-out, it closes as
// cancelled. Events keep being processed while it is shown.
class TExitConfirmation : public QMessageBox {
  Q_OBJECT

 public:
  explicit TExitConfirmation(int timeout_ms = kExitConfirmationTimeoutMs,
                             QWidget* parent = nullptr);

  // Shows the question modally; true only for "&OK".
  bool Ask();

  QAbstractButton* OkButton() const { return ok_; }
  QAbstractButton* CancelButton() const { return cancel_; }

 private:
  void CentreOnScreen();

  QAbstractButton* ok_;
  QAbstractButton* cancel_;
  int timeout_ms_;
};

}  // namespace qv

#endif  // QV_APP_EXIT_CONFIRMATION_H_
