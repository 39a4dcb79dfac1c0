// The main window's health dock and import progress dialog: additions to the
// window that leave every element of its layout where it is.
#include <QDockWidget>
#include <QProgressDialog>

#include "app/health_panel.h"
#include "app/main_window.h"

namespace qv {

void TfrmRuraDodudMain::CreateHealthDock() {
  health_panel_ = new THealthPanel;
  auto* dock = new QDockWidget("Health", this);
  dock->setObjectName("HealthDock");
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dock->setWidget(health_panel_);
  addDockWidget(Qt::RightDockWidgetArea, dock);
  // The dock takes room of its own; the status log keeps its width.
  resize(width() + 460, height() + 160);
  shell_->Health().AddListener([this](const THealthReport& report, const THealthHistory& history) {
    health_panel_->ShowHealth(report, history);
  });
}

bool TfrmRuraDodudMain::ShowImportProgress(const TImportProgress& progress) {
  if (progress.Finished) {
    delete import_dialog_;
    import_dialog_ = nullptr;
    return true;
  }
  if (import_dialog_ == nullptr) {
    import_dialog_ = new QProgressDialog(
        "Importing " + QString::fromStdString(progress.FileName) + "...", "Cancel", 0, 100, this);
    import_dialog_->setObjectName("ImportProgress");
    import_dialog_->setWindowTitle("Import");
    import_dialog_->setWindowModality(Qt::WindowModal);
    import_dialog_->setMinimumDuration(0);
    import_dialog_->setAutoClose(false);
    import_dialog_->setAutoReset(false);
  }
  import_dialog_->setLabelText(QString::fromStdString(progress.ProgressText()));
  import_dialog_->setValue(progress.Percent());
  return !import_dialog_->wasCanceled();
}

}  // namespace qv
