// The backup log of the SQL-type stores: a log file store built from the
// store's own setup record (its LogFolder, FileNamePicture, FileNameMode)
// that takes the readings the store could not write. The line's value field
// holds "time,station.sensor,value", so the line carries them twice.
#ifndef QV_STORAGE_DB_BACKUP_LOG_H_
#define QV_STORAGE_DB_BACKUP_LOG_H_

#include <memory>
#include <string>

#include "storage/rura_dodud_group_setup.h"
#include "storage/storage_context.h"
#include "storage/written_files.h"

namespace qv {

class TLOGServer;

class TBackupLog {
 public:
  TBackupLog();
  // Disconnects and destroys the log.
  ~TBackupLog();
  TBackupLog(const TBackupLog&) = delete;
  TBackupLog& operator=(const TBackupLog&) = delete;

  // Called at the end of every Connect of the owning store, successful or
  // not: destroys any previous log, creates one from `setup`, prepares and
  // connects it with `AppName`. When that fails a line break and the log's
  // error text are appended to `ErrorText` and there is no log until the
  // next Rebuild.
  void Rebuild(const TRuraDodudGroupSetup& setup, const TStorageContextPtr& context,
               const std::string& AppName, std::string& ErrorText);

  // Disconnects and destroys the log.
  void Release();

  // The files the log of `setup` writes: its data logs (text lines, the
  // station names of FileNameMode).
  static TWrittenFiles Files(const TRuraDodudGroupSetup& setup);

  // Whether there is a log.
  bool IsPresent() const { return Log != nullptr; }

  // Writes a reading the store could not write. The log's own messages are
  // added to the two texts as lines; then a line break and either "Unable to
  // write data to <table>. Writing data to backup log file: ..." (true) or
  // message 618 (false, the reading is lost) are appended to ErrorText.
  // Never changes the store's own result: the failed store still returns false.
  bool Write(const std::string& TableName, const std::string& Station, const std::string& Sensor,
             const std::string& DataType, const std::string& TimeTag, const std::string& Value,
             bool IsText, std::string& InfoText, std::string& ErrorText);

  // The log store itself; null when there is none.
  TLOGServer* GetLog() const { return Log.get(); }

 private:
  std::unique_ptr<TLOGServer> Log;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_BACKUP_LOG_H_
