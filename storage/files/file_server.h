// TFileServer: the day data file store (store type 1, "VARDEX"). It keeps a
// set of data files (`TDataFile`), each with its own fixed list of sensors,
// and a directory from every sensor name (station "." sensor) to the file
// and sensor number that hold it; a reading is filed by looking its sensor
// up there. It also writes the GOES and RTU quality texts into dated logs,
// and offers the range transfers of data files (file_transfers.cpp).
//
// Names given by callers are completed with the general data folder and
// ".DAT"; names with a ".." folder step are refused. Messages 102, 604 and
// 605 of the data files are added as lines to the error text of the
// operation that met them (and wait in `TakeFileMessages` otherwise).
// The store never takes `Lock`: one thread uses it at a time.
#ifndef QV_STORAGE_FILES_FILE_SERVER_H_
#define QV_STORAGE_FILES_FILE_SERVER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/files/data_file.h"
#include "storage/files/day_file.h"
#include "storage/files/log_file.h"
#include "storage/gen_server.h"

namespace qv {

// The spreadsheet export of ReadFileData: rows per worksheet (a new
// worksheet follows), rows of values per export, and rows between saves.
inline constexpr int64_t kExportSheetRows = 65000;
inline constexpr int64_t kExportMaxRows = 100000;
inline constexpr int64_t kExportSaveRows = 10000;

// One sensor of a transfer request: number 0 when the file lacks it.
struct TRequestSensor {
  std::string Name;
  uint16_t RightDigits = 0;
  uint16_t Number = 0;
};

class TFileServer : public TGenServer {
 public:
  // The quality log names are made here; no file is open.
  TFileServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context);
  // Closes every file.
  ~TFileServer() override;

  // `Connected`, set by Connect.
  bool IsConnected() override;
  // Copies the selections and (re)opens the files of `AuxText1`; empty
  // entries and files that cannot be opened are skipped, and the messages of
  // the skipped files (604, a file held elsewhere) are in ErrorText while the
  // result is true. Message 610 when the walk itself fails.
  bool Connect(const std::string& AppName, std::string& ErrorText) override;
  // The two quality logs (text lines, no default extension).
  std::vector<TWrittenFiles> WrittenFiles() const override;
  // 1 opened (built from `Header` first when `Initialize`), 2 failed, 3
  // already registered. A new file's short name joins `AuxText1`.
  int OpenDataFile(const std::string& FileName, const std::string& Header,
                   bool Initialize) override;
  // Closes and releases every data file and both quality logs; false when a
  // data file could not be closed.
  bool Disconnect() override;
  // Unregisters a registered file (and deletes it when `DeleteIt`); its
  // short name leaves `AuxText1`. False when it is not registered.
  bool RemoveFile(const std::string& FileName, bool DeleteIt) override;
  // Whether the directory holds `Name` (a full file name or a sensor name).
  bool ObjectExists(const std::string& Name) override;

