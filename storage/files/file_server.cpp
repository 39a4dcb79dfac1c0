/*
 * Keeps the data files named in the setup's aux list open and files readings into them through
 * Directory, a map ordered by CompareText with two kinds of entry: a file entry keyed by the full
 * file name that owns its TDataFile, and one entry per sensor name that names its file by
 * FileName. Connect rebuilds that map from AuxText1, and store, read and list calls resolve names
 * with FindEntry. Messages taken from data files gather in FileMessages until PostFileMessages
 * appends them to an operation's error text. Quality texts go to two day logs through
 * WriteQuality.
 */
#include "storage/files/file_server.h"

#include <exception>

#include "storage/files/file_name_parts.h"
#include "storage/message_text.h"
#include "storage/store_types.h"
#include "storage/time_tag.h"
#include "text/formatter.h"
#include "text/query_date.h"
#include "text/scanner.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {

namespace {

// Whether a name steps out of its folder ("..", "..\x", "a/../b").
bool HasParentStep(std::string_view name) {
  size_t start = 0;
  // Each pass tests the text up to the next separator; the last segment ends at size, which puts
  // start at size + 1 and stops the loop, so "a/../b" tests "a", then "..".
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    // Segments are trimmed first, so " .. " also counts as a parent step.
    if (TrimSpaces(name.substr(start, end - start)) == "..") return true;
    start = end + 1;
  }
  return false;
}

// `name` completed with `folder` and ".DAT". The extension is looked for in
// the file part only, so a folder with a dot in its name still gets it.
std::string CompletedName(const std::string& name, const std::string& folder) {
  std::string full = name;
  if (ExtensionAt(name) == std::string::npos) full += ".DAT";
  // The folder joins only a name without its own folder part, so "LOG\a" keeps its folder and only
  // gains ".DAT".
  return NameInFolder(full, folder);
}

}  // namespace

// Every Directory lookup, count and duplicate check follows CompareText rather than byte order.
bool TFileServer::TNameLess::operator()(const std::string& a, const std::string& b) const {
  return CompareText(a, b) < 0;
}

TFileServer::TFileServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
    : TGenServer(setup, std::move(context)) {
  const TStorageContext& c = Context();
  // The log names come from the context's picture and folder; the logs stay closed until
  // WriteQuality opens one for a reading's time.
  GoesQualityLogName = TDayFile(c.GoesQualityLog.Picture, c.GoesQualityLog.Folder, "");
  RtuQualityLogName = TDayFile(c.RtuQualityLog.Picture, c.RtuQualityLog.Folder, "");
  GoesQualityLog.UseEnv(c.Env());
  RtuQualityLog.UseEnv(c.Env());
}

TFileServer::~TFileServer() { Disconnect(); }

std::vector<TWrittenFiles> TFileServer::WrittenFiles() const {
  std::vector<TWrittenFiles> files;
  // Only the two quality logs are listed, with an empty default extension; the data files are not.
  AddQualityLogFiles(Context(), TWrittenFiles::TFormat::kTextLines, "", files);
  return files;
}

bool TFileServer::IsConnected() { return Connected; }

bool TFileServer::DataName(const std::string& FileName, std::string& Full) const {
  // Cleared first, so a refused name leaves Full empty.
  Full.clear();
  if (HasParentStep(FileName)) return false;
  Full = CompletedName(FileName, Context().DataFolder);
  return true;
}

void TFileServer::CollectMessages(TDataFile& file) {
  const std::string messages = file.TakeMessages();
  if (!messages.empty()) AddLine(FileMessages, messages);
}

void TFileServer::PostFileMessages(std::string& ErrorText) {
  if (FileMessages.empty()) return;
  AddLine(ErrorText, FileMessages);
  FileMessages.clear();
}

std::string TFileServer::TakeFileMessages() {
  std::string out;
  out.swap(FileMessages);
  return out;
}

