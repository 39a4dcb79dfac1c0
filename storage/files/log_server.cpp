#include "storage/files/log_server.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "storage/files/dated_file_names.h"
#include "storage/files/station_file_name.h"
#include "storage/message_text.h"
#include "storage/time_tag.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the folder part of `name`, its last separator included.
size_t FolderLength(const std::string& name) {
  for (size_t at = name.size(); at > 0; --at) {
    if (IsFolderSeparator(name[at - 1])) return at;
  }
  return 0;
}

// The extension of a picture, with its ".": from the last "." of the file part.
std::string ExtensionOf(const std::string& picture) {
  const size_t folder = FolderLength(picture);
  const size_t dot = picture.rfind('.');
  if (dot == std::string::npos || dot < folder) return "";
  return picture.substr(dot);
}

}  // namespace

TLOGServer::TLOGServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
    : TGenServer(setup, std::move(context)) {}

TLOGServer::~TLOGServer() { CloseAll(); }

bool TLOGServer::IsConnected() { return Connected; }

// Quality logs still open from an earlier connection are closed here too, so
// that no file handle outlives the names it was opened under.
void TLOGServer::Prepare() {
  CloseAll();
  DataLogFile.clear();  // the name of the new DataLogName is worked out afresh
  TFileEnv* files = Context().FileEnv();
  DataLogs.UseFileEnv(files);
  GoesQualityLog.UseFileEnv(files);
  RtuQualityLog.UseFileEnv(files);
  Extension = ExtensionOf(Setup.FileNamePicture);
  DataLogName = TDayFile(Setup.FileNamePicture, Setup.LogFolder, Extension);
  const TStorageContext& context = Context();
  GoesQualityLogName =
      TDayFile(context.GoesQualityLog.Picture, context.GoesQualityLog.Folder, Extension);
  RtuQualityLogName =
      TDayFile(context.RtuQualityLog.Picture, context.RtuQualityLog.Folder, Extension);
}

bool TLOGServer::Connect(const std::string&, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Connected = true;
  return true;
}

int TLOGServer::OpenDataFile(const std::string&, const std::string&, bool) { return 1; }

bool TLOGServer::Disconnect() { return DataLogs.CloseAll(); }

bool TLOGServer::RemoveFile(const std::string& FileName, bool) {
  const std::string name = CompletedName(FileName);
  if (!ObjectExists(name) || !Disconnect()) return false;
  std::error_code error;
  return std::filesystem::remove(NativePath(name), error);
}

bool TLOGServer::ObjectExists(const std::string& Name) {
  std::error_code error;
  return std::filesystem::exists(NativePath(CompletedName(Name)), error);
}

bool TLOGServer::ReadDataValue(const std::string&, const std::string&, const std::string&,
                               const std::string&, bool, std::string&, std::string& InfoText,
                               std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TLOGServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool, std::string& InfoText,
                                std::string& ErrorText) {
  std::string time_tag = TimeTag;
  if (Paused) return true;
  if (!ShouldStore(DataType, Station, Sensor, time_tag)) {
    if (!SetupUndecided()) return true;
    if (!WritesUndecided) {
      ErrorText = SetupUndecidedText(Station, Sensor, TimeTag);
      return false;
    }
  }
  TimeValue time = 0;
  if (time_tag.empty()) {
    time = CurrentTimeValue();
  } else if (!ReadTimeTag(time_tag, time) && !ScanText(time_tag, "%J", time)) {
    // Not a time, or one past the largest time value: written under any
    // time the line would be misfiled, so it is refused with its text.
    ErrorText = FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"",
                           Station, FormatText("%p,%p.%p,%p", TimeTag, Station, Sensor, Value));
    return false;
  }
  if (!WriteDataLine(time, time_tag, Station, Sensor, Value)) {
    ErrorText = FormatText("Error 624: Unable to write to Log file - \"%p\" data for: \"%p\"",
                           DataLogFile, LastLine);
    Disconnect();
    return false;
  }
  // "Logged data values for: "%p" for %p", joined directly: this runs for
  // every stored line.
  InfoText.assign("Logged data values for: \"").append(Station).append("\" for ").append(time_tag);
  return true;
}

// Each station has its own file under FileNameMode 1 to 3; the files of the
// old period are all closed when the period changes. The name is worked out
// again only when the period or (under those modes) the station changes:
// this runs for every line.
bool TLOGServer::WriteDataLine(TimeValue T, const std::string& TimeTag, const std::string& Station,
                               const std::string& Sensor, const std::string& Value) {
  const bool new_period = DataLogName.HasDatePart() && DataLogName.PeriodChanged(T);
  if (new_period) Disconnect();
  const bool station_named = Setup.FileNameMode >= 1 && Setup.FileNameMode <= 3;
  if (new_period || DataLogFile.empty() || (station_named && Station != DataLogStation)) {
    DataLogFile = StationFileName(DataLogName.FileNameFor(T), Station, Setup.FileNameMode,
                                  TStationNameStyle::kBlank);
    DataLogStation = Station;
  }
  // The line of "%j%P.%p%P" (time, station, sensor, value).
  LastLine.clear();
  AppendTimeText(LastLine, T, TimeTag);
  LastLine.append(",").append(Station).append(".");
  LastLine.append(Sensor).append(",").append(Value);
  return DataLogs.WriteLine(DataLogFile, LastLine);
}

