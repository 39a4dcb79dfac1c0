// THeadlessRunner: the server without a window. Status lines go to standard
// output with their time stamps; a termination signal or the setup
// application's shutdown command shuts down in order, without asking.
// Standard output is the service's journal: errors, headlines and the
// information of the system itself always reach it, the lines about single
// readings only at the High detail level or when asked for, so that a
// steady stream of readings cannot flood it (and make the journal drop
// lines, errors too). The status log file gets every line.
#ifndef QV_APP_HEADLESS_RUNNER_H_
#define QV_APP_HEADLESS_RUNNER_H_

#include <QObject>
#include <cstdio>
#include <memory>

#include "app/app_shell.h"

namespace qv {

class THeadlessRunner : public QObject, public IShellView {
  Q_OBJECT

 public:
  // Builds the shell; `bus` must outlive the runner. Lines go to `out`.
  THeadlessRunner(IFamilyBus& bus, TShellOptions options, std::FILE* out = stdout,
                  QObject* parent = nullptr);
  ~THeadlessRunner() override;

  // The shell's start (the parameter refresh).
  void StartUp() { shell_->Start(); }
  // Shuts down in order and ends the event loop.
  void Stop();
  TAppShell& Shell() { return *shell_; }
  // Prints the lines about single readings at every detail level.
  void SetPrintReadings(bool print) { print_readings_ = print; }

  // IShellView: lines are printed, not kept; the window's labels have no
  // place here.
  int LineCount() const override { return 0; }
  void KeepNewest(int) override {}
  void AddNewest(const std::string& line) override;
  void Clear() override {}
  // Printed lines each carry their own time stamp.
  bool ShowsEachLine() const override { return true; }
  bool ShowsLevel(TMessageLevel level) const override;
  void SetCaption(std::string_view) override {}
  void ShowStorageSelection(bool, std::string_view) override {}
  void SetQueueGauge(std::string_view) override {}
  void ShowStoragePaused(bool) override {}
  void ShowHeadline(std::string_view) override {}
  void CloseMainWindow() override;
  void RestoreMainWindow() override {}

 signals:
  // The shutdown is complete.
  void Stopped();

 private:
  std::FILE* out_;
  bool print_readings_ = false;
  std::unique_ptr<TAppShell> shell_;
};

}  // namespace qv

#endif  // QV_APP_HEADLESS_RUNNER_H_
