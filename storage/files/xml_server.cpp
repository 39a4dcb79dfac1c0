/*
 * An XML store that writes each reading as a DATA element into a per-station document named for
 * the period of its time, and each GOES quality record into a separate quality document.
 * StoreDataValue gates the reading, reads its time, finds the document through DataDocFor and
 * DataDocs, and appends the element DataElement builds. StoreGoesQuality does the same through the
 * single GoesDoc. Prepare must run before storing, since it sets the extension and the dated names
 * both paths use. Disconnect closes every document.
 */
#include "storage/files/xml_server.h"

#include <vector>

#include "storage/data_types.h"
#include "storage/files/dated_file_names.h"
#include "storage/files/dated_file_purge.h"
#include "storage/files/file_name_parts.h"
#include "storage/files/station_file_name.h"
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

// Keeps the picture up to the position ExtensionAt returns and adds extension; with npos the whole
// picture is kept.
std::string WithExtension(const std::string& picture, const std::string& extension) {
  const size_t dot = ExtensionAt(picture);
  return (dot == std::string::npos ? picture : picture.substr(0, dot)) + extension;
}

// A zero character yields an empty text, so its element is written empty rather than holding a NUL
// byte.
std::string CharText(char c) { return c == 0 ? std::string() : std::string(1, c); }

}  // namespace

TXMLServer::TXMLServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                       const IXmlDocumentCheck* check)
    : TReadingTextStore(setup, std::move(context)), Check_(check) {}

TXMLServer::~TXMLServer() { Disconnect(); }

bool TXMLServer::IsConnected() { return Connected; }

void TXMLServer::SetFileExtension(const std::string& extension) { Extension = extension; }

// Disconnects first, so documents named under the old setup close before the names change;
// clearing DataDocFile makes the next value build its name again.
void TXMLServer::Prepare() {
  Disconnect();
  SetFileExtension(PictureExtension(Setup.FileNamePicture));
  DataDocName = TDayFile(Setup.FileNamePicture, Setup.LogFolder, Extension);
  DataDocFile.clear();
  const TQualityLogLocation& quality = Context().GoesQualityLog;
  // The quality document uses the quality log's picture with .XML in place of its extension, in
  // the quality log's folder.
  GoesPicture = WithExtension(quality.Picture, ".XML");
  GoesDocName = TDayFile(GoesPicture, quality.Folder, Extension);
}

// Nothing is opened here: documents open on the first value stored, so connecting cannot fail.
bool TXMLServer::Connect(const std::string&, std::string& ErrorText) {
  CopySelections();
  ErrorText.clear();
  Connected = true;
  return true;
}

std::vector<TWrittenFiles> TXMLServer::WrittenFiles() const {
  std::vector<TWrittenFiles> files{SetupDataFiles(Setup, TWrittenFiles::TRole::kData,
                                                  TWrittenFiles::TFormat::kXmlDocument,
                                                  TStationNameStyle::kPacked)};
  const TQualityLogLocation& quality = Context().GoesQualityLog;
  if (quality.Enabled) {
    files.push_back({TWrittenFiles::TRole::kGoesQualityLog, TWrittenFiles::TFormat::kXmlDocument,
                     WithExtension(quality.Picture, ".XML"), quality.Folder,
                     PictureExtension(Setup.FileNamePicture), 0, TStationNameStyle::kPacked});
  }
  return files;
}

bool TXMLServer::Disconnect() {
  // Both closes are done before the results are combined, so a failure in the first does not skip
  // the second.
  const bool data_closed = DataDocs.CloseAll();
  const bool goes_closed = GoesDoc.Close();
  return data_closed && goes_closed;
}

bool TXMLServer::RemoveFile(const std::string& FileName, bool) {
  const std::string name = NameInFolder(FileName, Setup.LogFolder);
  // The file must exist and every document must close first, so no handle is left open on the file
  // being removed.
  if (!ObjectExists(name) || !Disconnect()) return false;
  return Context().Env()->Remove(NativePath(name));
}

bool TXMLServer::ObjectExists(const std::string& Name) {
  return Context().Env()->Exists(NativePath(NameInFolder(Name, Setup.LogFolder)));
}

