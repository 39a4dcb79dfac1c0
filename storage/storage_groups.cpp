/*
 * Keeps the list of enabled storage options built from the setup, and passes each connection,
 * maintenance and data call to every option in list order. The options' texts are merged into one
 * info text and one error text. The option whose database name matches PrimaryName decides most
 * results. ClaimFiles runs before connecting and decides which option may write which file; a
 * refused option is skipped, or answers a data call with a not-stored error. Data calls go through
 * FanOut, which records each option's answer per call while a batch is open, so that Answer can
 * return a recorded answer instead of running the option again; reading counts of a batch reach
 * the totals only when EndBatch finds every option's batch durable.
 */
#include "storage/storage_groups.h"

#include <chrono>
#include <initializer_list>
#include <map>
#include <string_view>

#include "env/env.h"
#include "storage/message_text.h"
#include "storage/store_types.h"
#include "storage/time_tag.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// Inside a catch block: adds the error text the option had set (when any)
// and the message of the exception that escaped it.
void AddEscapedError(std::string& ErrorText, const std::string& option_error) {
  if (!option_error.empty()) AddMessage(ErrorText, option_error);
  AddMessage(ErrorText, CurrentExceptionMessage());
}

// An option's answer to any operation as the outcome of a reading: a data
// value's outcome as it is, another operation's answer with no verdict.
TReadingOutcome AsReadingOutcome(bool answer) { return TReadingOutcome{answer}; }
// This overload passes a data value's outcome through, so FanOut's run lambda has one return type
// whether the operation answers a bool or an outcome.
TReadingOutcome AsReadingOutcome(const TReadingOutcome& outcome) { return outcome; }

}  // namespace

TRuraDodudGroups::TRuraDodudGroups() { Items.reserve(5); }

TRuraDodudGroups::~TRuraDodudGroups() { Clear(); }

// Pops from the back, so options are destroyed in the reverse of their list order.
void TRuraDodudGroups::Clear() {
  while (!Items.empty()) Items.pop_back();
}

void TRuraDodudGroups::Add(std::unique_ptr<TRuraDodudGroupItem> item) {
  Items.push_back(std::move(item));
}

// Reads OptionKeys one %P item at a time and creates a store only for an option whose record is
// fetched and enabled. PrimaryName is set only when at least one option was created; an empty
// result leaves it as it was.
void TRuraDodudGroups::BuildFromSetup(const std::string& OptionKeys,
                                      const std::string& PrimaryOptionName,
                                      IStorageSetupSource& source,
                                      const TStorageContextPtr& context) {
  // An option that the new list keeps goes on counting where it was.
  std::map<std::string, TOptionCounts> counts;
  // Counts are keyed by the upper-cased database name and taken before Clear destroys the old
  // items. When two old options share a name, the later one's counts are the ones kept.
  for (const auto& item : Items) counts[UpperCase(item->Setup.DatabaseName)] = item->Watch.Counts();
  Clear();
  const int end = static_cast<int>(OptionKeys.size());
  // Positions start at 1, and the loop ends past the last character or when a scan does not
  // advance.
  int position = 1;
  while (position <= end) {
    const int start = position;
    std::string key;
    ScanAt(OptionKeys, position, "%P", key);
    if (position <= start) break;  // a line break ends the list
    TRuraDodudGroupSetup setup;
    // An option whose record cannot be fetched has the defaults: not enabled.
    if (!source.GetRuraDodudGroupSetup(key, setup) || !setup.Enabled) continue;
    auto item = std::make_unique<TRuraDodudGroupItem>();
    item->Setup = setup;
    item->Store = CreateStore(setup, context);
    auto kept = counts.find(UpperCase(setup.DatabaseName));
    // Only an option found by name in the old list carries counts over.
    if (kept != counts.end()) item->Watch.AddCounts(kept->second);
    Add(std::move(item));
  }
  if (!Items.empty()) PrimaryName = PrimaryOptionName;
}

