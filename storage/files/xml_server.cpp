#include "storage/files/xml_server.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "storage/data_types.h"
#include "storage/files/safe_name.h"
#include "storage/files/xml_text.h"
#include "storage/message_text.h"
#include "storage/quality_records.h"
#include "storage/store_types.h"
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

// Position of the extension's "." in the file part of `name`; npos if none.
size_t ExtensionAt(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < FolderLength(name)) return std::string::npos;
  return dot;
}

std::string ExtensionOf(const std::string& picture) {
  const size_t dot = ExtensionAt(picture);
  return dot == std::string::npos ? std::string() : picture.substr(dot);
}

std::string WithExtension(const std::string& picture, const std::string& extension) {
  const size_t dot = ExtensionAt(picture);
  return (dot == std::string::npos ? picture : picture.substr(0, dot)) + extension;
}

bool EndsWithText(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && SameText(name.substr(name.size() - ending.size()), ending);
}

std::string NativeFolder(const std::string& folder) {
  return folder.empty() ? std::string(".") : NativePath(folder);
}

std::string CharText(char c) { return c == 0 ? std::string() : std::string(1, c); }

}  // namespace

TXMLServer::TXMLServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                       const IXmlDocumentCheck* check)
    : TGenServer(setup, std::move(context)), Check_(check) {}

TXMLServer::~TXMLServer() { Disconnect(); }

bool TXMLServer::IsConnected() { return Connected; }

void TXMLServer::SetFileExtension(const std::string& extension) { Extension = extension; }

void TXMLServer::Prepare() {
  Disconnect();
  SetFileExtension(ExtensionOf(Setup.FileNamePicture));
  DataDocName = TDayFile(Setup.FileNamePicture, Setup.LogFolder, Extension);
  const TQualityLogLocation& quality = Context().GoesQualityLog;
  GoesPicture = WithExtension(quality.Picture, ".XML");
  GoesDocName = TDayFile(GoesPicture, quality.Folder, Extension);
}

bool TXMLServer::Connect(const std::string&, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Connected = true;
  return true;
}

int TXMLServer::OpenDataFile(const std::string&, const std::string&, bool) { return 1; }

bool TXMLServer::Disconnect() {
  const bool data_closed = DataDoc.Close();
  const bool goes_closed = GoesDoc.Close();
  return data_closed && goes_closed;
}

bool TXMLServer::RemoveFile(const std::string& FileName, bool) {
  const std::string name = CompletedName(FileName);
  if (!ObjectExists(name) || !Disconnect()) return false;
  return Context().FileEnv()->Remove(NativePath(name));
}

bool TXMLServer::ObjectExists(const std::string& Name) {
  return Context().FileEnv()->Exists(NativePath(CompletedName(Name)));
}

bool TXMLServer::ReadDataValue(const std::string&, const std::string&, const std::string&,
                               const std::string&, bool, std::string&, std::string& InfoText,
                               std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TXMLServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool, std::string& InfoText,
                                std::string& ErrorText) {
  if (Paused) return true;
  std::string time_tag = TimeTag;
  if (!ShouldStore(DataType, Station, Sensor, time_tag)) {
    if (!SetupUndecided()) return true;
    ErrorText = SetupUndecidedText(Station, Sensor, TimeTag);
    return false;
  }
  TimeValue time = 0;
  if (time_tag.empty()) {
    time = CurrentTimeValue();
  } else if (!ReadTimeTag(time_tag, time)) {
    ScanText(time_tag, "%J", time);
  }
  std::string info, error;
  bool stored = LoadFor(DataDoc, DataDocName, time, &Station, info, error);
  if (stored) {
    const bool ascii = DataDoc.AsciiOnly();
    Element.assign("<DATA>");
    AppendXmlElement(Element, "STATION_ID", UpperCase(Station), ascii);
    AppendXmlElement(Element, "SENSORNAME", UpperCase(Sensor), ascii);
    AppendXmlElement(Element, "TIME_TAG", time_tag, ascii);
    AppendXmlElement(Element, "SOURCE", DataTypeToSource(DataType), ascii);
    AppendXmlElement(Element, "VALUE", Value, ascii);
    Element.append("</DATA>\r\n");
    stored = DataDoc.Append(Element);
  }
  if (!stored) {
    AddLine(error, FormatText("Error 624: Unable to write to Log file - \"%p\" data for: \"%p\"",
                              DataDoc.FileName(), ""));
    Disconnect();
    ErrorText = error;
    InfoText = info;
    return false;
  }
  if (!error.empty()) ErrorText = error;
  // "Logged data values for: "%p" for %p", joined directly: this runs for
  // every stored value.
  if (!info.empty()) info += "\r\n";
  info.append("Logged data values for: \"").append(Station).append("\" for ").append(time_tag);
  InfoText = std::move(info);
  return true;
}

