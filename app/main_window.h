// TfrmRuraDodudMain: the main window. It shows the status log and the
// storage state, offers the operator's commands and asks before closing;
// what it shows and runs lives in its TAppShell.
#ifndef QV_APP_MAIN_WINDOW_H_
#define QV_APP_MAIN_WINDOW_H_

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/app_shell.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;

namespace qv {

class TExitConfirmation;
class THealthPanel;

class TfrmRuraDodudMain : public QMainWindow, public IShellView {
  Q_OBJECT

 public:
  // Builds the window and its shell (cache, control, automation object);
  // `bus` must outlive the window.
  TfrmRuraDodudMain(IFamilyBus& bus, TShellOptions options, QWidget* parent = nullptr);
  ~TfrmRuraDodudMain() override;

  // The end of window creation: the shell's start (the parameter refresh),
  // then the window is shown minimised.
  void StartUp();
  TAppShell& Shell() { return *shell_; }
  // The health charts and station table, docked beside the status log.
  THealthPanel& HealthPanel() { return *health_panel_; }

  // The commands, named after their actions and controls.
  void actRefreshParamsExecute();
  void actImportExecute();
  void OptionsPauseStore1Execute();
  void PauseButtonClick();
  void OptionsClearStatus1Execute();
  void OptionsLogStatus1Execute();
  void LowDetailRadioButtonClick() { SelectDetail(kDetailLow); }
  void MedDetailRadioButtonClick() { SelectDetail(kDetailMed); }
  void HighDetailRadioButtonClick() { SelectDetail(kDetailHigh); }
  void HelpShowIndexExecute() { OpenManual("index"); }
  void HelpShowContentsExecute() { OpenManual("contents"); }
  void HelpAbout1Execute();

  // The exit confirmation: refused while one is on screen, accepted without
  // asking when the setup application ordered the shutdown, else the
  // "Exit..." question (refused after its time-out).
  bool ConfirmExit();
  // The question's time-out (180000 ms unless a test shortens it).
  void SetExitTimeout(int ms) { exit_timeout_ms_ = ms; }
  // Closes without the confirmation (a termination signal).
  void CloseWithoutConfirmation();

  // Asks for the status log file, starting in `folder`; empty when
  // cancelled. Replaceable (tests choose the file themselves).
  std::function<QString(const QString& folder)> ChooseStatusLogFile;

  // IShellView (main thread).
  int LineCount() const override;
  void KeepNewest(int count) override;
  void AddNewest(const std::string& line) override;
  void Clear() override;
  void SetCaption(std::string_view caption) override;
  void ShowStorageSelection(bool selected, std::string_view primary_text) override;
  void SetQueueGauge(std::string_view text) override;
  void ShowStoragePaused(bool paused) override;
  void ShowHeadline(std::string_view text) override;
  // Closes without the question; answers one that is on screen with OK.
  void CloseMainWindow() override;
  void RestoreMainWindow() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Shows the long hint of the control under the mouse in the second panel.
  bool event(QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  QWidget* CreateTopPanel();
  QWidget* CreateBottomPanel();
  void CreateStatusBar();
  void SelectDetail(int level);
  // Checks the radio button of `level` only.
  void ShowDetail(int level);
  void OpenManual(const char* anchor);
  // The health panel in a dock on the right, fed by the shell once a second.
  void CreateHealthDock();
  // The import's progress dialog (created at the first report, gone at the
  // end); false once the operator pressed Cancel.
  bool ShowImportProgress(const TImportProgress& progress);

  QAction* act_refresh_ = nullptr;
  QAction* act_import_ = nullptr;
  QAction* act_pause_store_ = nullptr;
  QAction* act_clear_status_ = nullptr;
  QAction* act_log_status_ = nullptr;
  QAction* act_help_ = nullptr;
  QAction* act_contents_ = nullptr;
  QAction* act_about_ = nullptr;
  QAction* act_exit_ = nullptr;
  QLabel* paused_label_ = nullptr;
  QLabel* no_storage_label_ = nullptr;
  QLabel* queue_gauge_ = nullptr;
  QPlainTextEdit* status_log_ = nullptr;
  QRadioButton* low_detail_ = nullptr;
  QRadioButton* med_detail_ = nullptr;
  QRadioButton* high_detail_ = nullptr;
  QPushButton* pause_button_ = nullptr;
  QLabel* primary_label_ = nullptr;
  QLabel* headline_panel_ = nullptr;
  QLabel* hint_panel_ = nullptr;

  std::string program_folder_;
  QString log_folder_;
  TImportRequest last_import_;
  int exit_timeout_ms_;
  bool confirming_ = false;
  // The exit question while it is on screen.
  TExitConfirmation* question_ = nullptr;
  bool skip_confirmation_ = false;
  THealthPanel* health_panel_ = nullptr;
  QProgressDialog* import_dialog_ = nullptr;
  // Built last: its start-up reports into the widgets above.
  std::unique_ptr<TAppShell> shell_;
};

// An 8-bit status text for the screen: UTF-8 when it is valid UTF-8, else
// each byte as its Latin-1 character.
QString ScreenText(std::string_view text);

}  // namespace qv

#endif  // QV_APP_MAIN_WINDOW_H_