bool TRuraDodudGroups::IsPrimary(const TRuraDodudGroupItem& item) const {
  return SameText(item.Setup.DatabaseName, PrimaryName);
}

// Disabled options write nothing and claim nothing. A failure of the check
// itself leaves every option free, as before there was one; so does a list
// without an env.
void TRuraDodudGroups::ClaimFiles() {
  // options is indexed like Items, so claims[i] belongs to Items[i]. The env comes from the first
  // enabled option's store.
  std::vector<TOptionFiles> options(Items.size());
  TEnv* env = nullptr;
  for (const auto& item : Items) {
    // Every claim is reset first, so an early return or a failed check leaves no refusal from an
    // earlier call.
    item->Claim = TFileClaim();
    if (env == nullptr && item->Setup.Enabled) env = item->Store->Env();
  }
  if (env == nullptr) return;
  try {
    for (size_t i = 0; i < Items.size(); ++i) {
      const TRuraDodudGroupItem& item = *Items[i];
      options[i].Name = item.Setup.DatabaseName;
      options[i].Label = StoreTypeLabel(item.Setup);
      // A disabled option enters with its name and label but no files, so it claims nothing.
      if (item.Setup.Enabled) options[i].Files = item.Store->WrittenFiles();
    }
    std::vector<TFileClaim> claims = ClaimWrittenFiles(*env, options);
    // Relies on ClaimWrittenFiles answering one claim per option, in order.
    for (size_t i = 0; i < Items.size(); ++i) Items[i]->Claim = std::move(claims[i]);
  } catch (...) {
    for (const auto& item : Items) item->Claim = TFileClaim();
  }
}

// Calls Prepare and then Connect on each enabled option that was not refused. True only when a
// primary option connected, so a list with no primary or with none enabled gives false. Each
// outcome is noted in the option's watch.
bool TRuraDodudGroups::ConnectAll(const std::string& AppName, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = false;
  // Claims are taken afresh on each connect; CheckConnections, DailyMaintenance and the data calls
  // then read them.
  ClaimFiles();
  for (const auto& item : Items) {
    if (!item->Setup.Enabled) continue;
    if (!item->Claim.Refusal.empty()) {
      item->Watch.NoteConnect(false);
      AddMessage(ErrorText, item->Claim.Refusal);
      continue;
    }
    if (!item->Claim.Notice.empty()) AddMessage(InfoText, item->Claim.Notice);
    TGenServer& store = *item->Store;
    std::string error;
    try {
      store.Prepare();
      if (!store.Connect(AppName, error)) {
        item->Watch.NoteConnect(false);
        AddMessage(ErrorText, error);
      } else if (store.IsConnected()) {
        item->Watch.NoteConnect(true);
        if (IsPrimary(*item)) result = true;
        AddMessage(InfoText, FormatText("Connected to database %p.", StoreTypeLabel(item->Setup)));
        if (!error.empty()) AddMessage(ErrorText, error);  // what it skipped (a damaged file)
      } else {
        item->Watch.NoteConnect(false);
        AddMessage(ErrorText, "Error 1200: Unable to connect to database.");
      }
    } catch (...) {
      item->Watch.NoteConnect(false);
      AddEscapedError(ErrorText, error);
    }
  }
  return result;
}

// Disconnects every option that reports a connection, enabled or not, and notes the disconnect in
// every watch even when there was none. True unless an option raised.
bool TRuraDodudGroups::DisconnectAll(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    TGenServer& store = *item->Store;
    try {
      item->Watch.NoteDisconnect();
      if (store.IsConnected() && store.Disconnect()) {
        AppendFormat(InfoText, "Disconnected from database %p.", item->Setup.DatabaseName);
        InfoText += ".\r\n";
      }
    } catch (...) {
      AddEscapedError(ErrorText, "");
      result = false;
    }
  }
  return result;
}

