// TAppShell: what the main window and the headless runner share. It owns the
// realtime cache, the status log, the storage pipeline (queues, intake,
// worker), the window-less main control (refresh, sinks), the automation
// object and the four timers, and it runs the output buffer's drain and the
// shutdown sequence. A view (the window, or standard output) shows what it
// reports.
#ifndef QV_APP_APP_SHELL_H_
#define QV_APP_APP_SHELL_H_

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation_object.h"
#include "app/cache_object.h"
#include "app/dde_object.h"
#include "app/event_loop_timer.h"
#include "app/health_object.h"
#include "app/health_publisher.h"
#include "app/import_reporter.h"
#include "app/output_drain.h"
#include "app/status_log.h"
#include "control/family_bus.h"
#include "control/main_control.h"
#include "control/main_view.h"
#include "intake/log_import.h"
#include "intake/storage_pipeline.h"
#include "platform/http/http_endpoint.h"
#include "serving/health_pages.h"
#include "serving/reading_cache_writer.h"
#include "serving/ruradodud_database.h"
#include "storage/storage_services.h"

namespace qv {

// What a view of the shell shows: the status log's lines (IStatusDisplay)
// and what the main control shows (IMainView, given to it directly), and
// more. Main thread only.
class IShellView : public IStatusDisplay, public IMainView {
 public:
  // A headline message, shown in the status bar's first panel.
  virtual void ShowHeadline(std::string_view text) = 0;
  // A second start asked for the window: restore it and bring it forward.
  virtual void RestoreMainWindow() = 0;
};

// The operator's start-up choices.
struct TShellOptions {
  int DetailLevel = kDetailMed;
  // Log the status lines to this file from the start (empty: no logging).
  std::string StatusLogFile;
  // The program's file name without folder.
  std::string AppName = "qvruradodud";
  // How long a stop goes on storing the queued readings.
  std::chrono::milliseconds StopDrainTime{10000};
  // The intake journal: off unless asked for (the program asks by default).
  bool JournalOn = false;
  std::string JournalFolder = "journal";
  uint64_t JournalSizeBound = 64ull << 20;
  // Seconds of silence after which a station is stale; 0 learns it per
  // station from its readings.
  int StaleSeconds = 0;
  // When the program started (see TMainControlHost::StartedAt).
  std::chrono::steady_clock::time_point StartedAt = std::chrono::steady_clock::now();
  // The environment and the storage providers (the program's, built once).
  TStorageServices Services;
  // The HTTP endpoint (metrics, status page, health): its address and
  // port; port 0, the default, serves none.
  std::string HttpAddress = "127.0.0.1";
  uint16_t HttpPort = 0;
};

// Intervals of the timers, in milliseconds.
inline constexpr int kMainTimerMs = 1000;
inline constexpr int kHeartBeatTimerMs = 60000;
inline constexpr int kReconnectTimerMs = 10000;
inline constexpr int kPulseTimerMs = 200;

class TAppShell : public QObject, public IAutomationHost {
  Q_OBJECT

 public:
  // Creates, in order, the realtime cache with its items, the storage
  // pipeline (the queues, the output buffer and the data-available event),
  // the control (the storage option list) and the automation object. `view`
  // and `bus` must outlive the shell.
  TAppShell(IShellView& view, IFamilyBus& bus, TShellOptions options, QObject* parent = nullptr);
  // Runs Shutdown when it has not run, then frees the worker and the queues.
  ~TAppShell() override;

  // The rest of start-up: the detail level and status log file of the
  // options, the timers, and the parameter refresh.
  void Start();
  // The closing sequence after the confirmation: OnAppShutdown to the
  // automation clients, the worker stopped, the sinks disconnected, the main
  // timer stopped, the output buffer drained and the cache freed. Runs once;
  // errors are ignored.
  void Shutdown();
  bool IsShutDown() const { return shut_down_; }
  // The setup application ordered the shutdown (no confirmation).
  bool ShutdownOrdered() const { return control_->ShutdownOrdered(); }

  // Operator commands and the automation object's calls.
  void RefreshParameters() override;
  // Imports with progress: a status line every tenth, a summary at the end,
  // events handled meanwhile, and the import view (if any) shown.
  void ImportFile(const TImportRequest& request) override;
  // The window's progress dialog for imports; empty: none.
  void SetImportView(TImportView view) { import_view_ = std::move(view); }
  void SetStoragePaused(bool paused) override;
  bool StoragePaused() { return pipeline_.Shared().PauseStore.load(); }
  void SetStatusPaused(bool paused) { status_log_.SetPaused(paused); }
  bool StatusPaused() const { return status_log_.Paused(); }
  void SetDetailLevel(int level) { pipeline_.Shared().DetailLevel.store(level); }
  int DetailLevel() const { return pipeline_.DetailLevel(); }
  void ClearStatus() { status_log_.Clear(); }
  bool StartStatusLogging(const std::string& path, std::string& error);
  void StopStatusLogging() { status_log_.StopLogging(); }
  bool StatusLogging() const { return status_log_.Logging(); }

