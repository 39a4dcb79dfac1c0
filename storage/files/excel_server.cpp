/*
 * Writes data values and quality texts into dated spreadsheet workbooks. A data value passes the
 * reading gate, has its time tag turned into a time, picks its workbook through DataBookFor and is
 * split by ReadValueText into HeaderItems and RowValues; WriteRows then adds a header when needed
 * and AppendAndSave saves. DataBooks holds the open data workbooks, most recently written first,
 * and HeaderItems/RowValues are shared by StoreDataValue, WriteRows and Disconnect. Quality texts
 * open, write and drop their workbook in one call. Prepare must run before any store, since it
 * builds the three dated names.
 */
#include "storage/files/excel_server.h"

#include <algorithm>
#include <exception>

#include "storage/files/dated_file_names.h"
#include "storage/files/dated_file_purge.h"
#include "storage/files/file_name_parts.h"
#include "storage/files/station_file_name.h"
#include "storage/message_text.h"
#include "storage/store_types.h"
#include "storage/time_tag.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// The fields of a comma list, each read with "%P".
std::vector<std::string> ListFields(const std::string& text) {
  // Positions are 1-based as ScanAt uses them; the loop stops when a scan no longer moves the
  // position, so a field the scanner cannot read ends the list instead of looping.
  std::vector<std::string> fields;
  const int end = static_cast<int>(text.size());
  int position = 1;
  while (position <= end) {
    const int start = position;
    std::string field;
    ScanAt(text, position, "%P", field);
    if (position <= start) break;
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string JoinItems(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text.append(text.empty() ? "" : ",").append(item);
  return text;
}

}  // namespace

TExcelServer::TExcelServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
    : TReadingTextStore(setup, std::move(context)) {}

bool TExcelServer::IsConnected() { return Connected; }

void TExcelServer::SetFileExtension(const std::string& Ext) { Extension = Ext; }

// All three names take the data picture's extension as their default; clearing DataBooks drops
// every open data workbook.
void TExcelServer::Prepare() {
  DataBooks.clear();
  Extension = PictureExtension(Setup.FileNamePicture);
  DataBookName = TDayFile(Setup.FileNamePicture, Setup.LogFolder, Extension);
  const TStorageContext& context = Context();
  GoesBookName = TDayFile(context.GoesQualityLog.Picture, context.GoesQualityLog.Folder, Extension);
  RtuBookName = TDayFile(context.RtuQualityLog.Picture, context.RtuQualityLog.Folder, Extension);
}

// The application name is not used and the connection never fails.
bool TExcelServer::Connect(const std::string&, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Connected = true;
  return true;
}

std::vector<TWrittenFiles> TExcelServer::WrittenFiles() const {
  return DataAndQualityFiles(Setup, Context(), TWrittenFiles::TFormat::kWorkbook);
}

// Rows left by a failed store go to the workbook they were meant for, the
// one written last, before it is closed.
bool TExcelServer::Disconnect() {
  bool saved = true;
  // Only when the most recent workbook is still the one the failed store aimed at; otherwise the
  // leftover rows are dropped.
  if (!RowValues.empty() && !DataBooks.empty() && DataBooks.front().FileName == DataFile) {
    std::string why;
    saved = WriteRows(DataBooks.front(), LastStation, why);
  }
  HeaderItems.clear();
  RowValues.clear();
  DataBooks.clear();
  return saved;
}

bool TExcelServer::RemoveFile(const std::string& FileName, bool) {
  const std::string name = NameInFolder(FileName, Setup.LogFolder);
  // Disconnect runs first so no open data workbook is kept for the file; when it cannot save
  // leftover rows nothing is deleted.
  if (!ObjectExists(name) || !Disconnect()) return false;
  return Env()->Remove(NativePath(name));
}

bool TExcelServer::ObjectExists(const std::string& Name) {
  return Env()->Exists(NativePath(NameInFolder(Name, Setup.LogFolder)));
}

bool TExcelServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                  const std::string& DataType, const std::string& TimeTag,
                                  const std::string& Value, bool, std::string& InfoText,
                                  std::string& ErrorText) {
  std::string time_tag = TimeTag;
  // A set answer (paused or filtered out) ends the store with that result.
  if (const std::optional<bool> answer = GateReading(TGateRule{}, Station, Sensor, DataType,
                                                     time_tag, Value, false, InfoText, ErrorText)) {
    return *answer;
  }
  TimeValue time = 0;
  if (!ReadingTimeOrRefuse(*Context().Env(), time_tag, Station,
                           FormatText("%p,%p.%p,%p", TimeTag, Station, Sensor, Value), time,
                           ErrorText))
    return false;
  std::string why;
  // DataBookFor runs before ReadValueText: a period change calls Disconnect, which clears
  // HeaderItems and RowValues, so the new row must be split afterwards.
  TDataBook* book = DataBookFor(time, Station, why);
  std::string station = Station;
  ReadValueText(Value, Sensor, time, time_tag, station);
  if (book == nullptr || !WriteRows(*book, station, why)) {
    // The text is built before Disconnect, which clears HeaderItems.
    ErrorText = FormatText("Unable to write to Excel File: \"%p\" data for: %p", DataFile,
                           JoinItems(HeaderItems));
    Disconnect();
    return false;
  }
  // Cleared after a success so a later Disconnect has no leftover rows to write again.
  HeaderItems.clear();
  RowValues.clear();
  InfoText = FormatText("Logged data values for: \"%p\" for %p", station, time_tag);
  return true;
}