bool TXMLServer::LoadFor(TXmlDocument& doc, TDayFile& name, TimeValue T, const std::string* station,
                         std::string& info, std::string& error) {
  if (doc.IsOpen()) {
    if (!name.HasDatePart() || !name.PeriodChanged(T)) return true;
    // A new period of the data document closes both documents, as
    // Disconnect does; the quality document closes only itself.
    if (station != nullptr) {
      Disconnect();
    } else {
      doc.Close();
    }
  }
  std::string file_name = name.FileNameFor(T);
  if (station != nullptr) file_name = WithStation(file_name, *station);
  return doc.Open(file_name, *Context().FileEnv(), Check(), info, error);
}

bool TXMLServer::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                  const std::string& TimeTag, const std::string& QualityText,
                                  std::string& InfoText, std::string& ErrorText) {
  if (Paused) return true;
  const std::string source = DataTypeToSource(UpperCase(DataType));
  TNesData record;
  std::string time_tag = TimeTag;
  std::string data_type = DataType;
  ScanNesData(QualityText, record, time_tag, data_type);
  TimeValue time = 0;
  std::string info, error;
  bool stored = true;
  if (time_tag.empty()) {
    time = CurrentTimeValue();
  } else if (!ReadTimeTag(time_tag, time) && !ScanText(time_tag, "%J", time)) {
    stored = false;  // a time that does not read would name a file of 1984
  }
  stored = stored && LoadFor(GoesDoc, GoesDocName, time, nullptr, info, error);
  if (stored) {
    const bool ascii = GoesDoc.AsciiOnly();
    Element.assign("<DATA>");
    AppendXmlElement(Element, "NESDIS_ID", record.Address, ascii);
    AppendXmlElement(Element, "TIME_TAG", time_tag, ascii);
    AppendXmlElement(Element, "SOURCE", source, ascii);
    AppendXmlElement(Element, "STATION_ID", UpperCase(Station), ascii);
    AppendXmlElement(Element, "FAILURE_CODE", CharText(record.FailureCode), ascii);
    AppendXmlElement(Element, "SIG_STRENGTH", record.SignalStrength, ascii);
    AppendXmlElement(Element, "FREQ_OFFSET", record.FrequencyOffset, ascii);
    AppendXmlElement(Element, "MOD_INDEX", record.ModulationIndex, ascii);
    AppendXmlElement(Element, "MOD_QUAL", CharText(record.DataQuality), ascii);
    AppendXmlElement(Element, "CHANNEL", record.Channel, ascii);
    AppendXmlElement(Element, "SAT_LOC", CharText(record.Spacecraft), ascii);
    AppendXmlElement(Element, "UC_STATUS", record.CarrierStatus, ascii);
    AppendXmlElement(Element, "MESSAGE_LEN", record.MessageLength, ascii);
    AppendXmlElement(Element, "ACTUAL_LEN", record.ActualLength, ascii);
    AppendXmlElement(Element, "PARITY", record.Parity, ascii);
    AppendXmlElement(Element, "BUFFER_EMPTY", record.BufferEmpty, ascii);
    AppendXmlElement(Element, "BATTERY_VOLTAGE", "", ascii);
    Element.append("</DATA>\r\n");
    stored = GoesDoc.Append(Element);
  }
  if (!stored) {
    AddLine(error, FormatText("Error 613: Unable to insert Quality data for %p at \"%p\"",
                              record.Address, time_tag));
    ErrorText = error;
    InfoText = info;
    return false;
  }
  if (!error.empty()) ErrorText = error;
  AddLine(info, FormatText("Logged Quality data: \"%p - %p\" at \"%p\"", record.Address, Station,
                           time_tag));
  InfoText = info;
  return true;
}

bool TXMLServer::StoreRtuQuality(const std::string&, const std::string&, const std::string&,
                                 const std::string&, std::string&, std::string&) {
  return true;
}

