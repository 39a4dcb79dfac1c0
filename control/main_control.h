// TMainControl: the parameter refresh and the connections to the family's
// programs: the setup records, the event sinks and subscriptions, the
// reconnect timer's work and the not-ready flag. It starts and stops the
// storage pipeline's worker around each refresh; readings go from the sinks
// straight to the pipeline. The main window and a headless runner both
// drive one of these.
#ifndef QV_CONTROL_MAIN_CONTROL_H_
#define QV_CONTROL_MAIN_CONTROL_H_

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "control/event_sink.h"
#include "control/family_bus.h"
#include "control/main_view.h"
#include "control/timer.h"
#include "intake/journal/intake_journal.h"
#include "intake/storage_pipeline.h"
#include "intake/worker_shared.h"
#include "setup/setup_params.h"
#include "setup/setup_records.h"
#include "storage/storage_groups.h"
#include "storage/storage_services.h"
#include "text/status_sink.h"

namespace qv {

// What the program around the control provides. All must outlive it.
struct TMainControlHost {
  IFamilyBus* Bus = nullptr;
  IMainView* View = nullptr;
  // The readings' path; its worker runs while the system is ready.
  TStoragePipeline* Pipeline = nullptr;
  // The status log at the operator's detail level (the pipeline serves).
  IStatusSink* Status = nullptr;
  // Fires every 10000 ms and then calls ReconnectTimerTick; starts stopped.
  ITimer* ReconnectTimer = nullptr;
  // Handles the main thread's pending events; false once the program closes.
  std::function<bool()> ProcessPendingEvents;
  // Runs `call` on the main thread soon; callable from any thread.
  std::function<void(std::function<void()> call)> PostToMain;
  // The program's file name without folder, given to the storage options.
  std::string AppName = "qvruradodud";
  // How long a shutdown goes on storing the queued readings before it stops
  // the worker and reports what is left.
  std::chrono::milliseconds StopDrainTime{10000};
  // When the program started (its exec); the status log says how long after
  // it the program was first subscribed to every acquisition application
  // in use.
  std::chrono::steady_clock::time_point StartedAt = std::chrono::steady_clock::now();
  // The environment and the providers every storage option gets.
  TStorageServices Services;
  // Journal the reading events (see TIntakeJournal) in Journal.Folder; the
  // journal opens at the first refresh and its events are replayed once the
  // first worker runs.
  bool JournalOn = false;
  TJournalOptions Journal;
};

class TMainControl : public IWorkerHost {
 public:
  // Main thread; the constructing thread is the main thread. Starts not
  // ready, with an empty storage option list.
  explicit TMainControl(TMainControlHost host);
  // Stops the worker and disconnects every sink.
  ~TMainControl() override;
  TMainControl(const TMainControl&) = delete;
  TMainControl& operator=(const TMainControl&) = delete;

  // The whole refresh: worker stopped (its queued records kept for the
  // next), storage options disconnected, setup application started if need
  // be and connected, records fetched, storage options rebuilt and
  // connected, siblings connected, worker started. Options that cannot
  // connect do not keep the worker from starting: they fail their readings
  // (into their backup logs) until the worker's reconnect brings them back.
  // A refresh that fails on the setup application is tried again on every
  // reconnect tick until it succeeds. True when the system is ready
  // afterwards; false at once after Shutdown.
  bool RefreshParameters();
  // True when the setup application runs; with `start`, starts it when it
  // does not and looks again every 50 ms, for at most 11 s.
  bool EnsureSetupRunning(bool start);
  // Connects to the running setup application for the main thread; false
  // and the bus's reason in `error` when it cannot.
  bool ConnectSetup(std::string& error);
  bool ConnectSetup() {
    std::string error;
    return ConnectSetup(error);
  }
  // Waits for "SetupLoad", fetches the records and rebuilds the storage
  // option list; builds the application list.
  bool RetrieveSetup();
  // Connects every acquisition application in use that is not connected
  // yet; false when a connection attempt failed. `verbose` reports.
  bool ConnectSiblings(bool verbose);
  // The reconnect timer's work: the failed refresh again while one is due,
  // else the siblings of a running system.
  void ReconnectTimerTick();
  // Whether a failed refresh waits for the next reconnect tick.
  bool RefreshRetryDue() const { return retry_refresh_; }
  // True when the application runs; with `start`, starts it when it does
  // not, waits 1000 ms and looks again.
  bool IsAppRunning(TFamilyApp app, bool start);
  // Whether the acquisition application is in use by the current setup.
  bool IsInUse(TFamilyApp app) const;
  // Whether the acquisition application is connected (sink and subscriptions).
  bool IsAppConnected(TFamilyApp app) const { return connected_[Index(app)]; }
  // As closing the window does, once: closes the queue (readings arriving
  // from now on are kept in the journal for the next start, or reported
  // where it does not take them), stores the queued ones for at most
  // StopDrainTime while handling events, stops the worker (what is left is
  // reported with its count), takes in the readings the bus delivered,
  // disconnects all sinks and aborts a refresh that waits (it then starts
  // no worker).
  void Shutdown();
  bool ShuttingDown() const { return shutting_down_; }

  // What the event sinks do beside handing on readings (main thread).
  // Adds an informational line to the status log.
  void AddStatusText(std::string_view text);
  // Disconnects the sink of `publisher` (it stays alive: it may be the one
  // that is running).
  void DisconnectSink(TFamilyApp publisher);
  // Forgets the cached single setup values (the setup may have changed).
  void ForgetSetupValues() { params_->Cache().Clear(); }
  // The family shuts down: stops the reconnect timer, marks the shutdown as
  // ordered by the setup application and closes the main window.
  void CloseOnSetupShutdown();