  // Reads Station.Sensor at the time tag; Value with the sensor's digits,
  // empty for a missing value.
  bool ReadDataValue(const std::string& Station, const std::string& Sensor,
                     const std::string& DataType, const std::string& TimeTag, bool IsText,
                     std::string& Value, std::string& InfoText, std::string& ErrorText) override;
  // Files one value; 621 when no file holds the sensor (declined, not a
  // failure, while every listed file is open), 609 when the write fails;
  // true without a word when paused or filtered out.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Alarms are not stored: clears both texts, true.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
  // One line in the dated satellite quality log; 614 on failure, 611 for a
  // time tag that does not read.
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  // One line in the dated RTU quality log; 613 on failure, 611 for a time
  // tag that does not read.
  bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText) override;
  // Clear both texts; true.
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;
  bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                      std::string& ErrorText) override;

  // The station names of the registered files, each once.
  bool GetStationList(bool EnabledOnly, TStringList& List, std::string& ErrorText) override;
  // The sensor names of the data file `Station`; false when not registered.
  bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                     std::string& ErrorText) override;
  // Raw records, a text block or a workbook of a period (file_transfers.cpp).
  bool ReadFileData(const std::string& FileName, const std::string& Request,
                    TTransferRequest& Transfer, std::string& InfoText,
                    std::string& ErrorText) override;
  // Imports values into a registered file (file_transfers.cpp).
  bool WriteFileData(const std::string& FileName, const std::string& Request,
                     TTransferRequest& Transfer, std::string& InfoText,
                     std::string& ErrorText) override;
  // Archives the days of a registered file before the date; false when it
  // is not registered or the archive fails.
  bool TruncateDataFile(const std::string& FileName, const std::string& DateExpression) override;
  // Moves the start day of a registered file to the date.
  bool SetDataFileStart(const std::string& FileName, const std::string& DateExpression) override;
  // "name,digits" lines of the file's sensors, and all pairs in `Text`.
  void GetSensorListText(const std::string& Station, TStringList& List, std::string& Text) override;
  // The file's definition text (`Short`) or summary line (file_transfers.cpp).
  bool GetStationSummary(const std::string& Station, bool Short, std::string& Line) override;
  // Rebuilds a file from a definition, carrying its data over
  // (file_transfers.cpp).
  bool RecreateDataFile(const std::string& FileName, const std::string& Header) override;
  // The short name of the file that holds Station.Sensor, or empty.
  void GetDataTableName(const std::string& Station, const std::string& Sensor, bool IsText,
                        std::string& TableName) override;

  // The store's own reading-text operations: every value through the
  // directory, written with the file's full name in the messages.
  bool StoreItemValue(const std::string& Item, const std::string& DataType,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  bool StoreItemValueAt(const std::string& Station, const std::string& DataType,
                        const std::string& ReadingText, bool IsText, std::string& InfoText,
                        std::string& ErrorText) override;
  bool StoreWildcardValue(const std::string& Station, const std::string& DataType,
                          const std::string& ReadingText, bool Realtime, bool IsText,
                          std::string& InfoText, std::string& ErrorText) override;

  // Archives the days before today - KeepDays of every file (617 on
  // failure); nothing when KeepDays is below 1.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;

  // `FileName` completed with the general data folder and ".DAT"; false
  // (and empty) for a name with a ".." step.
  bool DataName(const std::string& FileName, std::string& Full) const;
  // The registered data file of a full name (or of a sensor name), or null.
  TDataFile* FindFile(const std::string& Name);
  // The comma list of files opened at Connect.
  const std::string& AuxFiles() const { return Setup.AuxText1; }
  // Data file messages (102, 604, 605, a file held elsewhere, a start moved
  // by part of a record, duplicate sensors) not yet handed out with an
  // operation's error text; emptied.
  std::string TakeFileMessages();
  bool GoesQualityLogOpen() const { return GoesQualityLog.IsOpen(); }
  bool RtuQualityLogOpen() const { return RtuQualityLog.IsOpen(); }

 private:
  struct TEntry {
    std::string Name;
    std::string FileName;
    uint16_t SensorNumber = 0;
    uint16_t RightDigits = 0;
    std::unique_ptr<TDataFile> DataFile;  // file entries only
  };
  struct TNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  // Opens and registers `file`; false (file released) when it cannot.
  bool AddFile(std::unique_ptr<TDataFile> file);
  // The entry of `Name` and, for a sensor entry, its file.
  TEntry* FindEntry(const std::string& Name, TDataFile*& File);
  // Removes a registered file's entries; its object is handed back.
  std::unique_ptr<TDataFile> Unregister(const std::string& FullName);
  void OpenAuxFiles();
  void AddAuxFile(const std::string& ShortName);
  // Moves the data file messages into `ErrorText` as lines.
  void PostFileMessages(std::string& ErrorText);
  void CollectMessages(TDataFile& file);
  // Writes `Value` for a whole item name through the directory.
  bool StoreItem(const std::string& Item, TimeValue T, const std::string& Value,
                 std::string& InfoText, std::string& ErrorText);
  bool StoreReadingPairs(const std::string& Station, const std::string& ReadingText, bool Wildcard,
                         bool Realtime, std::string& InfoText, std::string& ErrorText);
  bool WriteQuality(TDayFile& name, TLogFile& log, TimeValue T, const std::string& QualityText);
  TimeValue DateOf(const std::string& DateExpression) const;

  // Transfers (file_transfers.cpp).
  bool ReadBinary(TDataFile& file, const std::string& Request, TTransferRequest& Transfer,
                  std::string& InfoText, std::string& ErrorText);
  bool ReadText(TDataFile& file, const std::string& Request, TTransferRequest& Transfer,
                std::string& InfoText, std::string& ErrorText);
  bool WriteLines(TDataFile& file, const std::string& Request, TTransferRequest& Transfer,
                  std::string& InfoText, std::string& ErrorText);
  std::vector<TRequestSensor> RequestSensors(TDataFile& file, const std::string& Text) const;
  bool CopyData(TDataFile& from, TDataFile& to);
  bool ReadWorkbook(TDataFile& file, const std::string& Target, TimeValue Start, TimeValue End,
                    const std::string& Step, const std::vector<TRequestSensor>& Sensors,
                    const TTransferRequest& Transfer, std::string& ErrorText);

  bool Connected = false;
  // Every file of `AuxText1` opened at the last Connect, so that a sensor
  // held by no file is one this store does not keep.
  bool AllFilesOpen = false;
  TDayFile GoesQualityLogName;
  TLogFile GoesQualityLog;
  TDayFile RtuQualityLogName;
  TLogFile RtuQualityLog;
  std::map<std::string, TEntry, TNameLess> Directory;
  std::string FileMessages;
};

// Registers `TFileServer` as store type 1.
void RegisterFileServer();

}  // namespace qv

#endif  // QV_STORAGE_FILES_FILE_SERVER_H_