bool TLOGServer::StoreGoesQuality(const std::string& Station, const std::string&,
                                  const std::string& TimeTag, const std::string& QualityText,
                                  std::string& InfoText, std::string& ErrorText) {
  if (Paused) return true;
  TimeValue time = 0;
  ScanText(TimeTag, "%j", time);
  const std::string time_tag = FormatText("%j", time);
  if (!WriteQualityLine(GoesQualityLogName, GoesQualityLog, time, QualityText)) {
    ErrorText =
        FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"", Station, time_tag);
    return false;
  }
  // The first placeholder names a GOES address that a log store never has.
  InfoText = FormatText("Logged Quality data: \"%p - %p\" at \"%p\"", "", Station, time_tag);
  return true;
}

bool TLOGServer::StoreRtuQuality(const std::string& Station, const std::string&,
                                 const std::string& TimeTag, const std::string& QualityText,
                                 std::string& InfoText, std::string& ErrorText) {
  if (Paused) return true;
  TimeValue time = 0;
  ScanText(TimeTag, "%j", time);
  if (!WriteQualityLine(RtuQualityLogName, RtuQualityLog, time, QualityText)) {
    ErrorText =
        FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"", Station, TimeTag);
    return false;
  }
  InfoText = FormatText("Logged RTU Quality data: \"%p\" at \"%p\"", Station, TimeTag);
  return true;
}

// A quality log whose write failed is closed, so that the next write opens
// it afresh instead of failing on the same handle until the period changes.
bool TLOGServer::WriteQualityLine(TDayFile& name, TLogFile& log, TimeValue T,
                                  const std::string& QualityText) {
  if (log.IsOpen()) {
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

std::string TLOGServer::CompletedName(const std::string& Name) const {
  std::string name = Name;
  if (FolderLength(name) == 0) AddDefaultPath(name, Setup.LogFolder);
  return name;
}

bool TLOGServer::UpdateLastUpdate(const std::string&, TimeValue, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TLOGServer::UpdateLastPoll(const std::string&, TimeValue, std::string&, std::string&) {
  return true;
}

bool TLOGServer::GetStationList(bool, TStringList& List, std::string&) {
  List.clear();
  return true;
}

bool TLOGServer::GetSensorList(const std::string&, bool, TStringList& List, std::string&) {
  List.clear();
  return true;
}

bool TLOGServer::ReadFileData(const std::string&, const std::string&, TTransferRequest&,
                              std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TLOGServer::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                               std::string&, std::string&) {
  return true;
}

bool TLOGServer::TruncateDataFile(const std::string&, const std::string&) { return true; }
bool TLOGServer::SetDataFileStart(const std::string&, const std::string&) { return true; }
bool TLOGServer::RecreateDataFile(const std::string&, const std::string&) { return true; }

void TLOGServer::GetSensorListText(const std::string&, TStringList&, std::string& Text) {
  Text.clear();
}

bool TLOGServer::GetStationSummary(const std::string&, bool, std::string& Line) {
  Line.clear();
  return true;
}

void TLOGServer::GetDataTableName(const std::string&, const std::string&, bool,
                                  std::string& TableName) {
  TableName.clear();
}

bool TLOGServer::StoreItemValue(const std::string& Item, const std::string& DataType,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  return StoreItemReading(Item, DataType, Value, IsText, InfoText, ErrorText);
}

bool TLOGServer::StoreItemValueAt(const std::string& Station, const std::string& DataType,
                                  const std::string& ReadingText, bool IsText,
                                  std::string& InfoText, std::string& ErrorText) {
  return StoreReadingAt(Station, DataType, ReadingText, IsText, InfoText, ErrorText);
}

bool TLOGServer::StoreWildcardValue(const std::string& Station, const std::string& DataType,
                                    const std::string& ReadingText, bool, bool IsText,
                                    std::string& InfoText, std::string& ErrorText) {
  return StoreWildcardReading(Station, DataType, ReadingText, IsText, InfoText, ErrorText);
}

// Only the option's own data logs are candidates: names of the picture
// (with a station where FileNameMode puts one) whose date, read where the
// picture puts it, is too old. Quality logs and foreign files in the same
// folder never match.
bool TLOGServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  if (Setup.KeepDays < 1) return true;
  try {
    const std::vector<TDatedFile> expired =
        ExpiredDatedFiles(Setup.FileNamePicture, Setup.LogFolder, Extension, Setup.FileNameMode,
                          TStationNameStyle::kBlank, Setup.KeepDays, CurrentDayNumber());
    for (const TDatedFile& file : expired) {
      if (RemoveFile(file.Name, true)) {
        AddLine(InfoText, FormatText("Deleted Log file - \"%p\"", file.Name));
      } else {
        AddLine(ErrorText, FormatText("Error 623: Unable to delete Log file - \"%p\"", file.Name));
      }
    }
    return true;
  } catch (...) {
    AddLine(ErrorText, "Unable to delete Log files");
    return false;
  }
}

void TLOGServer::CloseAll() {
  DataLogs.CloseAll();
  GoesQualityLog.Close();
  RtuQualityLog.Close();
}

}  // namespace qv
