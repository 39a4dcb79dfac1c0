// TDbServer: the replay of its backup log files.
#include <exception>
#include <mutex>

#include "storage/db/db_server.h"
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

size_t TDbServer::ReplayBackupLog(size_t Budget, std::string& InfoText, std::string& ErrorText) {
  // A paused or disconnected server replays nothing and reports a count of zero.
  if (Paused || !IsConnected()) return 0;
  if (!Replay) {
    // Setup is copied into the closure, so the file list is built from the setup as it stood when
    // Replay was first created. Replay is kept across calls afterwards.
    const TRuraDodudGroupSetup setup = Setup;
    Replay = std::make_unique<TBackupReplay>(
        [setup] {
          const std::string extension = [&] {
            // The extension starts at the last dot of the picture, so "back%d.log" gives ".log". A
            // picture with no dot gives an empty extension.
            const size_t dot = setup.FileNamePicture.rfind('.');
            return dot == std::string::npos ? std::string() : setup.FileNamePicture.substr(dot);
          }();
          TDatedNamePattern pattern(setup.FileNamePicture, setup.LogFolder, extension,
                                    setup.FileNameMode, TStationNameStyle::kBlank);
          std::vector<std::string> dated;
          // Dated log files are converted with NativePath. WithUnfinished then combines them with
          // the log folder.
          for (const TDatedFile& file : pattern.FindFiles()) dated.push_back(NativePath(file.Name));
          return TBackupReplay::WithUnfinished(NativePath(setup.LogFolder), dated);
        },
        Context().FileEnv());
  }
  const TReplayPass pass = Replay->Run(
      Budget,
      [this](const TBackupReading& reading, std::string& error) {
        return ReplayBackupReading(reading, error);
      },
      [this] { CloseBackupFiles(); }, InfoText, ErrorText);
  // The count is Replayed plus Failed plus Declined from this pass. It is never more than what Run
  // reports for these three.
  return static_cast<size_t>(pass.Replayed + pass.Failed + pass.Declined);
}

TReplayOutcome TDbServer::ReplayBackupReading(const TBackupReading& reading,
                                              std::string& ErrorText) {
  std::string text = "FALSE";
  // IsText is looked up for this station and sensor. A failed lookup, or a value that does not
  // scan as a boolean, treats the value as numeric.
  if (!QuerySetup(SetupKey("Sensor", reading.Station, reading.Sensor, "IsText"), text)) {
    text = "FALSE";
  }
  bool is_text = false;
  if (!ScanText(text, "%b", is_text)) is_text = false;
  std::string info;
  // The verdict is cleared first so that LastFilterVerdict reflects only this store.
  ResetFilterVerdict();
  if (StoreDataValue(reading.Station, reading.Sensor, kReplayDataType, reading.TimeTag,
                     reading.Value, is_text, info, ErrorText)) {
    return TReplayOutcome::kStored;
  }
  // A reading the filter declined is reported as declined rather than failed. The connection is
  // not checked for it.
  if (LastFilterVerdict() == TFilterVerdict::kDeclined) return TReplayOutcome::kDeclined;
  std::string check;
  bool reachable = false;
  // An exception from CheckConnection counts as unreachable. A reachable database makes the
  // reading kFailed, and an unreachable one makes it kDown.
  try {
    reachable = CheckConnection(check);
  } catch (const std::exception&) {
    reachable = false;
  }
  return reachable ? TReplayOutcome::kFailed : TReplayOutcome::kDown;
}

void TDbServer::CloseBackupFiles() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  // When BackupLog has no log, nothing is closed.
  if (TLOGServer* log = BackupLog.GetLog()) log->Disconnect();
}

}  // namespace qv
