/*
 * Wires the application's parts into one main-thread owner and runs their life cycle. The
 * constructor builds the cache, DDE service, pipeline, control, drain and automation object, then
 * hands each its sinks and callbacks. Start sets the detail level, status logging, timers, HTTP
 * endpoint and parameters. The worker reaches the main thread only through the hosts built by
 * PipelineHost and ControlHost, chiefly RequestDrain, which posts a drain or sets messages aside
 * when the main thread cannot run one. Shutdown stops the worker, timers and endpoint, drains the
 * last messages, then clears every cache pointer before the cache is freed.
 */
#include "app/app_shell.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "serving/com/file_time.h"
#include "serving/data_item.h"
#include "serving/opc/da3.h"
#include "sync/auto_reset_event.h"

namespace qv {

// Members are built in their declaration order: cache_ exists before reading_writer_ takes its
// pointer, and pipeline_ exists before control_ and drain_ use it.
TAppShell::TAppShell(IShellView& view, IFamilyBus& bus, TShellOptions options, QObject* parent)
    : QObject(parent),
      view_(view),
      options_(std::move(options)),
      status_log_(view, *options_.Services.Env),
      dde_(std::make_unique<TDdeObject>()),
      cache_(CreateSystemCache(&dde_->Service(), *options_.Services.Env)),
      cache_object_(std::make_unique<TCacheObject>(cache_.get())),
      reconnect_timer_(kReconnectTimerMs, [this] { control_->ReconnectTimerTick(); }),
      pipeline_(PipelineHost()),
      control_(std::make_unique<TMainControl>(ControlHost(bus))),
      drain_(pipeline_.Output(), status_log_, pipeline_.Shared().DetailLevel),
      automation_(std::make_unique<TQVRuraDodudCOM>(*this, cache_.get(), *options_.Services.Env)) {
  drain_.SetCache(cache_.get());
  dde_->Service().SetCache(cache_.get());
  dde_->Service().SetStatusSink(&pipeline_);
  pipeline_.SetReadingSink(&reading_writer_);
  // Built after the control because it takes the control's groups.
  history_ = std::make_unique<TPrimaryHistory>(control_->Groups(), options_.Services.Databases);
  cache_object_->SetHistorySource(
      [this](const THistoryQuery& query, THistoryPage& page, std::string& error) {
        return history_->Read(query, page, error);
      });
  drain_.SetHeadlineView([this](const std::string& text) { view_.ShowHeadline(text); });
  drain_.SetPump([] { QCoreApplication::processEvents(); });
  // The broadcast captures the raw pointer; Shutdown frees cache_, and with it this callback's
  // holder, before the destructor frees automation_.
  TQVRuraDodudCOM* automation = automation_.get();
  cache_->SetBroadcast(
      [automation](const std::string& app_id, const std::string& item, const std::string& data) {
        return automation->BroadcastItemChange(app_id, item, data);
      });
  main_timer_.setInterval(kMainTimerMs);
  heartbeat_timer_.setInterval(kHeartBeatTimerMs);
  pulse_timer_.setInterval(kPulseTimerMs);
  connect(&main_timer_, &QTimer::timeout, this, &TAppShell::MainTimerTick);
  connect(&heartbeat_timer_, &QTimer::timeout, this, [this] { automation_->BroadcastHeartBeat(); });
  connect(&pulse_timer_, &QTimer::timeout, this, &TAppShell::PulseTimerTick);
  // The OPC server: its class for in-process clients, its update cycle on the
  // pulse, and a full cache reported as an error line.
  opc::RegisterDA3Class();
  // The pulse's own time has whole seconds; update rates need milliseconds.
  AddPulseClient([](double) { opc::OpcServerTickAll(com::LocalDateTimeNow()); });
  cache_->Store().ReportFull = [this](const std::string& text) { AddStatusLine(text, mlError); };
  health_ = std::make_unique<THealthPublisher>(
      *control_, pipeline_, [this] { return cache_.get(); },
      [this](std::string_view text, TMessageLevel level) { AddStatusLine(text, level); });
  health_->SetStaleThreshold(options_.StaleSeconds);
  health_object_ = std::make_unique<THealthObject>([this] { return health_->Snapshot(); });
  // Unix seconds, copied into each health view for the HTTP pages.
  start_time_ = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  health_->AddListener([this](const THealthReport& report, const THealthHistory& history) {
    PublishHealthView(report, history);
  });
}

void TAppShell::StartHttpEndpoint() {
  if (options_.HttpPort == 0) return;
  http_ = std::make_unique<THttpEndpoint>([this](std::string_view method, std::string_view target) {
    return pages_.Answer(method, target);
  });
  std::string error;
  const std::string where = options_.HttpAddress + ":" + std::to_string(options_.HttpPort);
  // On failure the endpoint is dropped, so HttpPort reports 0 and PublishHealthView builds no
  // views.
  if (!http_->Start(options_.HttpAddress, options_.HttpPort, error)) {
    http_.reset();
    AddStatusLine("Error: the HTTP endpoint cannot listen on " + where + ": " + error, mlError);
    return;
  }
  AddStatusLine("HTTP endpoint on " + where + ": /metrics, /health, /", mlInformation);
}

void TAppShell::PublishHealthView(const THealthReport& report, const THealthHistory& history) {
  // Without an endpoint nobody reads the pages, so no view is built.
  if (!http_) return;
  auto view = std::make_shared<THealthView>();
  view->Tick = health_->LastTick();
  view->StartTime = start_time_;
  view->Version = QV_PRODUCT_VERSION;
  view->Report = report;
  view->History.assign(history.Points().begin(), history.Points().end());
  view->Journal.BoundBytes = options_.JournalSizeBound;
  if (TIntakeJournal* journal = control_->Journal()) {
    const uint64_t appended = journal->LastAppended();
    view->Journal.On = true;
    view->Journal.Bytes = journal->SizeInUse();
    // min keeps the unsigned difference from wrapping: appended 100 and durable 90 give 10, while
    // durable 120 gives 0.
    view->Journal.Unflushed = appended - std::min(appended, journal->DurableSequence());
    view->Journal.Unstored = appended - std::min(appended, journal->StoredSequence());
  }
  pages_.SetView(std::move(view));
}

TAppShell::~TAppShell() {
  Shutdown();
  // Shutdown may have returned early on a second call; this makes sure the worker's later drain
  // requests return false.
  drain_closed_.store(true);
  // The control stops its worker before anything the worker calls goes.
  control_.reset();
  automation_.reset();
}

TPipelineHost TAppShell::PipelineHost() {
  TPipelineHost host;
  host.StatusLine = [this](std::string_view text, TMessageLevel level) {
    AddStatusLine(text, level);
  };
  host.ProcessPendingEvents = [this] { return PumpWhileWaiting(); };
  host.RequestDrain = [this](std::chrono::milliseconds timeout) { return RequestDrain(timeout); };
  return host;
}

TMainControlHost TAppShell::ControlHost(IFamilyBus& bus) {
  TMainControlHost host;
  host.Bus = &bus;
  host.View = &view_;
  host.Pipeline = &pipeline_;
  host.Status = &pipeline_;
  host.ReconnectTimer = &reconnect_timer_;
  host.ProcessPendingEvents = [this] { return PumpWhileWaiting(); };
  host.PostToMain = [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  host.AppName = options_.AppName;
  host.StopDrainTime = options_.StopDrainTime;
  host.StartedAt = options_.StartedAt;
  host.Services = options_.Services;
  host.JournalOn = options_.JournalOn;
  host.Journal.Env = options_.Services.Env;
  host.Journal.Folder = options_.JournalFolder;
  host.Journal.SizeBound = options_.JournalSizeBound;
  return host;
}

// A main thread waiting for a place in the full input queue runs queued
// calls only between its wait steps, and the places it waits for free up
// only as the worker goes on: there the messages are set aside at once (the
// wait steps deliver them), or the worker would store one output buffer of
// readings per wait step.
bool TAppShell::RequestDrain(std::chrono::milliseconds timeout) {
  // Runs on the worker. When the main thread is blocked at shutdown or is inside a push to the
  // input queue, it cannot run a queued call, so the messages are held at once.
  if (drain_closed_.load()) return false;
  if (main_blocked_.load() || pipeline_.Input().PushDepth() > 0) {
    drain_.HoldWaiting();
    return true;
  }
  // Shared so the queued call can still set the event after the worker stopped waiting for it.
  auto done = std::make_shared<TAutoResetEvent>();
  QMetaObject::invokeMethod(
      this,
      [this, done] {
        DrainOutputBuffer(true);
        done->Set();
      },
      Qt::QueuedConnection);
  // A timeout also holds the messages; true is returned either way, false only once draining is
  // closed.
  if (!done->WaitFor(timeout)) drain_.HoldWaiting();
  return true;
}

bool TAppShell::PumpWhileWaiting() {
  // While the main thread waits for the worker to stop, messages stay set aside for the final
  // drain in Shutdown.
  if (!main_blocked_.load()) drain_.DrainInWait();
  QCoreApplication::processEvents();
  return !shut_down_;
}

void TAppShell::Start() {
  SetDetailLevel(options_.DetailLevel);
  if (!options_.StatusLogFile.empty()) {
    std::string error;
    if (!StartStatusLogging(options_.StatusLogFile, error)) AddStatusLine(error, mlError);
  }
  StartTimers();
  StartHttpEndpoint();
  RefreshParameters();
}

void TAppShell::StartTimers() {
  main_timer_.start();
  heartbeat_timer_.start();
  pulse_timer_.start();
  health_->Start();
}

void TAppShell::Shutdown() {
  // The flag is set first, so a second call, such as from the destructor, does nothing.
  if (shut_down_) return;
  shut_down_ = true;
  try {
    automation_->BroadcastShutdown();
    // The worker may post while the main thread waits for it to end: its
    // messages are set aside and drained below.
    main_blocked_.store(true);
    control_->Shutdown();
    main_blocked_.store(false);
    pipeline_.DataAvailable().SetClosing(true);
    main_timer_.stop();
    heartbeat_timer_.stop();
    pulse_timer_.stop();
    health_->Stop();
    http_.reset();
    // The last drain runs after the worker and timers stopped, so nothing new arrives behind it.
    DrainOutputBuffer(true);
  } catch (const std::exception&) {
    // The window closes whatever failed on the way.
  }
  // Every holder of the cache pointer is cleared before the cache is freed, and the cache object
  // flushes first while its cache still exists.
  drain_closed_.store(true);
  main_blocked_.store(false);
  drain_.SetCache(nullptr);
  automation_->SetCache(nullptr);
  dde_->Service().SetCache(nullptr);
  dde_->Service().SetStatusSink(nullptr);
  reading_writer_.SetCache(nullptr);
  cache_object_->Flush();
  cache_object_->SetCache(nullptr);
  cache_.reset();
}

void TAppShell::RefreshParameters() { control_->RefreshParameters(); }

void TAppShell::ImportFile(const TImportRequest& request) {
  TImportSources sources;
  // The import source is chosen from which family applications are connected and in use.
  sources.DecodeConnected = control_->IsAppConnected(TFamilyApp::kDecode);
  sources.RtuConnected = control_->IsAppConnected(TFamilyApp::kRtu);
  sources.MBRtuConnected = control_->IsAppConnected(TFamilyApp::kMBRtu);
  sources.DecodeInUse = control_->IsInUse(TFamilyApp::kDecode);
  sources.RtuInUse = control_->IsInUse(TFamilyApp::kRtu);
  sources.MBRtuInUse = control_->IsInUse(TFamilyApp::kMBRtu);
  TImportReporter reporter(
      [this](std::string_view text, TMessageLevel level) { AddStatusLine(text, level); },
      [] { QCoreApplication::processEvents(); }, import_view_);
  qv::ImportFile(*options_.Services.Env, request, ChooseImportSource(sources),
                 pipeline_.ImportIntake(), pipeline_, pipeline_.DataAvailable(), &reporter);
}

void TAppShell::SetStoragePaused(bool paused) {
  pipeline_.Shared().PauseStore.store(paused);
  view_.ShowStoragePaused(paused);
  // A resumed worker looks at the queue at once.
  if (!paused) SignalDataAvailable();
}

bool TAppShell::StartStatusLogging(const std::string& path, std::string& error) {
  return status_log_.StartLogging(path, error);
}

void TAppShell::AddStatusLine(std::string_view text, TMessageLevel level) {
  status_log_.AddStatusLine(text, level);
  // A headline of the main thread (the drain at a shutdown) shows in the
  // status bar as the worker's headlines do.
  if (level == mlHeadline) view_.ShowHeadline(text);
}

void TAppShell::MainTimerTick() {
  try {
    SignalDataAvailable();
    DrainOutputBuffer(true);
  } catch (const std::exception&) {
    // The next tick tries again.
  }
}

void TAppShell::PulseTimerTick() {
  // Stopping the timer while the clients run and starting it afterwards puts the next pulse a full
  // interval after they finish.
  pulse_timer_.stop();
  // Every client in one pulse gets the same date-time value from the environment's clock.
  const double now = TimeValueToDateTime(options_.Services.Env->Now());
  for (const auto& client : pulse_clients_) {
    try {
      client(now);
    } catch (const std::exception&) {
      // One failing client does not hold up the others.
    }
  }
  // After shutdown the pulse stays stopped.
  if (!shut_down_) pulse_timer_.start();
}

void TAppShell::AddPulseClient(std::function<void(double now)> client) {
  // Clients run in the order they were added.
  pulse_clients_.push_back(std::move(client));
}

}  // namespace qv