// A value text is a time followed by "station.sensor,value" entries; any
// other value is a plain value of `Sensor`, written as if it were the value
// text "time,station.sensor,value".
void TExcelServer::ReadValueText(const std::string& Value, const std::string& Sensor, TimeValue T,
                                 const std::string& TimeTag, std::string& station) {
  HeaderItems.clear();
  RowValues.clear();
  const int end = static_cast<int>(Value.size());
  int position = 1;
  TimeValue time = 0;
  // A value that is no time, or that holds nothing after its time, is a plain value of `Sensor`,
  // with T's text as its time cell.
  if (!ScanAt(Value, position, "%J", time) || position > end) {
    std::string time_text;
    AppendTimeText(time_text, T, TimeTag);
    HeaderItems.push_back(station + "." + Sensor);
    RowValues = {time_text, Value};
    return;
  }
  position = 1;
  std::string first;
  // The first field, the time as written, becomes the first cell. For a time followed by
  // ",A.x,1,B.y,2" the headers are A.x and B.y, the cells the time text, 1 and 2, and `station`
  // ends as B.
  ScanAt(Value, position, "%P", first);
  RowValues.push_back(first);
  while (position <= end) {
    const int start = position;
    std::string part, sensor, value;
    ScanAt(Value, position, "%s.%P%P", part, sensor, value);
    // A scan that does not advance ends the entries, so a malformed tail is not read forever.
    if (position <= start) break;
    station = part;
    HeaderItems.push_back(part + "." + sensor);
    RowValues.push_back(value);
  }
}

// Each station has its own workbook under FileNameMode 1 to 3, so the name
// is worked out for every value; all are closed when the period changes.
TExcelServer::TDataBook* TExcelServer::DataBookFor(TimeValue T, const std::string& Station,
                                                   std::string& why) {
  // PeriodChanged is asked only for dated names; a change closes every data workbook, since their
  // names belong to the old period.
  if (DataBookName.HasDatePart() && DataBookName.PeriodChanged(T)) Disconnect();
  DataFile = StationFileName(DataBookName.FileNameFor(T), Station, Setup.FileNameMode,
                             TStationNameStyle::kBlank);
  auto open = std::find_if(DataBooks.begin(), DataBooks.end(),
                           [&](const TDataBook& book) { return book.FileName == DataFile; });
  if (open != DataBooks.end()) {
    // Rotating moves the found workbook to the front and keeps the order of the others, so the
    // back is always the one written least recently.
    std::rotate(DataBooks.begin(), open, open + 1);
    return &DataBooks.front();
  }
  std::unique_ptr<IWorkbook> book = OpenBook(DataFile, why);
  if (!book) return nullptr;
  // The least recently written workbook is evicted to keep at most kMaxOpenDataBooks open.
  if (DataBooks.size() >= kMaxOpenDataBooks) DataBooks.pop_back();
  DataBooks.insert(DataBooks.begin(), TDataBook{DataFile, std::move(book), {}});
  // The pointer stays valid only until DataBooks changes again.
  return &DataBooks.front();
}

