// TDbStore: the replay of its backup log files.
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "storage/db/db_date_time.h"
#include "storage/db/db_store.h"
#include "storage/db/reading_params.h"
#include "storage/files/dated_file_names.h"
#include "storage/files/log_server.h"
#include "storage/setup_lookup.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// The data type of a replayed reading: the line does not carry the one it
// arrived with, and an import of the same file stores it under this one.
constexpr char kReplayDataType[] = "$TIMETAG";

}  // namespace

size_t TDbStore::ReplayBackupLog(size_t Budget, std::string& InfoText, std::string& ErrorText,
                                 const TStopAsked& StopAsked) {
  if (Paused || !IsConnected()) return 0;
  if (!Replay) {
    const TRuraDodudGroupSetup setup = Setup;
    TEnv* env = Context().Env();
    Replay = std::make_unique<TBackupReplay>(
        [setup, env] {
          const std::string extension = [&] {
            const size_t dot = setup.FileNamePicture.rfind('.');
            return dot == std::string::npos ? std::string() : setup.FileNamePicture.substr(dot);
          }();
          TDatedNamePattern pattern(setup.FileNamePicture, setup.LogFolder, extension,
                                    setup.FileNameMode, TStationNameStyle::kBlank);
          std::vector<std::string> dated;
          for (const TDatedFile& file : pattern.FindFiles(*env))
            dated.push_back(NativePath(file.Name));
          return TBackupReplay::WithUnfinished(*env, NativePath(setup.LogFolder), dated);
        },
        env);
  }
  // The answers of the setup application hold for one file: a file taken
  // in hand asks afresh.
  if (!Replay->InHand()) ReplayTextSensors.clear();
  const TReplayPass pass = Replay->Run(
      Budget,
      [this, &StopAsked](std::span<const TBackupReading> readings,
                         std::vector<TReplayOutcome>& outcomes, std::string& error) {
        ReplayBackupReadings(readings, outcomes, error, StopAsked);
      },
      [this] { CloseBackupFiles(); }, StopAsked, InfoText, ErrorText);
  return static_cast<size_t>(pass.Replayed + pass.Failed + pass.Declined);
}

void TDbStore::ReplayBackupReadings(std::span<const TBackupReading> readings,
                                    std::vector<TReplayOutcome>& outcomes, std::string& ErrorText,
                                    const TStopAsked& StopAsked) {
  size_t at = 0;
  while (at < readings.size()) {
    if (StopAsked && StopAsked()) return;
    at += ReplayBatch(readings.subspan(at), outcomes, ErrorText, StopAsked);
    if (!outcomes.empty() && outcomes.back() == TReplayOutcome::kDown) return;
  }
}

// The readings stored in one batch share one transaction: without it every
// reading costs a commit of its own, and on a durable database a flush to
// disk, which held a long outage's backup log back for minutes. The batch
// ends at the first reading not stored, so that the look whether the
// database is still reachable runs outside any batch.
size_t TDbStore::ReplayBatch(std::span<const TBackupReading> readings,
                             std::vector<TReplayOutcome>& outcomes, std::string& ErrorText,
                             const TStopAsked& StopAsked) {
  const size_t base = outcomes.size();
  bool failed = false;
  BeginBatch();
  for (const TBackupReading& reading : readings) {
    // A stop ends the batch between two readings; those stored commit.
    if (outcomes.size() > base && StopAsked && StopAsked()) break;
    std::string error;
    const TReplayOutcome outcome = WriteBackupReading(reading, error);
    outcomes.push_back(outcome);
    if (outcome == TReplayOutcome::kFailed) {
      if (ErrorText.empty()) ErrorText = error;
      failed = true;
      break;
    }
  }
  const size_t tried = outcomes.size() - base;
  if (!EndBatch()) return RetryRolledBack(readings, tried, base, outcomes, ErrorText);
  if (failed && !DatabaseReachable()) outcomes.back() = TReplayOutcome::kDown;
  return tried;
}

