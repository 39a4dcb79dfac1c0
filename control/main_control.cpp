#include "control/main_control.h"

#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

#include "intake/source_ids.h"
#include "setup/record_fields.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// The acquisition applications in the order ConnectSiblings handles them,
// and in the order their sinks are disconnected.
constexpr auto kConnectOrder = SiblingsBy<&TFamilyAppIdentity::ConnectRank>();
constexpr auto kDisconnectOrder = SiblingsBy<&TFamilyAppIdentity::DisconnectRank>();

// Each sibling has a rank of its own in each order.
constexpr bool NamesEverySibling(const std::array<TFamilyApp, kFamilyAppCount - 1>& order) {
  for (TFamilyApp app : order) {
    if (app == TFamilyApp::kSetup) return false;
  }
  return true;
}
static_assert(NamesEverySibling(kConnectOrder) && NamesEverySibling(kDisconnectOrder));

// The subscription calls of one sibling; false and `error` at the first
// that fails.
bool SubscribeSibling(IFamilyBus& bus, TFamilyApp app, std::string& error) {
  for (std::string_view tag : FamilyAppIdentity(app).Tags) {
    if (!bus.Subscribe(app, kOwnSourceId, tag, error)) return false;
  }
  return true;
}

// The value of the general setup's field `name`; false when it has none.
bool GeneralFlag(TGeneralSetup general, std::string_view name) {
  bool set = false;
  VisitRecordFields(general, [&](const char* field, const auto& value) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>) {
      if (name == field) set = value != 0;
    }
  });
  return set;
}

// No worker runs while a refresh fetches the setup, and none can start
// before a push nested in one of its event passes returns: such pushes hold
// their records (the siblings' sinks stay advised) instead of waiting for
// room that would never come. Ends with the scope at the latest.
class THoldWhenFull {
 public:
  explicit THoldWhenFull(TInputStationSensorBuffer& queue) : queue_(queue) {
    queue_.SetHoldWhenFull(true);
  }
  ~THoldWhenFull() { End(); }
  THoldWhenFull(const THoldWhenFull&) = delete;
  THoldWhenFull& operator=(const THoldWhenFull&) = delete;
  void End() { queue_.SetHoldWhenFull(false); }

 private:
  TInputStationSensorBuffer& queue_;
};

constexpr std::string_view kRefreshFailed = "Error 1004: Unknown Refresh Exception";
constexpr std::string_view kSetupNotReached =
    "Error 4: An instance of the \"QVSetup.Applications\" OLE Automation class could not be "
    "created.  Is QV Setup running?";
constexpr std::string_view kRefreshRetried =
    "The parameter refresh failed; it is tried again every 10 seconds until it succeeds";
constexpr char kRefreshRecovered[] = "The parameter refresh succeeded after %i failed attempts";
constexpr char kWorkerWaited[] =
    "The parameter refresh waited %i ms for the data storage thread to stop";
constexpr std::string_view kNoPrimaryConnected = "Error 1200: Unable to connect to database.";
constexpr char kDraining[] =
    "Storing the %i queued readings before the storage thread stops (at most %i s)...";
constexpr char kLeftUnstored[] =
    "Data storage thread stopped with %i unprocessed records not stored.";
constexpr char kAllSubscribed[] =
    "Subscribed to every acquisition program in use, %.2r s after the program started";
// How long a started setup application has to reach the bus, and how often
// it is looked for meanwhile.
constexpr std::chrono::seconds kSetupStartTime{11};
constexpr int kSetupLookMs = 50;
// How long a shutdown goes on taking in the readings the bus delivers
// before it disconnects the sinks.
constexpr std::chrono::milliseconds kDeliveredReadingsTime{500};
constexpr int kSetupLoadRetries = 100;

}  // namespace

TMainControl::TMainControl(TMainControlHost host)
    : host_(std::move(host)), params_(std::make_shared<TSetupParams>(*host_.Services.Env)) {
  params_->SetRunningApplication(&host_.Bus->RunningSetup());
}

TMainControl::~TMainControl() { Shutdown(); }

void TMainControl::AddStatusLine(std::string_view text, TMessageLevel level) {
  host_.Status->AddStatusLine(text, level);
}