bool TExcelServer::WriteRows(TDataBook& book, const std::string& Station, std::string& why) {
  // A freshly opened workbook has an empty LastHeader, so its first row is a header unless
  // HeaderItems is empty too.
  const bool header = book.LastHeader != HeaderItems;
  std::vector<std::vector<std::string>> rows;
  if (header) {
    rows.push_back({"DATE_TIME"});
    rows.back().insert(rows.back().end(), HeaderItems.begin(), HeaderItems.end());
  }
  rows.push_back(RowValues);
  if (!AppendAndSave(*book.Book, book.FileName, rows, why)) return false;
  // LastHeader and LastStation change only after a successful save, so after a failure the next
  // write repeats the header.
  if (header) {
    book.LastHeader = HeaderItems;
    LastStation = Station;
  }
  return true;
}

bool TExcelServer::AppendAndSave(IWorkbook& book, const std::string& name,
                                 const std::vector<std::vector<std::string>>& rows,
                                 std::string& why) {
  bool ok = true;
  // Stops at the first row that fails to append.
  for (size_t i = 0; ok && i < rows.size(); ++i) ok = book.AppendRow(0, rows[i], why);
  if (ok) ok = book.Save(Env(), NativePath(name), why);
  if (!ok) {
    std::string ignored;
    // Revert's own error text is dropped so `why` keeps the first failure.
    book.Revert(ignored);
  }
  return ok;
}

std::unique_ptr<IWorkbook> TExcelServer::OpenBook(const std::string& name, std::string& why) {
  IWorkbookProvider* provider = Context().Services.Workbooks;
  if (provider == nullptr) {
    why = "no workbook layer installed";
    return nullptr;
  }
  const std::string path = NativePath(name);
  // A missing folder is created before the workbook is opened or made.
  const size_t folder = FolderLength(path);
  if (folder > 0 && !Env()->Exists(path.substr(0, folder)) &&
      !Env()->CreateFolders(path.substr(0, folder))) {
    why = "cannot create the folder of " + path;
    return nullptr;
  }
  if (Env()->Exists(path)) return provider->Open(Env(), path, why);
  std::unique_ptr<IWorkbook> book = provider->Create();
  // A new workbook is saved at once, so the file exists on disk even before its first row.
  if (!book || !book->Save(Env(), path, why)) return nullptr;
  return book;
}

