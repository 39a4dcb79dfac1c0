// TMainControl: the main window's state and operations that draw nothing:
// the parameter refresh, the setup records, the connections to the family's
// programs with their event sinks and subscriptions, the reconnect timer's
// work, the not-ready flag, the intake of readings and the storage worker.
// The main window and a headless runner both drive one of these.
#ifndef QV_SETUP_MAIN_CONTROL_H_
#define QV_SETUP_MAIN_CONTROL_H_

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "intake/data_available_event.h"
#include "intake/event_sink.h"
#include "intake/input_queue.h"
#include "intake/output_buffer.h"
#include "intake/reading_intake.h"
#include "intake/status_sink.h"
#include "intake/work_thread.h"
#include "intake/worker_shared.h"
#include "setup/family_bus.h"
#include "setup/main_view.h"
#include "setup/setup_params.h"
#include "setup/setup_records.h"
#include "setup/timer.h"
#include "storage/storage_groups.h"

namespace qv {

// What the program around the control provides. All must outlive it.
struct TMainControlHost {
  IFamilyBus* Bus = nullptr;
  IMainView* View = nullptr;
  // Fires every 10000 ms and then calls ReconnectTimerTick; starts stopped.
  ITimer* ReconnectTimer = nullptr;
  // Handles the main thread's pending events; false once the program closes.
  std::function<bool()> ProcessPendingEvents;
  // Runs `call` on the main thread soon; callable from any thread.
  std::function<void(std::function<void()> call)> PostToMain;
  // Asks the main thread to drain the output buffer (see TOutputBuffer).
  TDrainRequest RequestDrain;
  // The program's file name without folder, given to the storage options.
  std::string AppName = "qvruradodud";
};

class TMainControl : public IStatusSink, public IEventSinkOwner, public IWorkerHost {
 public:
  // Main thread; the constructing thread is the main thread. Starts not
  // ready, with the Med detail level and an empty storage option list.
  explicit TMainControl(TMainControlHost host);
  // Stops the worker and disconnects every sink.
  ~TMainControl() override;
  TMainControl(const TMainControl&) = delete;
  TMainControl& operator=(const TMainControl&) = delete;

  // The whole refresh: worker stopped, storage options disconnected, setup
  // application started if need be and connected, records fetched, storage
  // options rebuilt and connected, siblings connected, worker started.
  // True when the system is ready afterwards.
  bool RefreshParameters() override;
  // True when the setup application runs; with `start`, starts it when it
  // does not and looks again once a second, at most 11 times.
  bool EnsureSetupRunning(bool start);
  // Connects to the running setup application for the main thread.
  bool ConnectSetup();
  // Waits for "SetupLoad", fetches the records and rebuilds the storage
  // option list; builds the application list.
  bool RetrieveSetup();
  // Connects every acquisition application in use that is not connected
  // yet; false when a connection attempt failed. `verbose` reports.
  bool ConnectSiblings(bool verbose);
  // The reconnect timer's work.
  void ReconnectTimerTick() { ConnectSiblings(true); }
  // True when the application runs; with `start`, starts it when it does
  // not, waits 1000 ms and looks again.
  bool IsAppRunning(TFamilyApp app, bool start);
  // Whether the acquisition application is in use by the current setup.
  bool IsInUse(TFamilyApp app) const;
  // Whether the acquisition application is connected (sink and subscriptions).
  bool IsAppConnected(TFamilyApp app) const { return connected_[Index(app)]; }
  // Stops the worker (queued records stay unstored) and disconnects all
  // sinks, as closing the window does.
  void Shutdown();

  // IEventSinkOwner (main thread).
  void IntakeReading(std::string source_id, std::string data_type, std::string data_text) override;
  void AddStatusText(std::string_view text) override;
  void DisconnectSink(TFamilyApp publisher) override;
  void ForgetSetupValues() override { params_->Cache().Clear(); }
  void CloseOnSetupShutdown() override;

  // IStatusSink (main thread).
  void AddStatusLine(std::string_view text, TMessageLevel level) override;
  int DetailLevel() const override { return shared_.DetailLevel.load(); }
  void SetDetailLevel(int level) { shared_.DetailLevel.store(level); }

  // IWorkerHost (worker thread): both are queued onto the main thread.
  void PauseStoreChanged(bool paused) override;
  void ConnectSiblings() override;
  std::string AppName() const override { return host_.AppName; }

  // State.
  bool NotReady() const { return not_ready_.load(); }
  bool ShutdownOrdered() const { return shutdown_ordered_; }
  bool WorkerRunning() const { return worker_ && worker_->Running(); }
  const std::string& AppList() const { return app_list_; }
  const TGeneralSetup& GeneralSetup() const { return general_; }
  const TVUZUvororSetup& VUZUvororSetup() const { return rtu_; }
  const TDecoderSetup& DecoderSetup() const { return decoder_; }
  const TDataServerSetup& DataServerSetup() const { return data_server_; }
  TSetupParams& Params() { return *params_; }
  TRuraDodudGroups& Groups() { return groups_; }
  TInputStationSensorBuffer& InputQueue() { return input_; }
  TOutputBuffer& OutputBuffer() { return output_; }
  TDataAvailableEvent& DataAvailable() { return data_available_; }
  TWorkerShared& Shared() { return shared_; }

  // The caption the refresh gives the window.
  static constexpr std::string_view kCaption = "QV RuraDodud (local)";

 private:
  static size_t Index(TFamilyApp app) { return static_cast<size_t>(app); }
  // Refresh steps.
  bool RefreshOnce();
  bool DisconnectStorage();
  void StopWorker();
  void DisconnectAllSinks();
  bool ConnectAfterRetrieve();
  void StartWorker();
  // Retrieval steps.
  bool WaitForSetupLoaded();
  void FetchRecord(bool ok, std::string_view error_message);
  // Rebuilds the option list from the data server setup when it was
  // `fetched` (empty when it names none) and shows the primary storage.
  void RebuildStorageOptions(bool fetched);
  void BuildApplicationList();
  // One acquisition application; false when the attempt failed.
  bool ConnectSibling(TFamilyApp app, bool verbose);
  // Creates the sink unless it exists and advises it; false and `error` on failure.
  bool AdviseSink(TFamilyApp app, std::string& error);
  void UnadviseSink(TFamilyApp app);
  // Waits about `ms` milliseconds, handling pending events.
  void Wait(int ms);

  TMainControlHost host_;
  // Main window state shared with the worker.
  TWorkerShared shared_;
  // Set from start-up, during each refresh, after a failed refresh and
  // after the worker has ended; readings are dropped while it is set.
  std::atomic<bool> not_ready_{true};
  bool shutdown_ordered_ = false;
  bool refreshing_ = false;     // a refresh runs
  bool refresh_again_ = false;  // one was asked for while it ran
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
  bool calc_in_use_ = false;
  bool alarm_in_use_ = false;

  TRuraDodudGroups groups_;
  TDataAvailableEvent data_available_;
  TInputStationSensorBuffer input_;
  TOutputBuffer output_;
  TReadingIntake intake_;
  // Sinks are created once and kept: one may be running when it is
  // disconnected (a shutdown notice).
  std::array<std::unique_ptr<TEventSink>, kFamilyAppCount> sinks_;
  std::array<bool, kFamilyAppCount> connected_{};
  std::unique_ptr<TWorkThread> worker_;
};

}  // namespace qv

#endif  // QV_SETUP_MAIN_CONTROL_H_