void TMainControl::AddStatusText(std::string_view text) { AddStatusLine(text, mlInformation); }

// --- the parameter refresh -------------------------------------------------

// A refresh asked for while one runs (a refresh event handled during one of
// its waits) is not nested into it: the running refresh starts over once
// it is done.
bool TMainControl::RefreshParameters() {
  if (shutting_down_) return false;
  if (refreshing_) {
    refresh_again_ = true;
    return false;
  }
  refreshing_ = true;
  OpenJournal();
  TRefreshOutcome outcome = TRefreshOutcome::kAborted;
  do {
    refresh_again_ = false;
    outcome = RefreshOnce();
  } while (refresh_again_ && !shutting_down_);
  refreshing_ = false;
  quiet_refresh_ = false;
  NoteRefreshOutcome(outcome);
  return outcome == TRefreshOutcome::kReady;
}

void TMainControl::ReconnectTimerTick() {
  if (shutting_down_ || refreshing_) return;
  if (retry_refresh_) {
    // The failure was reported once; the retries say only when it is over.
    quiet_refresh_ = true;
    RefreshParameters();
  } else if (host_.Pipeline->WorkerRunning()) {
    ConnectSiblings(true);
  }
}

void TMainControl::NoteRefreshOutcome(TRefreshOutcome outcome) {
  if (outcome == TRefreshOutcome::kRetry) {
    if (failed_refreshes_++ == 0) {
      AddStatusLine(kRefreshRetried, mlError);
    }
    retry_refresh_ = true;
    host_.ReconnectTimer->Start();
    return;
  }
  if (outcome != TRefreshOutcome::kAborted && failed_refreshes_ > 0) {
    AddStatusLine(FormatText(kRefreshRecovered, failed_refreshes_), mlHeadline);
  }
  failed_refreshes_ = 0;
  retry_refresh_ = false;
}

void TMainControl::RefreshLine(std::string_view text, TMessageLevel level) {
  if (!quiet_refresh_) AddStatusLine(text, level);
}

// The worker is stopped before the options are disconnected: a store must
// never be closed under the worker's running statement or write (the file
// stores take no lock); the record in hand is finished first.
TMainControl::TRefreshOutcome TMainControl::RefreshOnce() {
  StopWorker();
  THoldWhenFull hold(host_.Pipeline->Input());
  not_ready_.store(true);
  if (!DisconnectStorage()) return TRefreshOutcome::kRetry;
  params_->Cache().Clear();
  if (ShowsDetail(DetailLevel(), kDetailMarkMed)) {
    RefreshLine("Retrieving setup parameters from QV Setup..", mlInformation);
  }
  // The siblings' sinks stay advised while the setup is fetched again:
  // releasing them would drop the events already on their way and leave
  // nobody listening until the siblings were connected again. What they
  // deliver meanwhile waits in the input queue for the new worker. The
  // reconnect timer starts again as their disconnect would have started it.
  RestartReconnectTimer();
  UnadviseSink(TFamilyApp::kSetup);
  const TRefreshOutcome outcome = ConnectAndRetrieve();
  hold.End();
  if (outcome == TRefreshOutcome::kReady) {
    StartWorker();
  } else if (outcome != TRefreshOutcome::kAborted) {
    DisconnectSiblingSinks();  // not ready: nothing is received until a refresh succeeds
  }
  if (outcome != TRefreshOutcome::kAborted) host_.View->SetCaption(kCaption);
  return outcome;
}

TMainControl::TRefreshOutcome TMainControl::ConnectAndRetrieve() {
  const std::string unreachable = ReachSetup();
  if (shutting_down_) return TRefreshOutcome::kAborted;
  if (!unreachable.empty()) {
    RefreshLine(FormatText("%p %p", kSetupNotReached, unreachable), mlError);
    return TRefreshOutcome::kRetry;
  }
  const bool retrieved = RetrieveSetup();
  if (shutting_down_) return TRefreshOutcome::kAborted;
  if (!retrieved) {
    RefreshLine(kRefreshFailed, mlError);
    return TRefreshOutcome::kRetry;
  }
  return ConnectAfterRetrieve();
}