// What the batch did after its last durable point is tried again, reading by
// reading. A reading refused again means that the database refuses writes
// for now (a lock held elsewhere, a lost connection): the replay rests then
// instead of waiting out the retries of every reading left.
size_t TDbStore::RetryRolledBack(std::span<const TBackupReading> readings, size_t tried,
                                 size_t base, std::vector<TReplayOutcome>& outcomes,
                                 std::string& ErrorText) {
  outcomes.resize(base + std::min(BatchOperationsKept(), tried));
  while (outcomes.size() < base + tried) {
    TReplayOutcome outcome = ReplayBackupReading(readings[outcomes.size() - base], ErrorText);
    if (outcome == TReplayOutcome::kFailed) outcome = TReplayOutcome::kDown;
    outcomes.push_back(outcome);
    if (outcome == TReplayOutcome::kDown) break;
  }
  return outcomes.size() - base;
}

TReplayOutcome TDbStore::ReplayBackupReading(const TBackupReading& reading,
                                             std::string& ErrorText) {
  std::string error;
  const TReplayOutcome outcome = WriteBackupReading(reading, error);
  if (outcome != TReplayOutcome::kFailed) return outcome;
  if (ErrorText.empty()) ErrorText = error;
  return DatabaseReachable() ? TReplayOutcome::kFailed : TReplayOutcome::kDown;
}

TReplayOutcome TDbStore::WriteBackupReading(const TBackupReading& reading, std::string& ErrorText) {
  const bool is_text = ReplayedSensorHoldsTexts(reading);
  // A batch whose commit reached the database just as the connection went
  // down counts as not stored, and its readings land in the backup log
  // although the database holds them under the source of the data type
  // they arrived with. The line does not carry that type: a write under
  // the replay's would add a second row of the same reading.
  if (HoldsReading(reading, is_text)) return TReplayOutcome::kStored;
  std::string info;
  const TReadingOutcome outcome =
      StoreReading(reading.Station, reading.Sensor, kReplayDataType, reading.TimeTag, reading.Value,
                   is_text, info, ErrorText);
  if (outcome.Stored) return TReplayOutcome::kStored;
  if (outcome.Verdict == TFilterVerdict::kDeclined) return TReplayOutcome::kDeclined;
  return TReplayOutcome::kFailed;
}

// An answer that cannot be known now (the setup application out of reach
// and never asked) counts as "FALSE" for this reading only, as it does for
// a live one.
bool TDbStore::ReplayedSensorHoldsTexts(const TBackupReading& reading) {
  const std::string sensor = reading.Station + "." + reading.Sensor;
  const auto known = ReplayTextSensors.find(sensor);
  if (known != ReplayTextSensors.end()) return known->second;
  ISetupLookup* lookup = Context().Lookup.get();
  if (lookup == nullptr) return false;
  std::string text;
  const TLookupAnswer answer =
      lookup->LookupSetupValue(SetupKey("Sensor", reading.Station, reading.Sensor, "IsText"), text);
  bool is_text = false;
  if (answer != TLookupAnswer::kValue || !ScanText(text, "%b", is_text)) is_text = false;
  if (answer != TLookupAnswer::kUnknown) ReplayTextSensors.emplace(sensor, is_text);
  return is_text;
}

// Outside a batch, or inside one still alive: a query of an abandoned
// batch would answer nothing, and the reading is tried again one by one.
bool TDbStore::HoldsReading(const TBackupReading& reading, bool IsText) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  TDbParams params;
  params.SetDateTime("Timetag", TimeTagToDateTime(reading.TimeTag));
  params.SetText("Sensor", UpperCase(reading.Sensor));
  params.SetText("Station", UpperCase(reading.Station));
  if (IsText) {
    params.SetText("Value", StoredTextValue(reading.Value));
  } else {
    double number = 0;
    if (!ValueToFloat(reading.Value, number)) return false;
    params.SetFloat("Value", number);
    params.SetFloat("Slack", 1e-6 * (1 + std::abs(number)));
  }
  TDbError error;
  bool found = false;
  try {
    found = Db.Run(Db.Reads(), Statements().Values(IsText).Holds, params, true, error) &&
            !Db.Reads().IsEmpty() && Db.Reads().Field("FOUND").AsInteger() > 0;
  } catch (const TStoreSession::TBatchAbandoned&) {
    found = false;
  }
  Db.Reads().Close();
  return found;
}

bool TDbStore::DatabaseReachable() {
  std::string check;
  try {
    return CheckConnection(check);
  } catch (const std::exception&) {
    return false;
  }
}

void TDbStore::CloseBackupFiles() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  if (TLOGServer* log = BackupLog.GetLog()) log->Disconnect();
}

}  // namespace qv
