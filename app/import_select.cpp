/*
 * Builds the Import dialog and wires its buttons. OK resolves the typed name through
 * FindImportFile and the environment. It stores a request and accepts only when the environment
 * reports a size for that file. ShowError and ChooseFile are set here as lambdas on the dialog, so
 * a caller can replace them after construction.
 */
#include "app/import_select.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/text_helpers.h"

namespace qv {

// Both directions use the local 8-bit encoding. OkButtonClick converts the typed text with the
// first and writes the resolved name back with the second.
std::string LocalFileName(const QString& text) { return text.toLocal8Bit().toStdString(); }

QString LocalFileText(const std::string& name) { return QString::fromLocal8Bit(name); }

TfrmImportSelect::TfrmImportSelect(TEnv& env, QWidget* parent) : QDialog(parent), env_(env) {
  setWindowTitle("Import");
  setObjectName("frmImportSelect");

  auto* name_label = new QLabel("Log File Name:");
  file_name_ = new QLineEdit;
  file_name_->setObjectName("FileNameEdit");
  file_name_->setMinimumWidth(320);
  name_label->setBuddy(file_name_);
  auto* browse = new QPushButton("...");
  browse->setObjectName("BrowseButton");
  // Not auto-default, so Enter in the text box triggers the default OK button and not the browse
  // button.
  browse->setAutoDefault(false);
  browse->setFixedWidth(32);
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(file_name_, 1);
  name_row->addWidget(browse);

  auto* options = new QGroupBox("Options");
  ignore_first_ = new QCheckBox("Ignore the First Line?");
  ignore_first_->setObjectName("IgnoreFirstLineCheck");
  skip_update_ = new QCheckBox("Skip Last Update field");
  skip_update_->setObjectName("SkipLastUpdateCheck");
  skip_update_->setToolTip("Do NOT update station Last Update database field");
  skip_update_->setStatusTip("Do NOT update station Last Update database field");
  auto* options_layout = new QVBoxLayout(options);
  options_layout->addWidget(ignore_first_);
  options_layout->addWidget(skip_update_);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkButton");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("CancelButton");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name_label);
  layout->addLayout(name_row);
  layout->addWidget(options);
  layout->addWidget(buttons);

  ShowError = [this](const QString& text) { QMessageBox::critical(this, "Error", text); };
  ChooseFile = [this](const QString& current) {
    return QFileDialog::getOpenFileName(this, QString(), current, "Log Files (*.LOG)");
  };
  connect(browse, &QPushButton::clicked, this, &TfrmImportSelect::BrowseButtonClick);
  connect(ok, &QPushButton::clicked, this, &TfrmImportSelect::OkButtonClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImportSelect::OkButtonClick() {
  const std::string name = FindImportFile(env_, LocalFileName(file_name_->text()));
  file_name_->setText(LocalFileText(name));
  // A negative size from the environment is read as a missing file. The text box already shows the
  // resolved name, so the operator sees which file was looked for.
  if (env_.FileSize(NativePath(name)) < 0) {
    ShowError(LocalFileText(name) + " does not exist.");
    return;
  }
  // The request is stored only here, so Request() stays empty after Cancel or after a failed OK.
  request_ = TImportRequest{name, ignore_first_->isChecked(), skip_update_->isChecked()};
  accept();
}

void TfrmImportSelect::BrowseButtonClick() {
  const QString chosen = ChooseFile(file_name_->text());
  // An empty answer means the file dialog was cancelled, and the typed name is kept.
  if (!chosen.isEmpty()) file_name_->setText(chosen);
}

}  // namespace qv