std::string TMainControl::ReachSetup() {
  if (!EnsureSetupRunning(true)) {
    return shutting_down_ ? std::string() : "(QV Setup is not running and did not start)";
  }
  std::string error;
  if (ConnectSetup(error)) return std::string();
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "(" + s + ")".
  std::string reason = "(";
  reason += error.empty() ? "no answer" : error;
  reason += ")";
  return reason;
}

bool TMainControl::DisconnectStorage() {
  std::string info, error;
  if (!groups_.DisconnectAll(info, error)) {
    RefreshLine(error, mlError);
    return false;
  }
  if (!info.empty()) RefreshLine(info, mlInformation);
  return true;
}

// Meanwhile no reading is taken in, so the wait is told: a long one is worth
// knowing of.
void TMainControl::StopWorker() {
  if (!host_.Pipeline->WorkerRunning()) return;
  const auto began = std::chrono::steady_clock::now();
  host_.Pipeline->StopWorker();
  not_ready_.store(true);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  RefreshLine(FormatText(kWorkerWaited, static_cast<int>(waited.count())), mlInformation);
}

// Readings queued while no worker ran are stored now.
void TMainControl::StartWorker() {
  TWorkerContext context;
  context.Clock = host_.Services.Env;
  context.Groups = &groups_;
  context.Host = this;
  context.Lookup = params_;
  context.GoesQualityLogEnabled = decoder_.QualityLogEnabled != 0;
  context.RtuQualityLogEnabled = rtu_.QualityLogEnabled != 0;
  context.Checkpoint = Journal();
  not_ready_.store(false);
  host_.Pipeline->StartWorker(std::move(context));
  ReplayJournal();
}

void TMainControl::OpenJournal() {
  if (!host_.JournalOn || journal_) return;
  journal_ = std::make_unique<TIntakeJournal>(host_.Journal);
  std::vector<TJournalNotice> notices;
  if (journal_->Open(notices)) {
    host_.Pipeline->SetJournal(journal_.get());
    replay_ = journal_->TakeReplay();
  }
  for (const TJournalNotice& notice : notices) {
    AddStatusLine(notice.Text, notice.Error ? mlError : mlInformation);
  }
}

// The replayed readings go before any live one: a live reading that arrives
// while a replayed one waits for room in the queue is held behind it. A
// shutdown during such a wait ends the replay; what it did not reach stays
// in the journal for the next start.
void TMainControl::ReplayJournal() {
  std::vector<TJournalEvent> events = std::move(replay_);
  replay_.clear();
  TStoragePipeline& pipeline = *host_.Pipeline;
  for (const TJournalEvent& event : events) {
    if (shutting_down_ || pipeline.Input().Closed() || !pipeline.WorkerRunning()) break;
    pipeline.ReplayReading(event);
  }
}

void TMainControl::CloseJournal() {
  if (!journal_) return;
  host_.Pipeline->SetJournal(nullptr);
  const TJournalNotice notice = journal_->Close();
  if (!notice.Text.empty()) AddStatusLine(notice.Text, notice.Error ? mlError : mlInformation);
}

void TMainControl::DisconnectAllSinks() {
  DisconnectSiblingSinks();
  UnadviseSink(TFamilyApp::kSetup);  // no timer, no mark
}

void TMainControl::DisconnectSiblingSinks() {
  for (TFamilyApp app : kDisconnectOrder) DisconnectSink(app);
}

void TMainControl::RestartReconnectTimer() {
  host_.ReconnectTimer->Stop();
  host_.ReconnectTimer->Start();
}

// After a refresh fetched the setup: a kept sibling no longer in use is
// released; the others are subscribed again, so that a sibling restarted
// without its shutdown notice gets its subscriptions back. One whose calls
// fail is released too, and ConnectSiblings connects it anew.
void TMainControl::RenewKeptSiblings() {
  for (TFamilyApp app : kConnectOrder) {
    if (!connected_[Index(app)]) continue;
    std::string error;
    if (!IsInUse(app) || !SubscribeSibling(*host_.Bus, app, error)) DisconnectSink(app);
  }
}