// A failed check of a non-primary option only adds its error; a failed primary or any exception
// makes the result false.
bool TRuraDodudGroups::CheckConnections(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    if (!item->Setup.Enabled || !item->Claim.Refusal.empty()) continue;
    std::string error;
    try {
      if (!item->Store->CheckConnection(error)) {
        AddMessage(ErrorText, error);
        if (IsPrimary(*item)) result = false;
      }
    } catch (...) {
      // A check that raises (a database error) fails the whole check, so
      // that the worker reconnects the options.
      AddEscapedError(ErrorText, error);
      result = false;
    }
  }
  return result;
}

// Purges old data of each enabled, unrefused option. A purge that answers false only adds its
// error; only an exception makes the result false.
bool TRuraDodudGroups::DailyMaintenance(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  bool result = true;
  for (const auto& item : Items) {
    if (!item->Setup.Enabled || !item->Claim.Refusal.empty()) continue;
    std::string info;
    std::string error;
    try {
      if (item->Store->PurgeOldData(info, error)) {
        AddMessage(InfoText, info);
      } else {
        AddMessage(ErrorText, error);
      }
    } catch (...) {
      AddEscapedError(ErrorText, error);
      result = false;
    }
  }
  return result;
}

namespace {

// The name and arguments of a data operation, for matching a replay.
std::string Signature(std::initializer_list<std::string_view> parts) {
  // Each part is followed by the unit separator 0x1F, so ("AB","C") and ("A","BC") give different
  // signatures. The reserve counts one separator per part.
  size_t size = 0;
  for (std::string_view part : parts) size += part.size() + 1;
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) {
    text.append(part);
    text.push_back('\x1f');
  }
  return text;
}

// A reading in a refused option's error: "STN1.WL" (quoted) for its time.
std::string ReadingName(const std::string& what, const std::string& time) {
  return FormatText("\"%p\" for %p", what, time);
}

// Seconds since the Unix epoch, for the options' last successful store.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Opens a batch: outcomes_ starts recording for this many options, the rolled-back flags and batch
// counts are reset, and each store opens its own batch.
void TRuraDodudGroups::BeginBatch() {
  outcomes_.Begin(Items.size());
  rolled_back_.assign(Items.size(), false);
  batch_stored_ = batch_not_stored_ = batch_declined_ = 0;
  for (const auto& item : Items) {
    try {
      item->Store->BeginBatch();
    } catch (...) {
      // An option that cannot open a batch stores reading by reading.
    }
  }
}

// Ends every option's batch even after one has failed, marking each option that failed or raised
// as rolled back. Only when all succeed are the outcomes ended and the batch counts added to the
// totals. The batch counts are dropped either way, so the readings of a rolled-back batch are
// counted by their replay.
bool TRuraDodudGroups::EndBatch() {
  bool durable = true;
  for (size_t i = 0; i < Items.size(); ++i) {
    bool ok = false;
    try {
      ok = Items[i]->Store->EndBatch();
    } catch (...) {
      ok = false;
    }
    // Guards against an EndBatch without a BeginBatch for the current list size.
    if (i < rolled_back_.size()) rolled_back_[i] = !ok;
    durable = durable && ok;
  }
  // When a batch is not durable, outcomes_ is not ended here and is left as it is for StartReplay.
  if (durable) {
    outcomes_.End();
    stored_count_.fetch_add(batch_stored_);
    not_stored_count_.fetch_add(batch_not_stored_);
    declined_count_.fetch_add(batch_declined_);
  }
  batch_stored_ = batch_not_stored_ = batch_declined_ = 0;
  return durable;
}

// A reading's result counts once: a batch's counts wait for its end, and a
// rolled-back batch counts its replay instead.
void TRuraDodudGroups::CountReading(TStoreOutcome outcome) {
  // Example: while recording, a stored reading raises batch_stored_ by one; outside a batch,
  // stored_count_ gets fetch_add(1). Any outcome other than stored or declined counts as not
  // stored.
  if (outcomes_.Recording()) {
    ++(outcome == TStoreOutcome::kStored     ? batch_stored_
       : outcome == TStoreOutcome::kDeclined ? batch_declined_
                                             : batch_not_stored_);
  } else {
    (outcome == TStoreOutcome::kStored     ? stored_count_
     : outcome == TStoreOutcome::kDeclined ? declined_count_
                                           : not_stored_count_)
        .fetch_add(1);
  }
}

