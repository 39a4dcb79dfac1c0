#include "storage/files/log_server.h"

#include <exception>
#include <vector>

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

TLOGServer::TLOGServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
    : TReadingTextStore(setup, std::move(context)) {}

TLOGServer::~TLOGServer() { CloseAll(); }

bool TLOGServer::IsConnected() { return Connected; }

// Quality logs still open from an earlier connection are closed here too, so
// that no file handle outlives the names it was opened under.
void TLOGServer::Prepare() {
  CloseAll();
  DataLogFile.clear();  // the name of the new DataLogName is worked out afresh
  TEnv* files = Context().Env();
  DataLogs.UseEnv(files);
  GoesQualityLog.UseEnv(files);
  RtuQualityLog.UseEnv(files);
  Extension = PictureExtension(Setup.FileNamePicture);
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

std::vector<TWrittenFiles> TLOGServer::WrittenFiles() const {
  return DataAndQualityFiles(Setup, Context(), TWrittenFiles::TFormat::kTextLines);
}

bool TLOGServer::Disconnect() { return DataLogs.CloseAll(); }

bool TLOGServer::RemoveFile(const std::string& FileName, bool) {
  const std::string name = NameInFolder(FileName, Setup.LogFolder);
  if (!ObjectExists(name) || !Disconnect()) return false;
  return Context().Env()->Remove(NativePath(name));
}

bool TLOGServer::ObjectExists(const std::string& Name) {
  return Context().Env()->Exists(NativePath(NameInFolder(Name, Setup.LogFolder)));
}

bool TLOGServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool, std::string& InfoText,
                                std::string& ErrorText) {
  std::string& time_tag = TagBuffer;
  time_tag.assign(TimeTag);
  static constexpr TGateRule kWriteUndecided{.Undecided = TUndecidedRule::kStoreOn};
  if (const std::optional<bool> answer =
          GateReading(WritesUndecided ? kWriteUndecided : TGateRule{}, Station, Sensor, DataType,
                      time_tag, Value, false, InfoText, ErrorText)) {
    return *answer;
  }
  TimeValue time = 0;
  bool exact = false;
  if (time_tag.empty()) {
    time = Context().Env()->Now();
  } else if (!ReadTimeTag(time_tag, time, exact) && !ScanText(time_tag, "%J", time)) {
    // Not a time, or one past the largest time value: written under any
    // time the line would be misfiled, so it is refused with its text.
    ErrorText = FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"",
                           Station, FormatText("%p,%p.%p,%p", TimeTag, Station, Sensor, Value));
    return false;
  }
  if (!WriteDataLine(time, exact ? std::string_view(time_tag) : std::string_view(), Station, Sensor,
                     Value)) {
    ErrorText = FormatText("Error 624: Unable to write to Log file - \"%p\" data for: \"%p\"",
                           DataLogFile, LastLine);
    if (!DataLogs.Refusal().empty()) AddLine(ErrorText, DataLogs.Refusal());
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
bool TLOGServer::WriteDataLine(TimeValue T, std::string_view TimeText, const std::string& Station,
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
  if (TimeText.empty()) {
    AppendFormat(LastLine, "%j", T);
  } else {
    LastLine.append(TimeText);
  }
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
    if (!GoesQualityLog.Refusal().empty()) AddLine(ErrorText, GoesQualityLog.Refusal());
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
    if (!RtuQualityLog.Refusal().empty()) AddLine(ErrorText, RtuQualityLog.Refusal());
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

bool TLOGServer::UpdateLastUpdate(const std::string&, TimeValue, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// Only the option's own data logs are candidates: names of the picture
// (with a station where FileNameMode puts one) whose date, read where the
// picture puts it, is too old. Quality logs and foreign files in the same
// folder never match.
bool TLOGServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  return PurgeDatedFiles(*this, *Context().Env(), Extension, TStationNameStyle::kBlank,
                         kLogFilePurgeTexts, InfoText, ErrorText);
}

void TLOGServer::CloseAll() {
  DataLogs.CloseAll();
  GoesQualityLog.Close();
  RtuQualityLog.Close();
}

void RegisterLOGServer() { RegisterStoreClassOf<TLOGServer>(kStoreLogger); }

}  // namespace qv