// Steps after a successful retrieval: the setup sink, the storage options,
// the siblings and the reconnect timer. Storage options that do not connect
// (a database down at start-up) are treated as ones that went down while
// running: the worker starts, they fail their readings into their backup
// logs, and the worker's health check reconnects them.
TMainControl::TRefreshOutcome TMainControl::ConnectAfterRetrieve() {
  std::string error;
  if (!AdviseSink(TFamilyApp::kSetup, error)) {
    RefreshLine(kRefreshFailed, mlError);
    return TRefreshOutcome::kRetry;
  }
  host_.Pipeline->DropReadings(groups_.Count() == 0);
  if (groups_.Count() == 0) {
    host_.ReconnectTimer->Start();
    return TRefreshOutcome::kNoStorage;
  }
  std::string info;
  const bool connected = groups_.ConnectAll(host_.AppName, info, error);
  if (!info.empty()) AddStatusText(info);
  if (!connected) {
    AddStatusLine(error.empty() ? std::string(kNoPrimaryConnected) : error, mlError);
  } else if (!error.empty()) {
    AddStatusLine(error, mlError);  // other options' failures, files an option skipped
  }
  RenewKeptSiblings();
  ConnectSiblings(true);
  Shared().LastStoreOK.store(true);
  Shared().StoreFailureCount.store(0);
  host_.ReconnectTimer->Start();
  return TRefreshOutcome::kReady;
}

// The started program is looked for often, for as long as eleven looks a
// second apart would take: its name is on the bus the moment it is ready,
// and a start (a restart after a crash) must not wait out a whole second
// before it subscribes to the acquisition programs.
bool TMainControl::EnsureSetupRunning(bool start) {
  if (IsAppRunning(TFamilyApp::kSetup, false)) return true;
  if (!start || !host_.Bus->StartProgram(TFamilyApp::kSetup)) return false;
  const auto until = std::chrono::steady_clock::now() + kSetupStartTime;
  while (std::chrono::steady_clock::now() < until) {
    if (!Wait(kSetupLookMs)) return false;
    if (IsAppRunning(TFamilyApp::kSetup, false)) return true;
  }
  return false;
}

bool TMainControl::ConnectSetup(std::string& error) {
  params_->SetMainApplication(nullptr);
  if (!host_.Bus->Connect(TFamilyApp::kSetup, error)) return false;
  params_->SetMainApplication(host_.Bus->MainSetup());
  return true;
}

// --- setup retrieval -------------------------------------------------------

bool TMainControl::RetrieveSetup() {
  if (!WaitForSetupLoaded()) return false;
  FetchRecord(params_->GetGeneralSetup(general_),
              "Error 7: Unable to retrieve General Setup parameters");
  FetchRecord(params_->GetVUZUvororSetup(rtu_),
              "Error 700: Unable to retrieve QV Rtu Setup parameters");
  FetchRecord(params_->GetDecoderSetup(decoder_),
              "Error 500: Unable to retrieve QV Decode setup parameters");
  const bool data_server_fetched = params_->GetDataServerSetup(data_server_);
  FetchRecord(data_server_fetched, "Error 601: Unable to retrieve Data Storage Setup parameters");
  RebuildStorageOptions(data_server_fetched);
  FetchRecord(params_->GetVUZUvororSetup(rtu_),
              "Error 700: Unable to retrieve QV Rtu Setup parameters");
  FetchRecord(params_->GetDecoderSetup(decoder_),
              "Error 500: Unable to retrieve QV Decode setup parameters");
  FetchRecord(params_->GetMuxSetup("", mux_),
              "Error 400: Unable to retrieve QV Mux setup parameters");
  FetchRecord(params_->GetZLinkSetup(zlink_),
              "Error 1900: Unable to retrieve QV ZLink Setup parameters");
  BuildApplicationList();
  return true;
}

bool TMainControl::WaitForSetupLoaded() {
  for (int attempt = 0; attempt <= kSetupLoadRetries; ++attempt) {
    std::string answer;
    if (params_->AskSetupValue("SetupLoad", answer) && answer == "OK") return true;
    if (attempt < kSetupLoadRetries && !Wait(100)) return false;
  }
  return false;
}

