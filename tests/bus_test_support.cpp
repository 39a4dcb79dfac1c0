#include "tests/bus_test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "intake/testing/output_drainer.h"
#include "platform/bus/bus_names.h"
#include "platform/env/posix_env.h"
#include "storage/files/log_server.h"

namespace qv {

// Qt allows only one QCoreApplication, so an existing one is kept. argc and argv are static
// because Qt keeps referring to them for as long as the application lives.
void EnsureQtApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "bus_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
  // Programs the system starts by name are found among the stand-ins.
  QByteArray path = QFile::encodeName(StandInPath(QString())) + ":" + qgetenv("PATH");
  qputenv("PATH", path);
}

// The condition is checked before any pumping, so one that already holds returns at once.
// Otherwise each round handles events for up to 10 ms and sleeps 2 ms. The deadline is looked at
// only after a false result, so a condition that becomes true in the last round still counts.
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void PumpFor(int ms) {
  // The condition never holds, so WaitUntil runs for its whole timeout and handles events
  // throughout.
  WaitUntil([] { return false; }, ms);
}

// The worker makes exactly worker_changes changes, while the main thread keeps changing until the
// worker is done. The main thread's count depends on timing, which is why it is returned. Events
// are handled between main-thread changes, so work queued by either thread is processed during the
// race.
int ChangeOnTwoThreads(const std::function<void()>& change, int worker_changes) {
  std::atomic<bool> worker_done{false};
  std::thread worker([&] {
    for (int i = 0; i < worker_changes; ++i) change();
    // Set only after the worker's last change, so the main loop stops only once the worker has
    // made all of them.
    worker_done.store(true);
  });
  int main_changes = 0;
  while (!worker_done.load()) {
    change();
    ++main_changes;
    QCoreApplication::processEvents();
  }
  // The join must come before returning, because the worker captures change and worker_done by
  // reference.
  worker.join();
  return main_changes;
}

// QV_STANDIN_DIR is a string-literal macro joined to the slash at compile time.
// StandInPath("qvsetup") is therefore that directory, a slash and qvsetup.
QString StandInPath(const QString& program) { return QStringLiteral(QV_STANDIN_DIR "/") + program; }

TQtTimer::TQtTimer(int interval_ms, std::function<void()> on_tick) {
  timer_.setInterval(interval_ms);
  // The timer itself is the context object, so the callback is dropped together with the timer and
  // runs on the timer's thread.
  QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(on_tick));
}

// Lines and Levels grow together, so index i of each describes the same status line.
void TRecordingView::AddStatusLine(std::string_view text, TMessageLevel level) {
  Lines.emplace_back(text);
  Levels.push_back(level);
}

void TRecordingView::ShowStorageSelection(bool selected, std::string_view primary_text) {
  StorageSelected = selected;
  this->PrimaryText = primary_text;
}

int TRecordingView::CountOf(std::string_view text) const {
  int count = 0;
  // Only exact matches are counted; a line that contains text plus more is not. AnyContains covers
  // partial matches.
  for (const std::string& line : Lines) count += line == text ? 1 : 0;
  return count;
}