// Only options marked rolled back by the last EndBatch get a kept count from their store; the
// others pass 0.
void TRuraDodudGroups::StartReplay() {
  std::vector<size_t> kept(Items.size(), 0);
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i < rolled_back_.size() && rolled_back_[i])
      kept[i] = Items[i]->Store->BatchOperationsKept();
  }
  outcomes_.StartReplay(rolled_back_, std::move(kept));
}

void TRuraDodudGroups::EndReplay() { outcomes_.End(); }

// The list is not rebuilt while a worker runs, so walking it here races
// with nothing; each option's own answer is thread-safe.
void TRuraDodudGroups::AbandonWaits() {
  for (const auto& item : Items) item->Store->AbandonWaits();
}

// Returns the recorded answer for this call and option when outcomes_ has one, so the operation is
// not run again. Otherwise it runs the operation and turns an escaping exception into a failed
// answer marked Escaped, whose error is the option's own error text followed by the exception
// message.
template <typename Operation>
TOptionOutcome TRuraDodudGroups::Answer(size_t call, size_t option, Operation& operation) {
  if (const TOptionOutcome* recorded = outcomes_.Recorded(call, option)) return *recorded;
  TGenServer& store = *Items[option]->Store;
  TOptionOutcome answer;
  try {
    const TReadingOutcome outcome = operation(store, answer.Info, answer.Error);
    answer.Result = outcome.Stored;
    answer.Declined = outcome.Declined();
  } catch (...) {
    // The option loses this reading; the later ones still get it.
    answer.Escaped = true;
    answer.Result = false;
    std::string text;
    AddEscapedError(text, answer.Error);
    answer.Error = text;
  }
  return answer;
}

// Runs one operation on every option and merges the answers by rule. With kAll every option's
// texts are added and the result is the last primary's answer. With kByOutcome a success adds only
// its info, a failure only its error, and a failing primary makes the result false. An escaped
// exception always adds its error and fails a primary; a list with no primary gives true.
template <typename Operation, typename Describe>
bool TRuraDodudGroups::FanOut(TextRule rule, TWrittenFiles::TRole quality_log,
                              std::string signature, std::string& InfoText, std::string& ErrorText,
                              Operation operation, Describe describe, bool* primary_declined) {
  // Outside a batch every call is number 0; in a batch the number comes from NextCall with the
  // signature.
  const size_t call = Batching() ? outcomes_.NextCall(std::move(signature)) : 0;
  bool result = true;
  // The options' results of this call, kept only where a quality log may
  // be left to an earlier option.
  std::vector<bool> results;
  // results is sized only for a quality log role, the only case where an option can take an
  // earlier option's answer.
  if (IsQualityLog(quality_log)) results.resize(Items.size(), false);
  for (size_t i = 0; i < Items.size(); ++i) {
    TRuraDodudGroupItem& item = *Items[i];
    // live is false when the answer comes from the record, so a replayed answer is not noted in
    // the watch again.
    const bool live = outcomes_.Recorded(call, i) == nullptr;
    const TFileClaim& claim = item.Claim;
    const int writer = claim.WriterOf(quality_log);
    auto run = [&](TGenServer& store, std::string& info, std::string& error) {
      if (!claim.Refusal.empty()) {
        error = FormatText("%p: %p not stored", claim.ReadingRefusal, describe());
        return TReadingOutcome{};
      }
      // An option whose quality log is written by an earlier option takes that option's result,
      // with no texts of its own. Example: if option 2's claim names writer 0, option 2 answers
      // results[0].
      if (writer >= 0 && static_cast<size_t>(writer) < i) {
        return TReadingOutcome{static_cast<bool>(results[writer])};
      }
      return AsReadingOutcome(operation(store, info, error));
    };
    TOptionOutcome answer = Answer(call, i, run);
    if (!results.empty()) results[i] = answer.Result;
    // The walk of data values notes each option's own answer for its health.
    if (rule == TextRule::kAll && live) {
      // Declined is noted only when no exception escaped.
      item.Watch.NoteStore(answer.Result, !answer.Escaped && answer.Declined, NowSeconds());
    }
    if (answer.Escaped) {
      AddMessage(ErrorText, answer.Error);
      if (IsPrimary(item)) result = false;
    } else if (rule == TextRule::kAll) {
      AddMessage(ErrorText, answer.Error);
      AddMessage(InfoText, answer.Info);
      if (IsPrimary(item)) result = answer.Result;
    } else if (answer.Result) {
      AddMessage(InfoText, answer.Info);
    } else {
      AddMessage(ErrorText, answer.Error);
      if (IsPrimary(item)) result = false;
    }
    // With several primaries, the last one's declined flag is kept.
    if (primary_declined && IsPrimary(item)) *primary_declined = answer.Declined;
    // Moved, not copied: a batch keeps every option's texts of every call.
    outcomes_.Record(call, i, std::move(answer));
  }
  return result;
}

