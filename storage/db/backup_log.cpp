/*
 * Keeps one optional log file store for a database store and routes the readings the database
 * refused into it. Rebuild replaces the log from the setup, Write turns a failed reading into a
 * backup line and reports where it went, and Release or the destructor disconnect it.
 */
#include "storage/db/backup_log.h"

#include "storage/files/log_server.h"
#include "storage/message_text.h"
#include "text/formatter.h"

namespace qv {

TBackupLog::TBackupLog() = default;

TBackupLog::~TBackupLog() { Release(); }

void TBackupLog::Rebuild(const TRuraDodudGroupSetup& setup, const TStorageContextPtr& context,
                         const std::string& AppName, std::string& ErrorText) {
  // The old log is disconnected first, so a failed rebuild leaves no log rather than a stale one.
  Release();
  try {
    auto log = std::make_unique<TLOGServer>(setup, context);
    log->SetWritesUndecided(true);  // the store has reported them already
    log->Prepare();
    std::string log_error;
    if (!log->Connect(AppName, log_error)) {
      ErrorText += "\r\n" + log_error;
      return;
    }
    // The log is kept only once Connect succeeded; a log that failed to connect is dropped with
    // the local pointer.
    Log = std::move(log);
  } catch (...) {
    Log.reset();  // no backup log until the next Connect
  }
}

TWrittenFiles TBackupLog::Files(const TRuraDodudGroupSetup& setup) {
  return SetupDataFiles(setup, TWrittenFiles::TRole::kBackupLog, TWrittenFiles::TFormat::kTextLines,
                        TStationNameStyle::kBlank);
}

void TBackupLog::Release() {
  // Release with no log does nothing, so the destructor and Rebuild may both call it at any time.
  if (Log == nullptr) return;
  Log->Disconnect();
  Log.reset();
}

// The log's own texts are added as lines rather than written over the
// store's, so the reason the store failed stays in the error text.
bool TBackupLog::Write(const std::string& TableName, const std::string& Station,
                       const std::string& Sensor, const std::string& DataType,
                       const std::string& TimeTag, const std::string& Value, bool IsText,
                       std::string& InfoText, std::string& ErrorText) {
  try {
    if (Log != nullptr) {
      // The value field repeats time and item: time 12/31/2003 10:00:00, item STN1.WL and value
      // 1.5 give "12/31/2003 10:00:00,STN1.WL,1.5" as the logged value.
      const std::string backup = FormatText("%p,%p.%p,%p", TimeTag, Station, Sensor, Value);
      std::string log_info;
      std::string log_error;
      const bool written = Log->StoreDataValue(Station, Sensor, DataType, TimeTag, backup, IsText,
                                               log_info, log_error);
      if (!log_info.empty()) AddLine(InfoText, log_info);
      if (!log_error.empty()) AddLine(ErrorText, log_error);
      if (written) {
        ErrorText += "\r\n";
        AppendFormat(ErrorText,
                     "Unable to write data to %p. Writing data to backup log file: \"%p.%p\" for "
                     "\"%p\" is %p",
                     TableName, Station, Sensor, TimeTag, Value);
        return true;
      }
    }
  } catch (...) {
    // falls through to message 618
  }
  // Reached when there is no log, when the log threw, or when it did not write the reading.
  ErrorText += "\r\n";
  AppendFormat(ErrorText,
               "Error 618: Unable to write data to data store option and backup log files: "
               "\"%p.%p\" for %p is %p",
               Station, Sensor, TimeTag, Value);
  return false;
}

}  // namespace qv
