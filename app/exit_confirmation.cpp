/*
 * Builds the exit question box and runs it modally under a single-shot timer that rejects it when
 * nobody answers. Cancel is both the default and the escape button, so Enter, Escape and the
 * time-out all end without confirming, and Ask returns true only when the OK button was clicked.
 */
#include "app/exit_confirmation.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace qv {

TExitConfirmation::TExitConfirmation(int timeout_ms, QWidget* parent)
    : QMessageBox(parent), timeout_ms_(timeout_ms) {
  setObjectName("ExitConfirmation");
  setWindowTitle("Exit...");
  setText("Are you sure you want to close this application?");
  setIcon(QMessageBox::Question);
  ok_ = addButton("&OK", QMessageBox::AcceptRole);
  cancel_ = addButton("&Cancel", QMessageBox::RejectRole);
  setDefaultButton(static_cast<QPushButton*>(cancel_));
  setEscapeButton(cancel_);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

bool TExitConfirmation::Ask() {
  QTimer time_out;
  time_out.setSingleShot(true);
  // The timer fires inside exec()'s own event loop; done(Rejected) ends that loop with no OK
  // click, so Ask returns false.
  connect(&time_out, &QTimer::timeout, this, [this] { done(QDialog::Rejected); });
  time_out.start(timeout_ms_);
  CentreOnScreen();
  exec();
  return clickedButton() == ok_;
}

void TExitConfirmation::CentreOnScreen() {
  adjustSize();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  move(area.center() - rect().center());
}

}  // namespace qv