bool TRecordingView::AnyContains(std::string_view part) const {
  for (const std::string& line : Lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

void FamilyBusTest::SetUp() {
  EnsureQtApplication();
  RegisterLOGServer();  // the log options of the setup files
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
      << "needs a session bus (run under dbus-run-session)";
  ASSERT_TRUE(dir_.isValid());
  // The setup file exists, empty, before QVSETUP_FILE points at it, so anything that reads the
  // variable later finds a file.
  setup_file_ = dir_.filePath("qvsetup.ini").toStdString();
  WriteSetupFile("");
  qputenv("QVSETUP_FILE", QByteArray::fromStdString(setup_file_));
  bus_ = std::make_unique<TQtFamilyBus>(QDBusConnection::sessionBus(), 2000);
  // The tick calls into control_, which is created last. The constructor only sets the interval
  // and does not start the timer, so the lambda cannot run before control_ exists.
  timer_ = std::make_unique<TQtTimer>(10000, [this] { control_->ReconnectTimerTick(); });
  auto process_events = [] {
    QCoreApplication::processEvents();
    return true;
  };
  TPipelineHost pipeline_host;
  pipeline_host.StatusLine = [this](std::string_view text, TMessageLevel level) {
    view_.AddStatusLine(text, level);
  };
  pipeline_host.ProcessPendingEvents = process_events;
  // RequestDrain reports success at once, whatever wait it is given.
  pipeline_host.RequestDrain = [](std::chrono::milliseconds) { return true; };
  pipeline_ = std::make_unique<TStoragePipeline>(std::move(pipeline_host));
  TMainControlHost host;
  host.Bus = bus_.get();
  host.Services.Env = PosixEnv();
  host.View = &view_;
  host.Pipeline = pipeline_.get();
  host.Status = pipeline_.get();
  host.ReconnectTimer = timer_.get();
  host.ProcessPendingEvents = process_events;
  // The call is queued on the application object, so it runs on the main thread at its next event
  // handling, for example inside WaitUntil, whichever thread posts it.
  host.PostToMain = [](std::function<void()> call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
  };
  // The control keeps pointers to bus_, view_, pipeline_ and timer_. TearDown resets control_
  // before any of them, so they outlive it.
  control_ = std::make_unique<TMainControl>(std::move(host));
}

void FamilyBusTest::TearDown() {
  // The control's stop waits for the worker, which may still have texts to
  // post: nothing else drains the output buffer then.
  TOutputDrainer drainer;
  if (pipeline_) drainer.Start(pipeline_->Output());
  control_.reset();
  drainer.Stop();
  pipeline_.reset();
  timer_.reset();
  // The setup application may have been started by the system.
  if (bus_ && bus_->IsRunning(TFamilyApp::kSetup)) RunProgram("qvsetup", {"--quit"});
  bus_.reset();
  for (auto& process : processes_) {
    process->terminate();
    if (!process->waitForFinished(3000)) process->kill();
    process->waitForFinished(1000);
  }
  WaitUntil([] { return false; }, 50);  // objects dropped later go now
}

void FamilyBusTest::WriteSetupFile(const std::string& text) {
  QFile file(QString::fromStdString(setup_file_));
  // Truncate drops the old content, so the file holds exactly text. An empty text leaves an empty
  // file.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

void FamilyBusTest::StartSetup(const QStringList& extra_args) {
  StartStandIn("qvsetup", TFamilyApp::kSetup,
               QStringList{"--file", QString::fromStdString(setup_file_)} + extra_args);
}

void FamilyBusTest::StartStandIn(const QString& program, TFamilyApp app, const QStringList& args) {
  auto process = std::make_unique<QProcess>();
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(StandInPath(program), args);
  ASSERT_TRUE(process->waitForStarted(5000)) << program.toStdString();
  processes_.push_back(std::move(process));
  ASSERT_TRUE(WaitUntil([&] { return bus_->IsRunning(app); })) << program.toStdString();
}

std::string FamilyBusTest::RunProgram(const QString& program, const QStringList& args, int* code) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program.startsWith("qv") ? StandInPath(program) : program, args);
  process.waitForFinished(10000);
  if (code != nullptr)
    *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput().toStdString();
}

QStringList FamilyBusTest::CallControl(TFamilyApp app, const QString& method,
                                       const QVariantList& args) {
  const QString name = FamilyBusName(app);
  // The setup app is addressed on the QVSetup interface, and every other family app on the
  // Acquisition interface.
  const QString interface = app == TFamilyApp::kSetup
                                ? QStringLiteral("net.quvanet.QVSetup.Control")
                                : QStringLiteral("net.quvanet.Acquisition.Control");
  QDBusMessage call = QDBusMessage::createMethodCall(name, BusObjectPath(name), interface, method);
  call.setArguments(args);
  // The call blocks for up to 5 s. An error reply is recorded as a test failure, but its arguments
  // are still examined.
  QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  if (reply.arguments().isEmpty()) return {};
  return reply.arguments().constFirst().toStringList();
}

void FamilyBusTest::DrainOutput() {
  // Pops until the buffer is empty, so lines reach the view in the order they were posted. With no
  // pipeline it does nothing.
  std::string text;
  TMessageLevel level = mlInformation;
  while (pipeline_ && pipeline_->Output().Pop(text, level)) view_.AddStatusLine(text, level);
}

bool FamilyBusTest::WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  return WaitUntil(
      [&] {
        // Draining before every check lets a condition on view_.Lines see the worker's latest
        // messages.
        DrainOutput();
        return condition();
      },
      timeout_ms);
}

}  // namespace qv