// True only for a stored reading; declined and failed both give false.
bool TRuraDodudGroups::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                      const std::string& DataType, const std::string& TimeTag,
                                      const std::string& Value, bool IsText, std::string& InfoText,
                                      std::string& ErrorText) {
  return StoreReading(Station, Sensor, DataType, TimeTag, Value, IsText, InfoText, ErrorText) ==
         TStoreOutcome::kStored;
}

TStoreOutcome TRuraDodudGroups::StoreReading(const std::string& Station, const std::string& Sensor,
                                             const std::string& DataType,
                                             const std::string& TimeTag, const std::string& Value,
                                             bool IsText, std::string& InfoText,
                                             std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  // The signature is built only in a batch. Its "D" tag and "T"/"N" flag keep a data reading apart
  // from an alarm with the same fields.
  std::string signature =
      Batching() ? Signature({"D", Station, Sensor, DataType, TimeTag, Value, IsText ? "T" : "N"})
                 : std::string();
  // The result is the last primary option's, so its filter decides.
  bool declined = false;
  const bool stored = FanOut(
      TextRule::kAll, TWrittenFiles::TRole::kData, std::move(signature), InfoText, ErrorText,
      [&](TGenServer& store, std::string& info, std::string& error) {
        return store.StoreReading(Station, Sensor, DataType, TimeTag, Value, IsText, info, error);
      },
      [&] { return ReadingName(Station + "." + Sensor, TimeTag); }, &declined);
  // Example: a primary that declines by its filter gives stored false and declined true, so the
  // outcome is kDeclined.
  const TStoreOutcome outcome = stored     ? TStoreOutcome::kStored
                                : declined ? TStoreOutcome::kDeclined
                                           : TStoreOutcome::kFailed;
  CountReading(outcome);
  return outcome;
}

// Works like StoreReading, but uses kByOutcome texts, makes no watch notes and counts no readings.
bool TRuraDodudGroups::StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                                       const std::string& DataType, const std::string& TimeTag,
                                       const std::string& Value, bool IsText, std::string& InfoText,
                                       std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  std::string signature =
      Batching() ? Signature({"A", Station, Sensor, DataType, TimeTag, Value, IsText ? "T" : "N"})
                 : std::string();
  return FanOut(
      TextRule::kByOutcome, TWrittenFiles::TRole::kData, std::move(signature), InfoText, ErrorText,
      [&](TGenServer& store, std::string& info, std::string& error) {
        return store.StoreAlarmValue(Station, Sensor, DataType, TimeTag, Value, IsText, info,
                                     error);
      },
      [&] { return ReadingName(Station + "." + Sensor, TimeTag); });
}

