// TfrmImportSelect: the "Import" dialog that asks for a log file to import
// and the two import options.
#ifndef QV_APP_IMPORT_SELECT_H_
#define QV_APP_IMPORT_SELECT_H_

#include <QDialog>
#include <functional>

#include "env/env.h"
#include "intake/log_import.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qv {

class TfrmImportSelect : public QDialog {
  Q_OBJECT

 public:
  // An empty file name with both options unchecked; the file is looked for
  // through `env`, which must outlive the dialog.
  explicit TfrmImportSelect(TEnv& env, QWidget* parent = nullptr);

  // The request stored by "&OK" (empty until then).
  const TImportRequest& Request() const { return request_; }

  // "&OK": the file name's extension becomes ".LOG", or the one file of
  // that name in another case (FindImportFile), in the text box too; an
  // existing file is stored with the options and closes the dialog with
  // OK; a missing one shows "<name> does not exist." and the dialog stays.
  void OkButtonClick();
  // "...": a file-open dialog on the current name; a chosen file replaces
  // the text box's contents.
  void BrowseButtonClick();

  QLineEdit* FileNameEdit() const { return file_name_; }
  QCheckBox* IgnoreFirstLineCheck() const { return ignore_first_; }
  QCheckBox* SkipLastUpdateCheck() const { return skip_update_; }

  // Shows the error box; replaceable (tests record the text instead).
  std::function<void(const QString& text)> ShowError;
  // Asks for an existing log file, starting at `current`; empty when
  // cancelled. Replaceable like ShowError.
  std::function<QString(const QString& current)> ChooseFile;

 private:
  TEnv& env_;
  QLineEdit* file_name_;
  QCheckBox* ignore_first_;
  QCheckBox* skip_update_;
  TImportRequest request_;
};

// The name typed into the dialog as a file name (the local 8-bit encoding)
// and back.
std::string LocalFileName(const QString& text);
QString LocalFileText(const std::string& name);

}  // namespace qv

#endif  // QV_APP_IMPORT_SELECT_H_
