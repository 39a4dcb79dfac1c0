// Shared pieces of the suites that run the system against the stand-ins on
// a real D-Bus bus: each test executable runs under its own private bus
// (dbus-run-session), with the stand-ins as real processes.
#ifndef QV_TESTS_BUS_TEST_SUPPORT_H_
#define QV_TESTS_BUS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/main_control.h"
#include "control/main_view.h"
#include "control/timer.h"
#include "platform/bus/qt_family_bus.h"

namespace qv {

// Makes sure a QCoreApplication exists (once per process).
void EnsureQtApplication();

// Handles pending events until `condition` holds or `timeout_ms` passed;
// returns the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000);

// Handles pending events for `ms` milliseconds.
void PumpFor(int ms);
// Runs `change` `worker_changes` times on a thread of its own while the
// main thread runs it too, handling its events after each; returns how many
// times the main thread ran it.
int ChangeOnTwoThreads(const std::function<void()>& change, int worker_changes);

// Full path of a stand-in program of the build ("qvsetup", "qvdecode", ...).
QString StandInPath(const QString& program);

// ITimer over a QTimer of the main thread's event loop.
class TQtTimer : public ITimer {
 public:
  TQtTimer(int interval_ms, std::function<void()> on_tick);
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

// A main view that writes down what it is told, and the status lines the
// fixture's pipeline sends it.
class TRecordingView : public IMainView {
 public:
  void AddStatusLine(std::string_view text, TMessageLevel level);
  void SetCaption(std::string_view caption) override { this->Caption = caption; }
  void ShowStorageSelection(bool selected, std::string_view primary_text) override;
  void SetQueueGauge(std::string_view text) override { Gauge = text; }
  void ShowStoragePaused(bool paused) override { this->Paused = paused; }
  void CloseMainWindow() override { Closed = true; }

  // How many status lines equal `text`.
  int CountOf(std::string_view text) const;
  // True when a status line contains `part`.
  bool AnyContains(std::string_view part) const;

  std::vector<std::string> Lines;
  std::vector<TMessageLevel> Levels;
  std::string Caption;
  bool StorageSelected = false;
  std::string PrimaryText;
  std::string Gauge;
  bool Paused = false;
  bool Closed = false;
};

// The system's side under test: the family bus, a recording view, a 10 s
// reconnect timer, the storage pipeline and the main control; the stand-ins
// it starts are ended at the end of the test.
class FamilyBusTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the setup file the stand-in reads (also when the system starts it).
  void WriteSetupFile(const std::string& text);
  // Starts qvsetup on the setup file and waits until it owns its name.
  void StartSetup(const QStringList& extra_args = {});
  // Starts a stand-in program by name with `args` and waits until it owns
  // the name of `app`.
  void StartStandIn(const QString& program, TFamilyApp app, const QStringList& args = {});
  // Runs a program to its end; returns its standard output (exit code in `code`).
  std::string RunProgram(const QString& program, const QStringList& args, int* code = nullptr);
  // Calls a method of a stand-in's Control interface; returns the reply's
  // first argument as a string list (empty when none).
  QStringList CallControl(TFamilyApp app, const QString& method, const QVariantList& args = {});
  // Moves the worker's messages from the output buffer into the view.
  void DrainOutput();
  // WaitUntil, draining the output buffer on the way.
  bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000);

  QTemporaryDir dir_;
  std::string setup_file_;
  std::unique_ptr<TQtFamilyBus> bus_;
  TRecordingView view_;
  std::unique_ptr<TQtTimer> timer_;
  std::unique_ptr<TStoragePipeline> pipeline_;
  std::unique_ptr<TMainControl> control_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace qv

#endif  // QV_TESTS_BUS_TEST_SUPPORT_H_