  // Moves the worker's messages into the status log and the cache.
  void DrainOutputBuffer(bool pump) { drain_.DrainOutputBuffer(pump); }
  // One step of a main-thread wait for the worker (a full input queue, a
  // stop): drains the output buffer directly, then handles pending events.
  // The direct drain matters when the wait runs inside a drain's event
  // processing: the queued drains the worker asks for then do nothing, and
  // a worker waiting for a place in the output buffer would never let the
  // waiting main thread go on. False once the shell is shut down.
  bool PumpWhileWaiting();
  // Wakes the worker.
  void SignalDataAvailable() { pipeline_.DataAvailable().SignalDataAvailable(); }
  // Starts the main, heartbeat and pulse timers (Start does it too).
  void StartTimers();
  // The main timer's work: wake the worker, then drain with event processing.
  void MainTimerTick();
  // The pulse timer's work: every pulse client gets the current date-time.
  void PulseTimerTick();
  // Registers work for the 200 ms pulse (the OPC servers' update cycle).
  void AddPulseClient(std::function<void(double now)> client);

  // Adds a line to the status log; a headline also goes to the view's
  // status bar. Main thread.
  void AddStatusLine(std::string_view text, TMessageLevel level) override;

  TMainControl& Control() { return *control_; }
  // The environment and providers the shell was given.
  const TStorageServices& Services() const { return options_.Services; }
  TStoragePipeline& Pipeline() { return pipeline_; }
  // Null once the shutdown freed it.
  TQVRuraDodudDatabase* Cache() { return cache_.get(); }
  TQVRuraDodudCOM& Automation() { return *automation_; }
  TDdeObject& Dde() { return *dde_; }
  // The cache interface for bridges.
  TCacheObject& CacheObject() { return *cache_object_; }
  TStatusLog& StatusLog() { return status_log_; }
  // The health items, their status lines and the charts' data.
  THealthPublisher& Health() { return *health_; }
  // The health of one tick in one bus call.
  THealthObject& HealthObject() { return *health_object_; }
  // The port the HTTP endpoint listens on; 0 when it does not.
  uint16_t HttpPort() const { return http_ ? http_->Port() : 0; }
  QTimer& MainTimer() { return main_timer_; }
  QTimer& HeartBeatTimer() { return heartbeat_timer_; }
  QTimer& PulseTimer() { return pulse_timer_; }
  TEventLoopTimer& ReconnectTimer() { return reconnect_timer_; }

 private:
  // The worker's drain request (worker thread): a queued drain on the main
  // thread, waited for at most `timeout`; when the main thread does not
  // answer in time, the waiting messages are set aside for it.
  bool RequestDrain(std::chrono::milliseconds timeout);
  TMainControlHost ControlHost(IFamilyBus& bus);
  // Starts the HTTP endpoint of the options (when they name a port).
  void StartHttpEndpoint();
  // The health of the tick just made, for the HTTP endpoint's pages.
  void PublishHealthView(const THealthReport& report, const THealthHistory& history);
  TPipelineHost PipelineHost();

  IShellView& view_;
  TShellOptions options_;
  TStatusLog status_log_;
  // The DDE service outlives the cache, which pushes changes to it.
  std::unique_ptr<TDdeObject> dde_;
  std::unique_ptr<TQVRuraDodudDatabase> cache_;
  // The worker's data values into the cache, and the cache's changes out
  // to bridges.
  TReadingCacheWriter reading_writer_{cache_.get()};
  std::unique_ptr<TCacheObject> cache_object_;
  std::unique_ptr<TPrimaryHistory> history_;
  TEventLoopTimer reconnect_timer_;
  // Set while the main thread waits for the worker to end at shutdown, and
  // once it will never drain again; read by the worker's drain requests.
  std::atomic<bool> main_blocked_{false};
  std::atomic<bool> drain_closed_{false};
  bool shut_down_ = false;
  TStoragePipeline pipeline_;
  std::unique_ptr<TMainControl> control_;
  TOutputDrain drain_;
  std::unique_ptr<TQVRuraDodudCOM> automation_;
  QTimer main_timer_;
  QTimer heartbeat_timer_;
  QTimer pulse_timer_;
  std::vector<std::function<void(double)>> pulse_clients_;
  std::unique_ptr<THealthPublisher> health_;
  std::unique_ptr<THealthObject> health_object_;
  int64_t start_time_ = 0;  // Unix seconds
  // The endpoint's thread reads the pages; they outlive it.
  THealthPages pages_;
  std::unique_ptr<THttpEndpoint> http_;
  TImportView import_view_;
};

}  // namespace qv

#endif  // QV_APP_APP_SHELL_H_