bool TXMLServer::StoreDataValue(const std::string& Station, const std::string& Sensor,
                                const std::string& DataType, const std::string& TimeTag,
                                const std::string& Value, bool, std::string& InfoText,
                                std::string& ErrorText) {
  // The tag is copied into the reused TagBuffer, and the steps below read and write that copy in
  // place of TimeTag.
  std::string& time_tag = TagBuffer;
  time_tag.assign(TimeTag);
  // A gate answer ends the call with that result; no answer lets the reading go on to be stored.
  if (const std::optional<bool> answer = GateReading(TGateRule{}, Station, Sensor, DataType,
                                                     time_tag, Value, false, InfoText, ErrorText)) {
    return *answer;
  }
  TimeValue time = 0;
  // An empty tag stores the reading under the current time; otherwise ReadTimeTag is tried, then
  // the %J scan.
  if (time_tag.empty()) {
    time = Context().Env()->Now();
  } else if (!ReadTimeTag(time_tag, time) && !ScanText(time_tag, "%J", time)) {
    // Not a time: written under any time the value would be misfiled (a
    // document of 1984), so it is refused with its text, as the log store
    // refuses it.
    ErrorText = FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"",
                           Station, FormatText("%p,%p.%p,%p", TimeTag, Station, Sensor, Value));
    return false;
  }
  // The document's notes gather in InfoText, which keeps its room from one
  // value to the next.
  std::string& info = InfoText;
  std::string error;
  info.clear();
  // DataDocFor may close documents and open others; its notes go to info and error.
  TXmlDocument* doc = DataDocFor(time, Station, info, error);
  bool stored = doc != nullptr;
  if (stored) {
    stored = doc->Append(
        DataElement.Build(Station, Sensor, DataType, time_tag, Value, doc->AsciiOnly()));
  }
  // Any failure, in finding or in appending, disconnects every document, so the next value reopens
  // what is on disk through Open.
  if (!stored) {
    AddLine(error, FormatText("Error 624: Unable to write to Log file - \"%p\" data for: \"%p\"",
                              DataDocFile, ""));
    Disconnect();
    ErrorText = error;
    return false;
  }
  // error can hold notes even when the value was stored, such as a foreign file moved aside.
  if (!error.empty()) ErrorText = error;
  // "Logged data values for: "%p" for %p", joined directly: this runs for
  // every stored value.
  if (!info.empty()) info += "\r\n";
  info.append("Logged data values for: \"").append(Station).append("\" for ").append(time_tag);
  return true;
}

TXmlDocument* TXMLServer::DataDocFor(TimeValue T, const std::string& station, std::string& info,
                                     std::string& error) {
  // A new period closes every document, the quality document too. The name
  // is made again only for a new period or another station.
  const bool new_period = DataDocName.HasDatePart() && DataDocName.PeriodChanged(T);
  if (new_period) Disconnect();
  // The name is cached for one station and period; a value for another station makes its name
  // again, while DataDocs keeps the previous station's document open alongside.
  if (new_period || DataDocFile.empty() || station != DataDocStation) {
    DataDocFile = StationFileName(DataDocName.FileNameFor(T), station, Setup.FileNameMode,
                                  TStationNameStyle::kPacked);
    DataDocStation = station;
  }
  return DataDocs.Get(DataDocFile, *Context().Env(), Check(), info, error);
}

bool TXMLServer::LoadGoesDocFor(TimeValue T, std::string& info, std::string& error) {
  // An open quality document is kept until its period changes; with no date part in the picture it
  // stays open until disconnected.
  if (GoesDoc.IsOpen()) {
    if (!GoesDocName.HasDatePart() || !GoesDocName.PeriodChanged(T)) return true;
    GoesDoc.Close();
  }
  return GoesDoc.Open(GoesDocName.FileNameFor(T), *Context().Env(), Check(), info, error);
}

bool TXMLServer::StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                  const std::string& TimeTag, const std::string& QualityText,
                                  std::string& InfoText, std::string& ErrorText) {
  // While paused, records are dropped and success is reported.
  if (Paused) return true;
  // The source comes from the DataType argument before the scan, so the scan's data_type does not
  // change it.
  const std::string source = DataTypeToSource(UpperCase(DataType));
  TNesData record;
  std::string time_tag = TimeTag;
  std::string data_type = DataType;
  ScanNesData(QualityText, record, time_tag, data_type);
  TimeValue time = 0;
  std::string info, error;
  bool stored = true;
  if (time_tag.empty()) {
    time = Context().Env()->Now();
  } else if (!ReadTimeTag(time_tag, time) && !ScanText(time_tag, "%J", time)) {
    stored = false;  // a time that does not read would name a file of 1984
  }
  // A time that does not read skips loading, so no document is opened for the wrong period.
  stored = stored && LoadGoesDocFor(time, info, error);
  if (stored) {
    const bool ascii = GoesDoc.AsciiOnly();
    // Element is a reused member; the children come in a fixed order, and BATTERY_VOLTAGE is
    // always written empty.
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
  // On failure both texts are replaced, so the caller sees only this call's notes.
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

// A check given to the constructor wins over the one in the context's services; when both are
// null, Open refuses any existing non-blank file.
const IXmlDocumentCheck* TXMLServer::Check() const {
  return Check_ != nullptr ? Check_ : Context().Services.XmlCheck;
}

// Nothing is written; both texts are cleared and success is reported.
bool TXMLServer::UpdateLastUpdate(const std::string&, TimeValue, std::string& InfoText,
                                  std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  return true;
}

// Old dated files are matched by the current Extension and the packed station naming used when
// they were named.
bool TXMLServer::PurgeOldData(std::string& InfoText, std::string& ErrorText) {
  return PurgeDatedFiles(*this, *Context().Env(), Extension, TStationNameStyle::kPacked,
                         kLogFilePurgeTexts, InfoText, ErrorText);
}

// Registers TXMLServer under kStoreXml through RegisterStoreClassOf.
void RegisterXMLServer() { RegisterStoreClassOf<TXMLServer>(kStoreXml); }

}  // namespace qv
