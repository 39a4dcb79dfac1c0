/*
 * Builds the server's main window (menus, toolbar, warning panel, status log, detail buttons and
 * status bar) and hands itself to a TAppShell as the view the shell reports into. Actions and
 * buttons forward commands to the shell. The shell calls back through the view methods to add and
 * trim log lines and to set the caption, gauge, warnings and headline. The log keeps its newest
 * line at the top. Closing goes through closeEvent, which may ask for confirmation before the
 * shell shuts down.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBlock>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/about_box.h"
#include "app/exit_confirmation.h"
#include "app/help_manual.h"
#include "app/import_select.h"

namespace qv {
namespace {

// Width of the status bar's first panel and least width of the second.
constexpr int kHeadlinePanelWidth = 170;
constexpr int kHintPanelWidth = 100;

// A red, bold label for the storage warnings.
QLabel* WarningLabel(const char* text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setStyleSheet("QLabel { color: #c00000; font-weight: bold; }");
  return label;
}

}  // namespace

// Decodes as UTF-8 when the bytes are valid and falls back to Latin-1 otherwise, so any byte
// string shows as readable characters rather than replacement marks. The stateless decoder keeps
// each call independent of the one before.
QString ScreenText(std::string_view text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

TfrmRuraDodudMain::TfrmRuraDodudMain(IFamilyBus& bus, TShellOptions options, QWidget* parent)
    : QMainWindow(parent), exit_timeout_ms_(kExitConfirmationTimeoutMs) {
  setObjectName("TfrmRuraDodudMain");
  setWindowTitle("QV RuraDodud");
  program_folder_ = QCoreApplication::applicationDirPath().toStdString() + "/";
  CreateActions();
  CreateMenus();
  CreateToolBar();
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(CreateTopPanel());
  status_log_ = new QPlainTextEdit;
  status_log_->setObjectName("StatusMemo");
  status_log_->setReadOnly(true);
  status_log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  status_log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  status_log_->setStatusTip("Status messages, newest first");
  layout->addWidget(status_log_, 1);
  layout->addWidget(CreateBottomPanel());
  setCentralWidget(central);
  CreateStatusBar();
  resize(800, 540);
  // The default save dialog adds a "log" suffix when none is typed and answers empty when
  // cancelled.
  ChooseStatusLogFile = [this](const QString& folder) {
    QFileDialog dialog(this, "Log Status Messages", folder, "Log Files (*.log);;All Files (*.*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("log");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  // The shell is given this window as its view, so it is created only after every widget exists.
  // The radio buttons then show the shell's detail level.
  shell_ = std::make_unique<TAppShell>(*this, bus, std::move(options));
  ShowDetail(shell_->DetailLevel());
  CreateHealthDock();
  shell_->SetImportView([this](const TImportProgress& p) { return ShowImportProgress(p); });
}

TfrmRuraDodudMain::~TfrmRuraDodudMain() {
  // The shell's shutdown still reports into the widgets.
  shell_.reset();
}

void TfrmRuraDodudMain::StartUp() {
  // The radio buttons are set again after Start so that they show the level the shell holds once
  // it has started.
  shell_->Start();
  ShowDetail(shell_->DetailLevel());
  showMinimized();
}

// --- building the window --------------------------------------------------

void TfrmRuraDodudMain::CreateActions() {
  QStyle* style = QApplication::style();
  // Each action gets an object name and a status tip. The tips reach the hint panel through
  // event().
  auto make = [this](const char* text, const char* name, const char* tip) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setStatusTip(tip);
    return action;
  };
  act_refresh_ = make("&Refresh Params", "actRefreshParams",
                      "Fetch the setup from QV Setup again and reconnect the storage options");
  act_refresh_->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
  act_import_ = make("&Import...", "actImport", "Import the readings of an acquisition log file");
  act_import_->setIconText("Import...");
  act_import_->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
  act_pause_store_ = make("&Pause Data Storage", "OptionsPauseStore1",
                          "Keep incoming readings queued without storing them");
  act_pause_store_->setCheckable(true);
  act_pause_store_->setIcon(style->standardIcon(QStyle::SP_MediaPause));
  act_clear_status_ =
      make("Clear Status &Messages", "OptionsClearStatus1", "Empty the status message window");
  act_clear_status_->setIcon(style->standardIcon(QStyle::SP_DialogResetButton));
  act_log_status_ =
      make("&Log Status Messages", "OptionsLogStatus1", "Copy the status messages to a log file");
  act_log_status_->setCheckable(true);
  act_log_status_->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
  act_help_ = make("&Help", "HelpShowIndex", "Open the QV RuraDodud manual");
  act_help_->setIcon(style->standardIcon(QStyle::SP_DialogHelpButton));
  act_contents_ = make("&Contents", "HelpShowContents", "Open the manual's contents");
  act_about_ = make("About...", "HelpAbout1", "Program name, part number and version");
  act_exit_ = make("E&xit", "FileExit1", "Close QV RuraDodud");
  connect(act_refresh_, &QAction::triggered, this, &TfrmRuraDodudMain::actRefreshParamsExecute);
  connect(act_import_, &QAction::triggered, this, &TfrmRuraDodudMain::actImportExecute);
  connect(act_pause_store_, &QAction::triggered, this,
          &TfrmRuraDodudMain::OptionsPauseStore1Execute);
  connect(act_clear_status_, &QAction::triggered, this,
          &TfrmRuraDodudMain::OptionsClearStatus1Execute);
  connect(act_log_status_, &QAction::triggered, this, &TfrmRuraDodudMain::OptionsLogStatus1Execute);
  connect(act_help_, &QAction::triggered, this, &TfrmRuraDodudMain::HelpShowIndexExecute);
  connect(act_contents_, &QAction::triggered, this, &TfrmRuraDodudMain::HelpShowContentsExecute);
  connect(act_about_, &QAction::triggered, this, &TfrmRuraDodudMain::HelpAbout1Execute);
  // Exit goes through close(), so it meets the same confirmation as the window's own close button.
  connect(act_exit_, &QAction::triggered, this, &QWidget::close);
}

void TfrmRuraDodudMain::CreateMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction(act_import_);
  file->addAction(act_refresh_);
  file->addSeparator();
  file->addAction(act_exit_);
  // Pause Data Storage is placed only on the toolbar, not in these menus.
  QMenu* options = menuBar()->addMenu("&Options");
  options->addAction(act_clear_status_);
  options->addAction(act_log_status_);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction(act_help_);
  help->addAction(act_contents_);
  help->addSeparator();
  help->addAction(act_about_);
}

void TfrmRuraDodudMain::CreateToolBar() {
  QToolBar* bar = addToolBar("Commands");
  bar->setObjectName("ToolBar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->addAction(act_refresh_);
  bar->addAction(act_import_);
  bar->addAction(act_pause_store_);
  bar->addSeparator();
  bar->addAction(act_clear_status_);
  bar->addAction(act_log_status_);
  bar->addSeparator();
  bar->addAction(act_help_);
}

QWidget* TfrmRuraDodudMain::CreateTopPanel() {
  auto* panel = new QFrame;
  panel->setObjectName("StatusPanel");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* title = new QLabel("Status");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  paused_label_ = WarningLabel("DATA STORE PAUSED", "PausedLabel");
  // Both warnings start hidden. ShowStoragePaused and ShowStorageSelection show them.
  paused_label_->setVisible(false);
  no_storage_label_ = WarningLabel("NO DATA STORAGE SELECTED", "NoStorageLabel");
  no_storage_label_->setVisible(false);
  queue_gauge_ = new QLabel("0");
  queue_gauge_->setObjectName("QueueGauge");
  queue_gauge_->setFrameShape(QFrame::Panel);
  queue_gauge_->setFrameShadow(QFrame::Sunken);
  queue_gauge_->setMinimumWidth(90);
  queue_gauge_->setAlignment(Qt::AlignCenter);
  queue_gauge_->setStatusTip("Records waiting in the input queue / places allocated");
  auto* layout = new QHBoxLayout(panel);
  layout->addWidget(title);
  layout->addSpacing(16);
  layout->addWidget(paused_label_);
  layout->addWidget(no_storage_label_);
  layout->addStretch(1);
  layout->addWidget(queue_gauge_);
  return panel;
}

QWidget* TfrmRuraDodudMain::CreateBottomPanel() {
  auto* panel = new QFrame;
  panel->setObjectName("BottomPanel");
  panel->setFrameShape(QFrame::StyledPanel);
  low_detail_ = new QRadioButton("Low");
  low_detail_->setObjectName("LowDetailRadioButton");
  med_detail_ = new QRadioButton("Med");
  med_detail_->setObjectName("MedDetailRadioButton");
  high_detail_ = new QRadioButton("High");
  high_detail_->setObjectName("HighDetailRadioButton");
  for (QRadioButton* button : {low_detail_, med_detail_, high_detail_}) {
    // Auto-exclusivity is off, so a click does not move the check mark by itself. ShowDetail sets
    // all three buttons from one level, so exactly one is checked when the level is Low, Med or
    // High.
    button->setAutoExclusive(false);
    button->setStatusTip("How much the status window shows");
  }
  pause_button_ = new QPushButton("Pause Status");
  pause_button_->setObjectName("PauseButton");
  pause_button_->setCheckable(true);
  pause_button_->setStatusTip("Stop and resume showing status messages");
  primary_label_ = new QLabel("no storage");
  primary_label_->setObjectName("PrimaryLabel");
  connect(low_detail_, &QRadioButton::clicked, this, &TfrmRuraDodudMain::LowDetailRadioButtonClick);
  connect(med_detail_, &QRadioButton::clicked, this, &TfrmRuraDodudMain::MedDetailRadioButtonClick);
  connect(high_detail_, &QRadioButton::clicked, this,
          &TfrmRuraDodudMain::HighDetailRadioButtonClick);
  connect(pause_button_, &QPushButton::clicked, this, &TfrmRuraDodudMain::PauseButtonClick);
  auto* layout = new QHBoxLayout(panel);
  layout->addWidget(new QLabel("Detail:"));
  layout->addWidget(low_detail_);
  layout->addWidget(med_detail_);
  layout->addWidget(high_detail_);
  layout->addSpacing(16);
  layout->addWidget(pause_button_);
  layout->addStretch(1);
  layout->addWidget(new QLabel("Default DB:  "));
  layout->addWidget(primary_label_);
  return panel;
}

void TfrmRuraDodudMain::CreateStatusBar() {
  headline_panel_ = new QLabel;
  headline_panel_->setObjectName("HeadlinePanel");
  headline_panel_->setFixedWidth(kHeadlinePanelWidth);
  hint_panel_ = new QLabel;
  hint_panel_->setObjectName("HintPanel");
  hint_panel_->setMinimumWidth(kHintPanelWidth);
  for (QLabel* panel : {headline_panel_, hint_panel_}) {
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
  }
  statusBar()->addWidget(headline_panel_);
  // The hint panel takes the stretch, while the headline panel keeps its fixed width.
  statusBar()->addWidget(hint_panel_, 1);
}

// --- commands --------------------------------------------------------------

void TfrmRuraDodudMain::actRefreshParamsExecute() { shell_->RefreshParameters(); }

void TfrmRuraDodudMain::actImportExecute() {
  // The dialog looks files up through the shell's environment.
  auto dialog = std::make_unique<TfrmImportSelect>(*shell_->Services().Env, this);
  if (dialog->exec() != QDialog::Accepted) return;
  // Copied out because the request belongs to the dialog, which is destroyed before the import
  // runs. The dialog is gone while the import reports its progress.
  last_import_ = dialog->Request();
  dialog.reset();
  shell_->ImportFile(last_import_);
}

void TfrmRuraDodudMain::OptionsPauseStore1Execute() {
  // The new state comes from the shell, not from the action's check mark, which ShowStoragePaused
  // sets.
  shell_->SetStoragePaused(!shell_->StoragePaused());
}

void TfrmRuraDodudMain::PauseButtonClick() {
  // The button's check and text follow the shell's state, so repeated clicks keep them in step
  // with it.
  const bool paused = !shell_->StatusPaused();
  shell_->SetStatusPaused(paused);
  pause_button_->setChecked(paused);
  pause_button_->setText(paused ? "Resume Status" : "Pause Status");
}

void TfrmRuraDodudMain::OptionsClearStatus1Execute() { shell_->ClearStatus(); }

void TfrmRuraDodudMain::OptionsLogStatus1Execute() {
  if (shell_->StatusLogging()) {
    shell_->StopStatusLogging();
  } else {
    // The first use starts in the program folder. Later uses start in the folder of the last
    // chosen file.
    if (log_folder_.isEmpty()) log_folder_ = QString::fromStdString(program_folder_);
    const QString chosen = ChooseStatusLogFile(log_folder_);
    if (!chosen.isEmpty()) {
      log_folder_ = QFileInfo(chosen).absolutePath();
      std::string error;
      // A file that cannot be opened leaves logging off.
      shell_->StartStatusLogging(LocalFileName(chosen), error);
    }
  }
  // The check mark is set from the shell every time. A cancelled dialog or a file that failed to
  // open therefore leaves it unchecked, even though triggering the checkable action had toggled
  // it.
  act_log_status_->setChecked(shell_->StatusLogging());
}

void TfrmRuraDodudMain::SelectDetail(int level) {
  shell_->SetDetailLevel(level);
  ShowDetail(level);
}

void TfrmRuraDodudMain::ShowDetail(int level) {
  low_detail_->setChecked(level == kDetailLow);
  med_detail_->setChecked(level == kDetailMed);
  high_detail_->setChecked(level == kDetailHigh);
}

void TfrmRuraDodudMain::OpenManual(const char* anchor) {
  // A missing manual is reported in the status log, and nothing is opened.
  const std::string manual = FindManual(program_folder_);
  if (manual.empty()) {
    shell_->AddStatusLine("Help file not found: " + std::string(kManualFile), mlError);
    return;
  }
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(manual));
  // The anchor selects a part of the manual. openUrl hands the file URL to the desktop's browser.
  url.setFragment(anchor);
  QDesktopServices::openUrl(url);
}

void TfrmRuraDodudMain::HelpAbout1Execute() {
  TAboutBox about(this);
  about.exec();
}

// --- closing ---------------------------------------------------------------

bool TfrmRuraDodudMain::ConfirmExit() {
  // A second close request while the question is already on screen is refused, so only one
  // question is ever open.
  if (confirming_) return false;
  // No question is asked after CloseWithoutConfirmation, or when the shell reports that a shutdown
  // was ordered.
  if (skip_confirmation_ || shell_->ShutdownOrdered()) return true;
  confirming_ = true;
  bool accepted = true;
  try {
    TExitConfirmation question(exit_timeout_ms_, this);
    // question_ lets CloseMainWindow answer the question while it is open. It is cleared after Ask
    // returns because the dialog lives only in this scope.
    question_ = &question;
    accepted = question.Ask();
  } catch (const std::exception&) {
    accepted = true;
  }
  question_ = nullptr;
  confirming_ = false;
  return accepted;
}

void TfrmRuraDodudMain::CloseWithoutConfirmation() {
  skip_confirmation_ = true;
  close();
}

void TfrmRuraDodudMain::closeEvent(QCloseEvent* event) {
  // Once the shell has shut down, a close is accepted without asking again.
  if (shell_->IsShutDown()) {
    event->accept();
    return;
  }
  if (!ConfirmExit()) {
    event->ignore();
    return;
  }
  // The title is changed before Shutdown so that the operator sees it while the shutdown runs.
  setWindowTitle("*** Shutting Down QV RuraDodud... Please Wait ***");
  shell_->Shutdown();
  event->accept();
}

bool TfrmRuraDodudMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Every status tip, from actions and widgets alike, is shown in the hint panel. Returning true
    // keeps it out of the status bar's own message area.
    hint_panel_->setText(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

// --- IShellView --------------------------------------------------------------

int TfrmRuraDodudMain::LineCount() const {
  // An empty document still holds one block, so an empty log counts as zero lines.
  return status_log_->document()->isEmpty() ? 0 : status_log_->document()->blockCount();
}

void TfrmRuraDodudMain::KeepNewest(int count) {
  QTextDocument* document = status_log_->document();
  if (document->blockCount() <= count) return;
  // A count of zero or less empties the log.
  if (count <= 0) {
    status_log_->clear();
    return;
  }
  // From the end of the last line kept (its line break included) to the end.
  QTextCursor cursor(document);
  // Example: the log holds "c\nb\na" and count is 2. Block 2 starts at 4, so the cut starts at 3,
  // on the break after "b", and runs to the end, leaving "c\nb".
  cursor.setPosition(document->findBlockByNumber(count).position() - 1);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void TfrmRuraDodudMain::AddNewest(const std::string& line) {
  const bool empty = status_log_->document()->isEmpty();
  QTextCursor cursor(status_log_->document());
  cursor.movePosition(QTextCursor::Start);
  // The first line gets no break, so the document never ends with an empty block. Each later line
  // goes in at the top followed by a break.
  cursor.insertText(empty ? ScreenText(line) : ScreenText(line) + QChar('\n'));
  // Scrolled to the top, where the newest line is.
  status_log_->verticalScrollBar()->setValue(0);
}

void TfrmRuraDodudMain::Clear() { status_log_->clear(); }

void TfrmRuraDodudMain::SetCaption(std::string_view caption) {
  setWindowTitle(ScreenText(caption));
}

void TfrmRuraDodudMain::ShowStorageSelection(bool selected, std::string_view primary_text) {
  no_storage_label_->setVisible(!selected);
  primary_label_->setText(ScreenText(primary_text));
}

void TfrmRuraDodudMain::SetQueueGauge(std::string_view text) {
  queue_gauge_->setText(ScreenText(text));
}

void TfrmRuraDodudMain::ShowStoragePaused(bool paused) {
  act_pause_store_->setChecked(paused);
  paused_label_->setVisible(paused);
}

void TfrmRuraDodudMain::ShowHeadline(std::string_view text) {
  // The panel is narrow; the whole text shows as its tool tip.
  headline_panel_->setText(ScreenText(text));
  headline_panel_->setToolTip(headline_panel_->text());
  // Painted at once: at a shutdown the main thread waits for the worker's
  // drain right after it.
  headline_panel_->repaint();
}

void TfrmRuraDodudMain::CloseMainWindow() {
  // An exit question on screen is answered for the operator: the family
  // shuts down whatever the answer would have been.
  if (question_ != nullptr) {
    // The click ends the question, so ConfirmExit returns and the pending close goes on.
    question_->OkButton()->click();
    return;
  }
  // Queued: the setup application's event is still being handled.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmRuraDodudMain::RestoreMainWindow() {
  // The window is restored only when hidden or minimized, so a maximized window stays maximized.
  if (!isVisible() || isMinimized()) showNormal();
  raise();
  activateWindow();
}

}  // namespace qv