void TMainControl::FetchRecord(bool ok, std::string_view error_message) {
  if (!ok) RefreshLine(error_message, mlError);
}

// A data server setup that names no option empties the list: storage the
// operator removed must not go on receiving readings. One that could not be
// fetched (already reported) leaves the options of the previous setup in
// place rather than silently dropping them all.
void TMainControl::RebuildStorageOptions(bool fetched) {
  if (fetched) {
    auto context = std::make_shared<TStorageContext>();
    context->Services = host_.Services;
    context->Lookup = params_;
    context->GoesQualityLog = {decoder_.QualityLogFolder, decoder_.QualityLogPattern,
                               decoder_.QualityLogEnabled != 0};
    context->RtuQualityLog = {rtu_.QualityLogFolder, rtu_.QualityLogPattern,
                              rtu_.QualityLogEnabled != 0};
    context->DataFolder = general_.DayDataFolder;
    groups_.BuildFromSetup(data_server_.OptionList, data_server_.PrimaryName, *params_, context);
  }
  if (groups_.Count() > 0) {
    groups_.PrimaryName = data_server_.PrimaryName;
    host_.View->ShowStorageSelection(true, data_server_.PrimaryName);
  } else {
    host_.View->ShowStorageSelection(false, "No primary storage");
  }
}

void TMainControl::BuildApplicationList() {
  app_list_.clear();
  auto add = [this](const std::string& name) {
    app_list_ += ';';
    app_list_ += UpperCase(name);
  };
  if (general_.RtuInUse || general_.MBRtuInUse) add(rtu_.AppName);
  if (general_.DecoderInUse) add(decoder_.AppName);
  if (general_.MuxInUse) add(mux_.AppName);
  if (general_.ZLinkInUse) add(zlink_.AppName);
}

// --- sibling connections ---------------------------------------------------

bool TMainControl::IsInUse(TFamilyApp app) const {
  const TFamilyAppIdentity& identity = FamilyAppIdentity(app);
  if (!identity.InUseListWord.empty()) {
    return app_list_.find(identity.InUseListWord) != std::string::npos;
  }
  for (std::string_view field : identity.InUseFields) {
    if (!GeneralFlag(general_, field)) return false;
  }
  return true;
}

bool TMainControl::IsAppRunning(TFamilyApp app, bool start) {
  if (host_.Bus->IsRunning(app)) return true;
  if (!start || !host_.Bus->StartProgram(app)) return false;
  Wait(1000);
  return host_.Bus->IsRunning(app);
}

bool TMainControl::ConnectSiblings(bool verbose) {
  bool result = true;
  for (TFamilyApp app : kConnectOrder) {
    if (connected_[Index(app)] || !IsInUse(app)) continue;
    const TFamilyAppIdentity& sibling = FamilyAppIdentity(app);
    if (!IsAppRunning(app, false)) {
      if (verbose) {
        AddStatusLine(sibling.NotRunning, mlError);
        AddStatusLine(sibling.Unable, mlError);
      }
      continue;
    }
    if (!ConnectSibling(app, verbose)) {
      result = false;
      if (verbose) AddStatusLine(sibling.Unable, mlError);
    }
  }
  NoteAllSubscribed();
  const TInputStationSensorBuffer& input = host_.Pipeline->Input();
  host_.View->SetQueueGauge(std::to_string(input.Count()) + "/" +
                            std::to_string(input.AllocatedPlaces()));
  return result;
}

// Readings published before this moment had nobody to receive them: it
// closes the window of a start (and, after a crash, of the restart).
void TMainControl::NoteAllSubscribed() {
  if (all_subscribed_said_) return;
  bool any = false;
  for (TFamilyApp app : kConnectOrder) {
    if (!IsInUse(app)) continue;
    if (!connected_[Index(app)]) return;
    any = true;
  }
  if (!any) return;
  all_subscribed_said_ = true;
  if (!ShowsDetail(DetailLevel(), kDetailMarkMed)) return;
  const auto since = std::chrono::steady_clock::now() - host_.StartedAt;
  const double seconds = std::chrono::duration<double>(since).count();
  AddStatusLine(FormatText(kAllSubscribed, seconds), mlInformation);
}

