// TLOGServer: the log file store (store type 3, "LOGGER"). Each data value
// becomes one line "12/31/2003 23:59:05,PUMP1.STAGE,12.5" in a dated data
// log; the quality texts of GOES messages and RTU polls go, one per line, to
// two dated quality logs. Every line is flushed before the call returns.
// The same class is the backup log of the SQL-type stores.
//
// With `FileNameMode` 1, 2 or 3 every station has data logs of its own
// (StationFileName, blank style); the open ones are kept in a bounded set,
// all closed at a change of period and by Disconnect.
//
// The store never takes `Lock`: it is used by one thread at a time (the
// storage worker, or the store that owns it as its backup log).
#ifndef QV_STORAGE_FILES_LOG_SERVER_H_
#define QV_STORAGE_FILES_LOG_SERVER_H_

#include <string>
#include <string_view>
#include <vector>

#include "storage/files/day_file.h"
#include "storage/files/log_file.h"
#include "storage/files/log_file_set.h"
#include "storage/reading_text_store.h"

namespace qv {

class TLOGServer : public TReadingTextStore {
 public:
  // All three files start closed.
  TLOGServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context);
  // Closes the three files.
  ~TLOGServer() override;

  // `Connected`, set by Connect.
  bool IsConnected() override;
  // Takes the extension of `FileNamePicture`, builds the three dated names
  // and closes any open file.
  void Prepare() override;
  // Copies the selections, clears ErrorText, sets `Connected`; true.
  bool Connect(const std::string& AppName, std::string& ErrorText) override;
  // The data logs (text lines, station names of FileNameMode) and the two
  // quality logs, each with the data picture's extension as default.
  std::vector<TWrittenFiles> WrittenFiles() const override;
  // How many data logs (one per station) may be open at a time.
  static constexpr size_t kMaxOpenDataLogs = 32;

  // Closes the data logs (the quality logs stay open); false when closing fails.
  bool Disconnect() override;
  // Deletes the named log (completed with `LogFolder` when it has no folder)
  // when it exists and Disconnect succeeds; the deletion's result.
  bool RemoveFile(const std::string& FileName, bool DeleteIt) override;
  // Whether the named log (completed with `LogFolder`) exists.
  bool ObjectExists(const std::string& Name) override;

  // Writes one data log line; true without a word when paused or filtered
  // out; message 624 (and the data log closed) when the write fails. A
  // reading the filter cannot decide (kUndecided) gives message 661 and
  // false, unless the log writes such readings (a backup log).
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Writes the quality text to the GOES quality log; message 613 on failure.
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  // Writes the quality text to the RTU quality log; message 613 on failure.
  bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText) override;
  // Clears both texts; true.
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;

  // Deletes the data logs (the names it writes under its FileNameMode,
  // ExpiredDatedFiles) whose name holds a date more than `KeepDays` days before today; nothing when
  // `KeepDays` is below 1.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;

  // Whether readings the filter cannot decide are written rather than
  // refused: set for the backup log of a store that has reported them.
  void SetWritesUndecided(bool writes) { WritesUndecided = writes; }

  // State for callers and tests.
  bool DataLogOpen() const { return DataLogs.OpenCount() > 0; }
  size_t OpenDataLogCount() const { return DataLogs.OpenCount(); }
  bool GoesQualityLogOpen() const { return GoesQualityLog.IsOpen(); }
  bool RtuQualityLogOpen() const { return RtuQualityLog.IsOpen(); }
  // The name of the data log last written (or tried).
  const std::string& DataLogFileName() const { return DataLogFile; }
  const std::string& GetLastLine() const { return LastLine; }
  const std::string& GetExtension() const { return Extension; }

 private:
  // Writes the line of time `T`; `TimeText` is its "%j" text when the
  // caller has it, else empty (the time is formatted).
  bool WriteDataLine(TimeValue T, std::string_view TimeText, const std::string& Station,
                     const std::string& Sensor, const std::string& Value);
  static bool WriteQualityLine(TDayFile& name, TLogFile& log, TimeValue T,
                               const std::string& QualityText);
  void CloseAll();

  TDayFile DataLogName;
  TLogFileSet DataLogs{kMaxOpenDataLogs};
  std::string DataLogFile;
  std::string DataLogStation;  // the station DataLogFile was worked out for
  TDayFile GoesQualityLogName;
  TLogFile GoesQualityLog;
  TDayFile RtuQualityLogName;
  TLogFile RtuQualityLog;
  bool Connected = false;
  bool WritesUndecided = false;
  std::string LastLine;
  // The reading's tag as the filter leaves it (rounded where the setup
  // says); a member so that its room serves every line.
  std::string TagBuffer;
  std::string Extension;
};

// Registers TLOGServer for store type 3.
void RegisterLOGServer();

}  // namespace qv

#endif  // QV_STORAGE_FILES_LOG_SERVER_H_