// A sensor already registered for another file is skipped and reported;
// the file's other sensors are registered all the same.
bool TFileServer::AddFile(std::unique_ptr<TDataFile> file) {
  // The key may belong to a file or a sensor entry; either refuses the file before Open, and the
  // object is released when this call returns.
  if (Directory.count(file->FileName()) != 0) return false;
  const bool opened = file->Open();
  // Messages are gathered whether or not the open worked, so the reason for a refused file reaches
  // FileMessages.
  CollectMessages(*file);
  if (!opened) return false;
  const std::string full = file->FileName();
  for (const TDataSensor& sensor : file->Sensors()) {
    auto found = Directory.find(sensor.Name);
    if (found != Directory.end()) {
      AddLine(FileMessages,
              FormatText("Sensor \"%p\" of \"%p\" is already stored in \"%p\"; not registered",
                         sensor.Name, full, found->second.FileName));
      continue;
    }
    // Sensor entries store the file's full name, not a pointer; FindEntry goes through that name
    // to the owning file entry.
    TEntry entry;
    entry.Name = sensor.Name;
    entry.FileName = full;
    entry.SensorNumber = sensor.Number;
    entry.RightDigits = sensor.RightDigits;
    Directory.emplace(sensor.Name, std::move(entry));
  }
  // The file entry, keyed by the full name, holds the only pointer that owns the object.
  TEntry entry;
  entry.Name = full;
  entry.FileName = full;
  entry.DataFile = std::move(file);
  Directory.emplace(full, std::move(entry));
  return true;
}

TFileServer::TEntry* TFileServer::FindEntry(const std::string& Name, TDataFile*& File) {
  // File starts null, so an unknown name, or a sensor whose file entry is gone, leaves it null.
  File = nullptr;
  auto found = Directory.find(Name);
  if (found == Directory.end()) return nullptr;
  TEntry& entry = found->second;
  if (entry.DataFile != nullptr) {
    File = entry.DataFile.get();
  } else {
    // A sensor entry looks up its file entry by FileName; callers check both the returned entry
    // and File.
    auto holder = Directory.find(entry.FileName);
    if (holder != Directory.end()) File = holder->second.DataFile.get();
  }
  return &entry;
}

TDataFile* TFileServer::FindFile(const std::string& Name) {
  TDataFile* file = nullptr;
  FindEntry(Name, file);
  return file;
}

std::unique_ptr<TDataFile> TFileServer::Unregister(const std::string& FullName) {
  auto found = Directory.find(FullName);
  // Only a file entry can be unregistered; a sensor name or an unknown name returns null and
  // changes nothing.
  if (found == Directory.end() || found->second.DataFile == nullptr) return nullptr;
  const std::string full = found->second.FileName;
  // Ownership leaves the entry before the erase loop, which would otherwise destroy the file with
  // its entry.
  std::unique_ptr<TDataFile> file = std::move(found->second.DataFile);
  for (auto it = Directory.begin(); it != Directory.end();) {
    // Erase returns the next iterator, keeping the walk valid; the file entry and every sensor
    // entry that AddFile gave the same FileName go together.
    it = it->second.FileName == full ? Directory.erase(it) : std::next(it);
  }
  return file;
}

void TFileServer::OpenAuxFiles() {
  const std::string& list = Setup.AuxText1;
  // Starts true and drops on the first item that is not in the directory after AddFile.
  AllFilesOpen = true;
  int pos = 1;
  while (pos <= static_cast<int>(list.size())) {
    const int before = pos;
    std::string item;
    ScanAt(list, pos, "%P", item);
    item = std::string(TrimSpaces(item));
    // A scan that does not move pos would repeat forever, so it ends the walk.
    if (pos <= before) break;
    if (item.empty()) continue;  // "A,,B": B is still opened
    // Items are completed with Setup.FileStoreName as their folder, where DataName uses the
    // context's DataFolder.
    const std::string full = CompletedName(item, Setup.FileStoreName);
    AddFile(std::make_unique<TDataFile>(Context().Env(), full, item));
    // The directory is checked instead of AddFile's result, so an item already registered by an
    // earlier duplicate entry still counts as open.
    if (FindFile(full) == nullptr) AllFilesOpen = false;
  }
}