// The station goes into the file's own name, without a blank, so that it
// never changes the folder: "/", "\" and a leading "." of a received name
// are made harmless (SafeNamePart).
std::string TXMLServer::WithStation(const std::string& name, const std::string& Station) const {
  const std::string station = SafeNamePart(Station);
  const size_t folder = FolderLength(name);
  size_t dot = ExtensionAt(name);
  if (dot == std::string::npos) dot = name.size();
  const std::string before = name.substr(0, folder);
  const std::string stem = name.substr(folder, dot - folder);
  const std::string extension = name.substr(dot);
  switch (Setup.FileNameMode) {
    case 1:
      return before + station + stem + extension;
    case 2:
      return before + stem + station + extension;
    case 3:
      return before + station + stem + station + extension;
    default:
      return name;
  }
}

std::string TXMLServer::CompletedName(const std::string& Name) const {
  std::string name = Name;
  if (FolderLength(name) == 0) AddDefaultPath(name, Setup.LogFolder);
  return name;
}

const IXmlDocumentCheck* TXMLServer::Check() const {
  return Check_ != nullptr ? Check_ : DefaultXmlDocumentCheck();
}

bool TXMLServer::UpdateLastUpdate(const std::string&, TimeValue, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TXMLServer::UpdateLastPoll(const std::string&, TimeValue, std::string&, std::string&) {
  return true;
}

bool TXMLServer::GetStationList(bool, TStringList& List, std::string&) {
  List.clear();
  return true;
}

bool TXMLServer::GetSensorList(const std::string&, bool, TStringList& List, std::string&) {
  List.clear();
  return true;
}

bool TXMLServer::ReadFileData(const std::string&, const std::string&, TTransferRequest&,
                              std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

bool TXMLServer::WriteFileData(const std::string&, const std::string&, TTransferRequest&,
                               std::string&, std::string&) {
  return true;
}

bool TXMLServer::TruncateDataFile(const std::string&, const std::string&) { return true; }
bool TXMLServer::SetDataFileStart(const std::string&, const std::string&) { return true; }
bool TXMLServer::RecreateDataFile(const std::string&, const std::string&) { return true; }

void TXMLServer::GetSensorListText(const std::string&, TStringList&, std::string& Text) {
  Text.clear();
}

bool TXMLServer::GetStationSummary(const std::string&, bool, std::string& Line) {
  Line.clear();
  return true;
}

void TXMLServer::GetDataTableName(const std::string&, const std::string&, bool,
                                  std::string& TableName) {
  TableName.clear();
}

bool TXMLServer::StoreItemValue(const std::string& Item, const std::string& DataType,
                                const std::string& Value, bool IsText, std::string& InfoText,
                                std::string& ErrorText) {
  return StoreItemReading(Item, DataType, Value, IsText, InfoText, ErrorText);
}

bool TXMLServer::StoreItemValueAt(const std::string& Station, const std::string& DataType,
                                  const std::string& ReadingText, bool IsText,
                                  std::string& InfoText, std::string& ErrorText) {
  return StoreReadingAt(Station, DataType, ReadingText, IsText, InfoText, ErrorText);
}

bool TXMLServer::StoreWildcardValue(const std::string& Station, const std::string& DataType,
                                    const std::string& ReadingText, bool, bool IsText,
                                    std::string& InfoText, std::string& ErrorText) {
  return StoreWildcardReading(Station, DataType, ReadingText, IsText, InfoText, ErrorText);
}

// Files whose name carries no date under the picture (a quality document
// or a foreign file in the same folder) are passed over.
bool TXMLServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  if (Setup.KeepDays < 1) return true;
  try {
    std::error_code missing;
    std::filesystem::directory_iterator listing(NativeFolder(Setup.LogFolder), missing);
    if (missing) return true;
    std::vector<std::string> names;
    for (const auto& entry : listing) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && EndsWithText(name, Extension)) names.push_back(name);
    }
    const int today = CurrentDayNumber();
    for (const std::string& name : names) {
      const DayNumber day = DayNumberFromName(name, Setup.FileNamePicture);
      if (day == 0 || today - day <= Setup.KeepDays) continue;
      std::string full_name = name;
      AddDefaultPath(full_name, Setup.LogFolder);
      if (RemoveFile(full_name, true)) {
        AddLine(InfoText, FormatText("Deleted Log file - \"%p\"", full_name));
      } else {
        AddLine(ErrorText, FormatText("Error 623: Unable to delete Log file - \"%p\"", full_name));
      }
    }
    return true;
  } catch (...) {
    AddLine(ErrorText, "Unable to delete Log files");
    return false;
  }
}

void RegisterXMLServer() {
  RegisterStoreClass(kStoreXml,
                     [](const TRuraDodudGroupSetup& setup, const TStorageContextPtr& context) {
                       return std::make_unique<TXMLServer>(setup, context);
                     });
}

}  // namespace qv