// Shared walk of quality and battery texts: `name` tags the signature, and `operation` is the
// TGenServer member called on each option. Quality texts pass their log role, so a log already
// written by an earlier option is not written again.
bool TRuraDodudGroups::FanOutQuality(QualityOperation operation, TWrittenFiles::TRole quality_log,
                                     const char* name, const std::string& Station,
                                     const std::string& DataType, const std::string& TimeTag,
                                     const std::string& Text, std::string& InfoText,
                                     std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  std::string signature =
      Batching() ? Signature({name, Station, DataType, TimeTag, Text}) : std::string();
  return FanOut(
      TextRule::kByOutcome, quality_log, std::move(signature), InfoText, ErrorText,
      [&](TGenServer& store, std::string& info, std::string& error) {
        return (store.*operation)(Station, DataType, TimeTag, Text, info, error);
      },
      [&] { return ReadingName(Station, TimeTag); });
}

bool TRuraDodudGroups::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                        const std::string& TimeTag, const std::string& QualityText,
                                        std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(&TGenServer::StoreGoesQuality, TWrittenFiles::TRole::kGoesQualityLog, "GQ",
                       Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
}

bool TRuraDodudGroups::StoreRtuQuality(const std::string& Station, const std::string& DataType,
                                       const std::string& TimeTag, const std::string& QualityText,
                                       std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(&TGenServer::StoreRtuQuality, TWrittenFiles::TRole::kRtuQualityLog, "RQ",
                       Station, DataType, TimeTag, QualityText, InfoText, ErrorText);
}

bool TRuraDodudGroups::StoreGoesBattery(const std::string& Station, const std::string& DataType,
                                        const std::string& TimeTag, const std::string& BatteryText,
                                        std::string& InfoText, std::string& ErrorText) {
  // Battery texts pass the data role, so each option stores them itself.
  return FanOutQuality(&TGenServer::StoreGoesBattery, TWrittenFiles::TRole::kData, "GB", Station,
                       DataType, TimeTag, BatteryText, InfoText, ErrorText);
}

bool TRuraDodudGroups::StoreRtuBattery(const std::string& Station, const std::string& DataType,
                                       const std::string& TimeTag, const std::string& BatteryText,
                                       std::string& InfoText, std::string& ErrorText) {
  return FanOutQuality(&TGenServer::StoreRtuBattery, TWrittenFiles::TRole::kData, "RB", Station,
                       DataType, TimeTag, BatteryText, InfoText, ErrorText);
}

// The station time operations share one walk; a time tag that does not scan
// gives whatever the scanner could read, as for any other reading.
bool TRuraDodudGroups::FanOutStationTime(StationTimeOperation operation, const char* name,
                                         const std::string& Station, const std::string& TimeTag,
                                         std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  TimeValue time = 0;
  // The worker's tags have the exact layout: the scanner is for the others.
  if (!ReadTimeTag(TimeTag, time)) ScanText(TimeTag, "%j", time);
  // The signature holds the time tag as given, not the time read from it.
  std::string signature = Batching() ? Signature({name, Station, TimeTag}) : std::string();
  return FanOut(
      TextRule::kByOutcome, TWrittenFiles::TRole::kData, std::move(signature), InfoText, ErrorText,
      [&](TGenServer& store, std::string& info, std::string& error) {
        return (store.*operation)(Station, time, info, error);
      },
      [&] { return ReadingName(Station, TimeTag); });
}

bool TRuraDodudGroups::UpdateLastUpdate(const std::string& Station, const std::string& TimeTag,
                                        std::string& InfoText, std::string& ErrorText) {
  return FanOutStationTime(&TGenServer::UpdateLastUpdate, "LU", Station, TimeTag, InfoText,
                           ErrorText);
}

// Same walk as UpdateLastUpdate, with its own tag, so the two calls with equal arguments stay
// apart in a batch.
bool TRuraDodudGroups::UpdateLastPoll(const std::string& Station, const std::string& TimeTag,
                                      std::string& InfoText, std::string& ErrorText) {
  return FanOutStationTime(&TGenServer::UpdateLastPoll, "LP", Station, TimeTag, InfoText,
                           ErrorText);
}

}  // namespace qv