bool TFileServer::Connect(const std::string&, std::string& ErrorText) {
  // CopySelections runs before the try, so an exception from it is not turned into message 610.
  CopySelections();
  ErrorText.clear();
  try {
    // Disconnect empties the directory first; otherwise AddFile would refuse every listed file as
    // already registered.
    Disconnect();
    OpenAuxFiles();
    Connected = true;
    PostFileMessages(ErrorText);
    return true;
  } catch (...) {
    Connected = false;
    ErrorText = "Error 610: Unable to open all data files";
    return false;
  }
}

void TFileServer::AddAuxFile(const std::string& ShortName) {
  const std::string name(TrimSpaces(ShortName));
  std::string& list = Setup.AuxText1;
  int pos = 1;
  while (pos <= static_cast<int>(list.size())) {
    const int before = pos;
    std::string item;
    ScanAt(list, pos, "%P", item);
    // Compared before the progress test, so the last item is checked too.
    if (SameText(TrimSpaces(item), name)) return;
    if (pos <= before) break;
  }
  // An empty list takes the bare name; otherwise a comma goes before it.
  if (!list.empty()) list += ",";
  list += name;
}

int TFileServer::OpenDataFile(const std::string& FileName, const std::string& Header,
                              bool Initialize) {
  try {
    std::string full;
    if (!DataName(FileName, full)) return 2;
    // This check precedes construction, so with Initialize set Build never runs on a file that is
    // already registered.
    if (Directory.count(full) != 0) return 3;
    auto file = std::make_unique<TDataFile>(Context().Env(), full, FileName);
    // A failed Build leaves its messages in FileMessages and skips AddFile.
    if (Initialize && !file->Build(Header)) {
      CollectMessages(*file);
      return 2;
    }
    if (!AddFile(std::move(file))) return 2;
    // The list keeps the caller's name, not the completed one; AddAuxFile adds it only when
    // absent.
    AddAuxFile(FileName);
    return 1;
  } catch (...) {
    return 2;
  }
}

bool TFileServer::Disconnect() {
  bool ok = true;
  for (auto& [name, entry] : Directory) {
    // Every file is closed even after a failure; ok only records that one failed.
    if (entry.DataFile != nullptr && !entry.DataFile->Close()) ok = false;
  }
  // Clearing the map destroys the file objects and every sensor entry.
  Directory.clear();
  AllFilesOpen = false;
  GoesQualityLog.Close();
  RtuQualityLog.Close();
  return ok;
}

bool TFileServer::RemoveFile(const std::string& FileName, bool DeleteIt) {
  std::string full;
  if (!DataName(FileName, full)) return false;
  // DataName completes the name, so only a file entry under the full name matches; the object is
  // destroyed when this call returns.
  std::unique_ptr<TDataFile> file = Unregister(full);
  if (file == nullptr) return false;
  file->Close();
  if (DeleteIt) file->EraseFile();
  DeleteListItem(TrimSpaces(file->ShortName()), Setup.AuxText1);
  return true;
}

bool TFileServer::ObjectExists(const std::string& Name) { return Directory.count(Name) != 0; }

bool TFileServer::ReadDataValue(const std::string& Station, const std::string& Sensor,
                                const std::string&, const std::string& TimeTag, bool,
                                std::string& Value, std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  TDataFile* file = nullptr;
  const TEntry* entry = FindEntry(Station + "." + Sensor, file);
  if (entry == nullptr || file == nullptr) return false;
  TimeValue time = Context().Env()->Now();  // words count from now
  ScanText(TimeTag, "%Q", time);
  float value = MissingValue();
  if (!file->ReadValue(entry->Name, time, false, entry->SensorNumber, value, InfoText, ErrorText))
    return false;
  Value = FormatText("%1.*r", static_cast<int>(entry->RightDigits), static_cast<double>(value));
  return true;
}