  // IWorkerHost (worker thread): both are queued onto the main thread.
  void PauseStoreChanged(bool paused) override;
  void ConnectSiblings() override;
  std::string AppName() const override { return host_.AppName; }

  // State.
  bool NotReady() const { return not_ready_.load(); }
  bool ShutdownOrdered() const { return shutdown_ordered_; }
  const std::string& AppList() const { return app_list_; }
  const TGeneralSetup& GeneralSetup() const { return general_; }
  const TVUZUvororSetup& VUZUvororSetup() const { return rtu_; }
  const TDecoderSetup& DecoderSetup() const { return decoder_; }
  const TDataServerSetup& DataServerSetup() const { return data_server_; }
  TSetupParams& Params() { return *params_; }
  TRuraDodudGroups& Groups() { return groups_; }
  // The services the storage options get (the host's).
  const TStorageServices& Services() const { return host_.Services; }
  // The intake journal; null when it is off or could not be opened.
  TIntakeJournal* Journal() { return journal_ && journal_->IsOpen() ? journal_.get() : nullptr; }

  // The caption the refresh gives the window.
  static constexpr std::string_view kCaption = "QV RuraDodud (local)";

 private:
  static size_t Index(TFamilyApp app) { return static_cast<size_t>(app); }
  // How one refresh ended.
  enum class TRefreshOutcome {
    kReady,      // the worker runs
    kRetry,      // failed on the setup application: the reconnect tick retries
    kNoStorage,  // the setup selects no storage option: readings are not kept
    kAborted,    // a shutdown came during the refresh
  };
  // Refresh steps.
  TRefreshOutcome RefreshOnce();
  TRefreshOutcome ConnectAndRetrieve();
  void NoteRefreshOutcome(TRefreshOutcome outcome);
  void AddStatusLine(std::string_view text, TMessageLevel level);
  int DetailLevel() const { return host_.Status->DetailLevel(); }
  TWorkerShared& Shared() { return host_.Pipeline->Shared(); }
  bool DisconnectStorage();
  // Stops the worker; its queued records stay for the next one.
  void StopWorker();
  // The stop of a shutdown: the queued records stored for at most
  // StopDrainTime, what is left reported.
  void StopDraining();
  void DisconnectAllSinks();
  void DisconnectSiblingSinks();
  void RestartReconnectTimer();
  void RenewKeptSiblings();
  TRefreshOutcome ConnectAfterRetrieve();
  void StartWorker();
  // A status line of the refresh; silent during a retry that the reconnect
  // tick runs after a failure already reported.
  void RefreshLine(std::string_view text, TMessageLevel level);
  // Why the setup application could not be reached (empty when it was).
  std::string ReachSetup();
  // Reports, before a shutdown's stop, that queued readings are stored.
  void AnnounceDrain();
  // After a shutdown's stop: handles the events the bus delivered before
  // the sinks are disconnected, so that no reading routed to the program
  // is dropped without being journalled or reported.
  void TakeInDeliveredReadings();
  // The intake journal: opened once (its notices to the status log), its
  // events replayed through the intake behind the first worker's start,
  // closed after the worker stopped.
  void OpenJournal();
  void ReplayJournal();
  void CloseJournal();
  // Retrieval steps.
  bool WaitForSetupLoaded();
  void FetchRecord(bool ok, std::string_view error_message);
  // Rebuilds the option list from the data server setup when it was
  // `fetched` (empty when it names none) and shows the primary storage.
  void RebuildStorageOptions(bool fetched);
  void BuildApplicationList();
  // One acquisition application; false when the attempt failed.
  bool ConnectSibling(TFamilyApp app, bool verbose);
  // Says once, the first time every acquisition application in use is
  // connected, how long after the program's start that was.
  void NoteAllSubscribed();
  // Creates the sink unless it exists and advises it; false and `error` on failure.
  bool AdviseSink(TFamilyApp app, std::string& error);
  void UnadviseSink(TFamilyApp app);
  // Waits about `ms` milliseconds, handling pending events; ends early once
  // a shutdown came (false).
  bool Wait(int ms);

  TMainControlHost host_;
  // Set from start-up, during each refresh, after a failed refresh and
  // after the worker has ended; readings are dropped while it is set.
  std::atomic<bool> not_ready_{true};
  bool shutdown_ordered_ = false;
  bool refreshing_ = false;     // a refresh runs
  bool refresh_again_ = false;  // one was asked for while it ran
  bool shutting_down_ = false;  // Shutdown ran or runs
  bool retry_refresh_ = false;  // the last refresh failed; the tick retries it
  bool quiet_refresh_ = false;  // a retry whose failure was already reported
  int failed_refreshes_ = 0;    // in a row
  // Expires with the control; calls posted to the main thread check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::shared_ptr<TSetupParams> params_;
  TGeneralSetup general_;
  TVUZUvororSetup rtu_;
  TDecoderSetup decoder_;
  TDataServerSetup data_server_;
  TMuxSetup mux_;
  TZLinkSetup zlink_;
  std::string app_list_;
  bool all_subscribed_said_ = false;

  TRuraDodudGroups groups_;
  // Sinks are created once and kept: one may be running when it is
  // disconnected (a shutdown notice).
  std::array<std::unique_ptr<TEventSink>, kFamilyAppCount> sinks_;
  std::array<bool, kFamilyAppCount> connected_{};
  std::unique_ptr<TIntakeJournal> journal_;
  std::vector<TJournalEvent> replay_;
};

}  // namespace qv

#endif  // QV_CONTROL_MAIN_CONTROL_H_