bool TMainControl::ConnectSibling(TFamilyApp app, bool verbose) {
  std::string error;
  if (!host_.Bus->IsConnected(app) && !host_.Bus->Connect(app, error)) return false;
  if (!AdviseSink(app, error) || !SubscribeSibling(*host_.Bus, app, error)) return false;
  connected_[Index(app)] = true;
  if (verbose && ShowsDetail(DetailLevel(), kDetailMarkHigh)) {
    AddStatusText(FamilyAppIdentity(app).Connected);
  }
  return true;
}

bool TMainControl::AdviseSink(TFamilyApp app, std::string& error) {
  std::unique_ptr<TEventSink>& sink = sinks_[Index(app)];
  if (!sink) sink = CreateEventSink(app, *this, *host_.Pipeline);
  return host_.Bus->Advise(app, sink->EventInterfaceId(), *sink, error);
}

void TMainControl::UnadviseSink(TFamilyApp app) { host_.Bus->Unadvise(app); }

void TMainControl::DisconnectSink(TFamilyApp publisher) {
  if (publisher == TFamilyApp::kSetup) {
    UnadviseSink(publisher);
    return;
  }
  UnadviseSink(publisher);
  connected_[Index(publisher)] = false;
  RestartReconnectTimer();
  host_.Bus->Release(publisher);
}

void TMainControl::CloseOnSetupShutdown() {
  host_.ReconnectTimer->Stop();
  shutdown_ordered_ = true;
  host_.View->CloseMainWindow();
}

// The queue is closed first: a reading that arrives from now on (or waits
// for room) is kept in the journal for the next start, or reported as not
// stored, instead of piling up unseen. Events are handled while the worker
// drains, and those the bus delivered before the sinks go are taken in.
void TMainControl::Shutdown() {
  if (shutting_down_) return;
  shutting_down_ = true;
  StopDraining();
  TakeInDeliveredReadings();
  not_ready_.store(true);
  DisconnectAllSinks();
  host_.ReconnectTimer->Stop();
  CloseJournal();
}

void TMainControl::StopDraining() {
  TStoragePipeline& pipeline = *host_.Pipeline;
  pipeline.Input().Close();
  if (pipeline.WorkerRunning()) {
    AnnounceDrain();
    pipeline.StopDraining(host_.StopDrainTime);
  } else if (pipeline.Waiting() > 0) {
    AddStatusLine(FormatText(kLeftUnstored, pipeline.Waiting()), mlError);
  }
}

// Until a pass finds none: a publisher that goes on sending is cut off
// after a while, as the disconnect of the sinks would.
void TMainControl::TakeInDeliveredReadings() {
  if (!host_.ProcessPendingEvents) return;
  const auto until = std::chrono::steady_clock::now() + kDeliveredReadingsTime;
  while (std::chrono::steady_clock::now() < until) {
    const uint64_t before = host_.Pipeline->ReadingsReceived();
    host_.Bus->SyncEvents();
    host_.ProcessPendingEvents();
    if (host_.Pipeline->ReadingsReceived() == before) return;
  }
}

void TMainControl::AnnounceDrain() {
  const int queued = host_.Pipeline->Input().Count();
  if (queued == 0 || Shared().PauseStore.load()) return;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(host_.StopDrainTime).count();
  AddStatusLine(FormatText(kDraining, queued, static_cast<int>(seconds)), mlHeadline);
}

// --- calls from the worker -------------------------------------------------

// Posted calls check that the control still exists when they run.
void TMainControl::PauseStoreChanged(bool paused) {
  std::weak_ptr<bool> alive = alive_;
  host_.PostToMain([this, alive, paused] {
    if (alive.lock()) host_.View->ShowStoragePaused(paused);
  });
}

void TMainControl::ConnectSiblings() {
  std::weak_ptr<bool> alive = alive_;
  host_.PostToMain([this, alive] {
    if (alive.lock() && !shutting_down_) ConnectSiblings(true);
  });
}

bool TMainControl::Wait(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline && !shutting_down_) {
    if (host_.ProcessPendingEvents) host_.ProcessPendingEvents();
    if (shutting_down_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !shutting_down_;
}

}  // namespace qv