bool TFileServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                 const std::string& DataType, const std::string& TimeTag,
                                 const std::string& Value, bool, std::string& InfoText,
                                 std::string& ErrorText) {
  // When GateReading returns an answer the reading is settled there and nothing is written; kRule
  // has it clear both texts.
  static constexpr TGateRule kRule{.Cleared = TTextsCleared::kBoth};
  std::string time_tag = TimeTag;
  if (const std::optional<bool> answer = GateReading(kRule, Station, Sensor, DataType, time_tag,
                                                     Value, false, InfoText, ErrorText)) {
    return *answer;
  }
  const std::string name = Station + "." + Sensor;
  TDataFile* file = nullptr;
  const TEntry* entry = FindEntry(name, file);
  if (entry == nullptr || file == nullptr) {
    ErrorText = "Error 621: No data file found to store " + name;
    // A file usually holds a subset of the sensors; only a file that did
    // not open makes this a fault that a reconnect may mend.
    if (entry == nullptr && AllFilesOpen) DeclineUnheldSensor();
    return false;
  }
  TimeValue time = Context().Env()->Now();  // words count from now
  ScanText(time_tag, "%Q", time);
  // A value that does not convert is stored as MissingValue.
  const float value = StrToSingleDef(Value, MissingValue());
  const bool ok =
      file->WriteValue(entry->Name, time, false, entry->SensorNumber, value, InfoText, ErrorText);
  // The file's messages join ErrorText of this very call rather than waiting for a later one.
  CollectMessages(*file);
  PostFileMessages(ErrorText);
  return ok;
}

bool TFileServer::StoreAlarmValue(const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, bool,
                                  std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// A quality log whose write failed is closed, so that the next write opens
// it afresh.
bool TFileServer::WriteQuality(TDayFile& name, TLogFile& log, TimeValue T,
                               const std::string& QualityText) {
  if (log.IsOpen()) {
    // Only a name with a date part rolls over to a new file; an undated log stays open across
    // periods.
    if (name.HasDatePart() && name.PeriodChanged(T)) {
      log.Close();
      log.Open(name.FileNameFor(T));
    }
  } else {
    log.Open(name.FileNameFor(T));
  }
  if (log.WriteLine(QualityText)) return true;
  log.Close();
  return false;
}

bool TFileServer::StoreGoesQuality(const std::string& Station, const std::string&,
                                   const std::string& TimeTag, const std::string& QualityText,
                                   std::string& InfoText, std::string& ErrorText) {
  // While paused the reading is taken as stored, no line is written and both texts are left as
  // passed.
  if (Paused) return true;
  TimeValue time = 0;
  // On failure ErrorText is filled and false returned; the reading text passed is the time tag and
  // quality text joined by a comma.
  if (!ReadingTimeOrRefuse(*Context().Env(), TimeTag, Station, TimeTag + "," + QualityText, time,
                           ErrorText))
    return false;
  const std::string time_tag = FormatText("%j", time);
  if (!WriteQuality(GoesQualityLogName, GoesQualityLog, time, QualityText)) {
    ErrorText = FormatText("Error 614: Unable to update quality data for \"%p\" at ", "");
    return false;
  }
  InfoText = FormatText("Updated Quality data: \"%p - %p\" at \"%p\"", "", Station, time_tag);
  return true;
}

bool TFileServer::StoreRtuQuality(const std::string& Station, const std::string&,
                                  const std::string& TimeTag, const std::string& QualityText,
                                  std::string& InfoText, std::string& ErrorText) {
  if (Paused) return true;
  TimeValue time = 0;
  if (!ReadingTimeOrRefuse(*Context().Env(), TimeTag, Station, TimeTag + "," + QualityText, time,
                           ErrorText))
    return false;
  const std::string time_tag = FormatText("%j", time);
  if (!WriteQuality(RtuQualityLogName, RtuQualityLog, time, QualityText)) {
    ErrorText =
        FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"", Station, time_tag);
    return false;
  }
  InfoText = FormatText("Logged RTU Quality data: \"%p\" at \"%p\"", Station, time_tag);
  return true;
}