bool TExcelServer::StoreAlarmValue(const std::string&, const std::string&, const std::string&,
                                   const std::string&, const std::string&, bool,
                                   std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TExcelServer::StoreGoesQuality(const std::string& Station, const std::string&,
                                    const std::string& TimeTag, const std::string& QualityText,
                                    std::string& InfoText, std::string& ErrorText) {
  // While paused the text is dropped and the call reports success.
  if (Paused) return true;
  TimeValue time = 0;
  if (!ReadingTimeOrRefuse(*Context().Env(), TimeTag, Station, TimeTag + "," + QualityText, time,
                           ErrorText))
    return false;
  std::string why;
  if (!WriteQualityRow(GoesBookName, time, QualityText, why)) {
    // The first placeholder names a GOES address that this store never has.
    ErrorText = "Unable to insert Quality data for  at " + TimeTag;
    return false;
  }
  InfoText = FormatText("Inserted Quality data: \"%p - %p\" at %p", "", Station, TimeTag);
  return true;
}

bool TExcelServer::StoreRtuQuality(const std::string& Station, const std::string&,
                                   const std::string& TimeTag, const std::string& QualityText,
                                   std::string& InfoText, std::string& ErrorText) {
  if (Paused) return true;
  TimeValue time = 0;
  if (!ReadingTimeOrRefuse(*Context().Env(), TimeTag, Station, TimeTag + "," + QualityText, time,
                           ErrorText))
    return false;
  std::string why;
  if (!WriteQualityRow(RtuBookName, time, QualityText, why)) {
    ErrorText = "Unable to insert Quality data for " + Station + " at " + TimeTag;
    return false;
  }
  InfoText = FormatText("Logged RTU Quality data: \"%p\" at \"%p\"", Station, TimeTag);
  return true;
}

// The workbook lives only for this one text: it is closed on return.
bool TExcelServer::WriteQualityRow(TDayFile& name, TimeValue T, const std::string& QualityText,
                                   std::string& why) {
  // FileNameFor moves this quality name to T's period when it differs.
  const std::string file = name.FileNameFor(T);
  std::unique_ptr<IWorkbook> book = OpenBook(file, why);
  // The quality text's comma fields become the cells of one row.
  return book && AppendAndSave(*book, file, {ListFields(QualityText)}, why);
}

bool TExcelServer::UpdateLastUpdate(const std::string&, TimeValue, std::string& InfoText,
                                    std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TExcelServer::StoreItemValue(const std::string& Item, const std::string& DataType,
                                  const std::string& Value, bool IsText, std::string& InfoText,
                                  std::string& ErrorText) {
  const bool stored =
      TReadingTextStore::StoreItemValue(Item, DataType, Value, IsText, InfoText, ErrorText);
  if (!stored) ErrorText += FormatText("Unable to decode realtime data \"%p\"", Item);
  return stored;
}

namespace {

const char* FormLabel(bool realtime) { return realtime ? "wildcard realtime" : "wildcard timetag"; }

}  // namespace

std::string TExcelServer::UndecodedTimeText(TReadingForm Form, const std::string& Station,
                                            const std::string& ReadingText) {
  // The pairs form names the station; both wildcard forms name the form instead.
  if (Form == TReadingForm::kPairs) {
    return FormatText("Unable to decode timetag data from station %p for data \"%p\"", Station,
                      ReadingText);
  }
  return FormatText("Unable to decode %p data for data \"%p\"",
                    FormLabel(Form == TReadingForm::kWildcardRealtime), ReadingText);
}

std::string TExcelServer::FailedPairText(TReadingForm Form, const std::string& Station,
                                         const std::string& Part, const std::string& Sensor) {
  if (Form == TReadingForm::kPairs) {
    return FormatText("Unable to decode timetag data \"%p.%p\"", Station, Sensor);
  }
  return FormatText("Unable to decode %p data for \"%p.%p\"",
                    FormLabel(Form == TReadingForm::kWildcardRealtime), Part, Sensor);
}

bool TExcelServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  // The texts for one file deleted, one file that could not be deleted, and the whole purge
  // failing.
  static constexpr TPurgeTexts kTexts{"Deleted Excel file - \"%p\"",
                                      "Unable to delete Excel file - \"%p\"",
                                      "Unable to delete Excel files"};
  // Uses the same blank station style as DataBookFor, so the names it matches are the names this
  // store writes.
  return PurgeDatedFiles(*this, *Context().Env(), Extension, TStationNameStyle::kBlank, kTexts,
                         InfoText, ErrorText);
}

// Binds TExcelServer to kStoreExcel for the store registry.
void RegisterExcelServer() { RegisterStoreClassOf<TExcelServer>(kStoreExcel); }

}  // namespace qv
