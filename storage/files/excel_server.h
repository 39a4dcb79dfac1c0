// TExcelServer: the spreadsheet store (store type 5, "EXCEL"). Each data
// value becomes one row of text cells in a dated data workbook, under a
// header row "DATE_TIME", station.sensor, ...; the quality texts of GOES
// messages and RTU polls become rows of their fields in two dated quality
// workbooks. Workbooks are read and written through IWorkbook
// (storage/files/workbook.h) and saved atomically after every data and
// quality row, so a row is on disk when the call returns and a crash
// leaves the old or the new workbook, never a damaged one.
//
// A plain value (what the storage worker passes) is written as the value
// text "time,station.sensor,value", so that every row carries its time and
// a header names its sensor. A header row begins every workbook opened and
// is repeated whenever the row's items differ from the last header written.
//
// The store never takes `Lock`: it is used by one thread at a time.
#ifndef QV_STORAGE_FILES_EXCEL_SERVER_H_
#define QV_STORAGE_FILES_EXCEL_SERVER_H_

#include <memory>
#include <string>
#include <vector>

#include "storage/files/day_file.h"
#include "storage/files/workbook.h"
#include "storage/reading_text_store.h"

namespace qv {

class TExcelServer : public TReadingTextStore {
 public:
  // Under FileNameMode 1 to 3 every station has its own data workbook; at
  // most this many are held open, the one written least recently is closed
  // first.
  static constexpr size_t kMaxOpenDataBooks = 8;

  // All workbooks start closed; LastStation, HeaderItems, RowValues empty.
  TExcelServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context);

  // `Connected`, set by Connect.
  bool IsConnected() override;
  // `Extension` := `Ext` (the default extension of the names made next).
  void SetFileExtension(const std::string& Ext) override;
  // Takes the extension of `FileNamePicture`, builds the three dated names
  // and closes every workbook.
  void Prepare() override;
  // Copies the selections, clears ErrorText, sets `Connected`; true.
  bool Connect(const std::string& AppName, std::string& ErrorText) override;
  // The data workbooks (station names of FileNameMode) and the two quality
  // workbooks, each with the data picture's extension as default.
  std::vector<TWrittenFiles> WrittenFiles() const override;
  // Writes the rows left over from a failed store, then closes the data
  // workbooks; false when the leftover rows could not be saved.
  bool Disconnect() override;
  // Deletes the named workbook (completed with `LogFolder` when it has no
  // folder) when it exists and Disconnect succeeds; the deletion's result.
  bool RemoveFile(const std::string& FileName, bool DeleteIt) override;
  // Whether the named workbook (completed with `LogFolder`) exists.
  bool ObjectExists(const std::string& Name) override;

  // Appends a data row (after a header row when needed) and saves; true
  // without a word when paused or filtered out; "Unable to write to Excel
  // File: ..." (and the data workbook closed) when it cannot.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Clears both texts; true: alarms are not written to workbooks.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
  // Appends the fields of QualityText as one row of the GOES (RTU) quality
  // workbook, which is opened, saved and closed for this one text.
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText) override;
  // Clears both texts; true.
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;

  // The reading-text operations store each value through StoreDataValue,
  // with this store's failure texts: "Unable to decode realtime data" after
  // a failed item.
  bool StoreItemValue(const std::string& Item, const std::string& DataType,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;

  // Deletes data workbooks in `LogFolder` whose date is more than
  // `KeepDays` days before today; nothing when `KeepDays` is below 1.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;

  // State for callers and tests.
  bool DataBookOpen() const { return !DataBooks.empty(); }
  size_t OpenDataBookCount() const { return DataBooks.size(); }
  // The name of the data workbook last written (or tried).
  const std::string& DataBookFileName() const { return DataFile; }
  const std::string& GetLastStation() const { return LastStation; }
  const std::string& GetExtension() const { return Extension; }

 private:
  // One open data workbook and the items of its last header row.
  struct TDataBook {
    std::string FileName;
    std::unique_ptr<IWorkbook> Book;
    std::vector<std::string> LastHeader;
  };

  // Splits Value into HeaderItems and RowValues; `station` becomes the
  // station of the last entry.
  void ReadValueText(const std::string& Value, const std::string& Sensor, TimeValue T,
                     const std::string& TimeTag, std::string& station);
  // The open data workbook of time `T` and `Station`, opened when needed;
  // null when it cannot be opened.
  TDataBook* DataBookFor(TimeValue T, const std::string& Station, std::string& why);
  // Appends a header row when the items differ from the last one, then the
  // data row, and saves; on failure the workbook is as it was on disk.
  bool WriteRows(TDataBook& book, const std::string& Station, std::string& why);
  // Appends the fields of `QualityText` to the workbook named by `name`.
  bool WriteQualityRow(TDayFile& name, TimeValue T, const std::string& QualityText,
                       std::string& why);
  // Opens the workbook `name` (setup-style), or makes and saves a new one
  // when there is no such file. Null when that fails; a file that is not a
  // workbook is left as it is.
  std::unique_ptr<IWorkbook> OpenBook(const std::string& name, std::string& why);
  // Appends `rows` to `book` and saves it under `name`; on failure the
  // rows are dropped again.
  bool AppendAndSave(IWorkbook& book, const std::string& name,
                     const std::vector<std::vector<std::string>>& rows, std::string& why);
  // The texts of the reading-text walks: "Unable to decode ..." naming the
  // form ("wildcard realtime", "wildcard timetag") or the station.
  std::string UndecodedTimeText(TReadingForm Form, const std::string& Station,
                                const std::string& ReadingText) override;
  std::string FailedPairText(TReadingForm Form, const std::string& Station, const std::string& Part,
                             const std::string& Sensor) override;
  TEnv* Env() const { return Context().Env(); }

  TDayFile DataBookName;
  TDayFile GoesBookName;
  TDayFile RtuBookName;
  std::vector<TDataBook> DataBooks;  // most recently written first
  std::string DataFile;
  bool Connected = false;
  std::string LastStation;
  // The items and fields of the row being written; left set by a failed
  // store, for Disconnect to write.
  std::vector<std::string> HeaderItems;
  std::vector<std::string> RowValues;
  std::string Extension;
};

// Registers TExcelServer as the class of store type 5.
void RegisterExcelServer();

}  // namespace qv

#endif  // QV_STORAGE_FILES_EXCEL_SERVER_H_