bool TFileServer::UpdateLastUpdate(const std::string&, TimeValue, std::string& InfoText,
                                   std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TFileServer::UpdateLastPoll(const std::string&, TimeValue, std::string& InfoText,
                                 std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TFileServer::GetStationList(bool, TStringList& List, std::string&) {
  List.clear();
  for (const auto& [name, entry] : Directory) {
    if (entry.DataFile == nullptr) continue;
    const std::string& station = entry.DataFile->StationName();
    bool listed = false;
    // A linear scan with exact comparison keeps each station once, in directory order of its first
    // file.
    for (const std::string& item : List) listed = listed || item == station;
    if (!listed) List.push_back(station);
  }
  return true;
}

bool TFileServer::GetSensorList(const std::string& Station, bool, TStringList& List, std::string&) {
  std::string full;
  // Station is treated as a data file name and completed like any other; a ".." step gives no
  // file.
  TDataFile* file = DataName(Station, full) ? FindFile(full) : nullptr;
  if (file == nullptr) return false;
  List.clear();
  for (const TDataSensor& sensor : file->Sensors()) List.push_back(sensor.Name);
  return true;
}

TimeValue TFileServer::DateOf(const std::string& DateExpression) const {
  // An empty expression gives time 0; otherwise it is read relative to now.
  return DateExpression.empty() ? 0 : QueryDate(DateExpression, Context().Env()->Now());
}

bool TFileServer::TruncateDataFile(const std::string& FileName, const std::string& DateExpression) {
  std::string full;
  TDataFile* file = DataName(FileName, full) ? FindFile(full) : nullptr;
  if (file == nullptr) return false;
  // The file's messages stay in FileMessages here, for TakeFileMessages or the next call that
  // posts them.
  const bool ok = file->Archive(DateOf(DateExpression));
  CollectMessages(*file);
  return ok;
}

bool TFileServer::SetDataFileStart(const std::string& FileName, const std::string& DateExpression) {
  std::string full;
  TDataFile* file = DataName(FileName, full) ? FindFile(full) : nullptr;
  if (file == nullptr) return false;
  const bool ok = file->SetStart(DateOf(DateExpression));
  CollectMessages(*file);
  return ok;
}

void TFileServer::GetSensorListText(const std::string& Station, TStringList& List,
                                    std::string& Text) {
  List.clear();
  Text.clear();
  std::string full;
  TDataFile* file = DataName(Station, full) ? FindFile(full) : nullptr;
  if (file == nullptr) return;
  for (const TDataSensor& sensor : file->Sensors()) {
    List.push_back(FormatText("%P%W", sensor.Name, sensor.RightDigits));
    AppendFormat(Text, "%P%W", sensor.Name, sensor.RightDigits);
  }
}

void TFileServer::GetDataTableName(const std::string& Station, const std::string& Sensor, bool,
                                   std::string& TableName) {
  TableName.clear();
  TDataFile* file = nullptr;
  if (FindEntry(Station + "." + Sensor, file) != nullptr && file != nullptr)
    TableName = file->ShortName();
}

bool TFileServer::StoreItem(const std::string& Item, TimeValue T, const std::string& Value,
                            std::string& InfoText, std::string& ErrorText) {
  TDataFile* file = nullptr;
  const TEntry* entry = FindEntry(Item, file);
  // No error text is set for an unknown item; callers add their own message.
  if (entry == nullptr || file == nullptr) return false;
  const float value = StrToSingleDef(Value, MissingValue());
  const bool ok =
      file->WriteValue(file->FileName(), T, false, entry->SensorNumber, value, InfoText, ErrorText);
  CollectMessages(*file);
  // Messages are collected but not posted; the callers post them after their own texts.
  return ok;
}

bool TFileServer::StoreItemValue(const std::string& Item, const std::string&,
                                 const std::string& Value, bool, std::string& InfoText,
                                 std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  TDataFile* file = nullptr;
  // The lookup is repeated here only to word the missing-file error; StoreItem itself would just
  // return false.
  if (FindEntry(Item, file) == nullptr || file == nullptr) {
    AddLine(ErrorText,
            FormatText("No data file to store realtime data from station %p for data \"%p\"", Item,
                       Value));
    return false;
  }
  const bool ok = StoreItem(Item, Context().Env()->Now(), Value, InfoText, ErrorText);
  PostFileMessages(ErrorText);
  return ok;
}

bool TFileServer::StoreReadingPairs(const std::string& Station, const std::string& ReadingText,
                                    bool Wildcard, bool Realtime, std::string& InfoText,
                                    std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  const char* kind = Realtime ? "wildcard realtime" : "wildcard timetag";
  int pos = 1;
  TimeValue time = 0;
  // The text opens with one time, read by "%J", that applies to every pair after it; pos then
  // points past it.
  if (!ScanAt(ReadingText, pos, "%J", time)) {
    ErrorText = Wildcard
                    ? FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"",
                                 kind, ReadingText)
                    : FormatText(
                          "No data file to store timetag data from station %p for data "
                          "\"%p\"",
                          Station, ReadingText);
    return false;
  }
  bool result = false;
  std::string infos;
  std::string errors;
  while (pos <= static_cast<int>(ReadingText.size())) {
    const int before = pos;
    std::string sensor;
    std::string value;
    // Each pass reads one sensor and one value; a pass that does not advance pos ends the loop.
    ScanAt(ReadingText, pos, "%P%P", sensor, value);
    if (pos <= before) break;
    // Wildcard names are whole items; other names gain the station prefix.
    const std::string item = Wildcard ? sensor : Station + "." + sensor;
    std::string info;
    std::string error;
    if (StoreItem(item, time, value, info, error)) {
      AddLine(infos, info);
      result = true;
    } else {
      // The result follows the last pair: ok then fail gives false, while fail then ok gives true.
      result = false;
      AddLine(error, Wildcard ? FormatText("Error 612: Unable to decode %p data \"%p\"", kind, item)
                              : FormatText("No data file to store timetag data from station %p "
                                           "for data \"%p\"",
                                           Station, sensor));
      AddLine(errors, error);
    }
  }
  // Both texts are replaced by the collected lines, then file messages are appended to errors.
  InfoText = infos;
  ErrorText = errors;
  PostFileMessages(ErrorText);
  return result;
}

bool TFileServer::StoreItemValueAt(const std::string& Station, const std::string&,
                                   const std::string& ReadingText, bool, std::string& InfoText,
                                   std::string& ErrorText) {
  return StoreReadingPairs(Station, ReadingText, false, false, InfoText, ErrorText);
}

bool TFileServer::StoreWildcardValue(const std::string& Station, const std::string&,
                                     const std::string& ReadingText, bool Realtime, bool,
                                     std::string& InfoText, std::string& ErrorText) {
  return StoreReadingPairs(Station, ReadingText, true, Realtime, InfoText, ErrorText);
}

bool TFileServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  // KeepDays below 1 switches purging off: true with both texts cleared.
  if (Setup.KeepDays < 1) return true;
  try {
    const int today = Context().Env()->Now() / kSecondsPerDay;
    // With now in day 20000 and KeepDays 7, first_kept is 19993; a file starting on day 19990 is
    // archived up to the start of day 19993.
    const int first_kept = today - Setup.KeepDays;
    for (auto& [name, entry] : Directory) {
      if (entry.DataFile == nullptr) continue;
      TDataFile& file = *entry.DataFile;
      // A closed file is reopened for the check; one that will not open is skipped with its
      // messages kept.
      if (!file.IsOpen() && !file.Open()) {
        CollectMessages(file);
        continue;
      }
      if (file.StartDay() >= first_kept) continue;
      if (file.Archive(static_cast<TimeValue>(first_kept) * 86400)) {
        AddLine(InfoText, FormatText("Archived data file - \"%p\"", file.FileName()));
      } else {
        // A failed archive adds a line but the result stays true; only an exception makes it
        // false.
        AddLine(ErrorText, "Error 617: Unable to archive/split data files");
      }
      CollectMessages(file);
    }
    PostFileMessages(ErrorText);
    return true;
  } catch (...) {
    AddLine(ErrorText, "Error 617: Unable to archive/split data files");
    return false;
  }
}

void RegisterFileServer() { RegisterStoreClassOf<TFileServer>(kStoreVardex); }

}  // namespace qv
