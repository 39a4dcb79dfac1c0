#include "intake/log_import.h"

#include <exception>
#include <fstream>

#include "intake/source_ids.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

constexpr std::string_view kDataTypeTimeTag = "$TIMETAG";
constexpr std::string_view kDataTypeRealTime = "$REALTIME";

// The source's name as the intake messages show it ("QV DECODE").
std::string_view SourceText(TRecordSource source) {
  for (const TSourceIdEntry& entry : kSourceIds) {
    if (entry.Source == source) return entry.Text;
  }
  return SourceName(source);
}

// Queues the records of one line; false when its date and time do not scan.
bool ImportLine(const std::string& line, const TReadingHeader& base, TReadingIntake& intake,
                IStatusSink& status) {
  TReadingHeader header = base;
  std::string_view source_text = SourceText(header.Source);
  if (line.find(":2") != std::string::npos) {
    header.DataType = std::string(kDataTypeRealTime);
    source_text = SourceText(rsRtu);
  }
  if (ShowsDetail(status.DetailLevel(), kDetailMarkHigh)) {
    status.AddStatusLine(FormatText("Received data from  %p:  %p - %p ", source_text,
                                    header.DataType, line),
                         mlInformation);
  }
  int position = 1;
  if (!ScanAt(line, position, "%J", header.TimeTag)) return false;
  intake.QueueDataTriples(header, line, position);
  return true;
}

}  // namespace

TRecordSource ChooseImportSource(const TImportSources& s) {
  if (s.DecodeConnected) return rsDecode;
  if (s.RtuConnected) return rsRtu;
  if (s.MBRtuConnected) return rsMBRtu;
  if (s.DecodeInUse) return rsDecode;
  if (s.RtuInUse) return rsRtu;
  if (s.MBRtuInUse) return rsMBRtu;
  return rsRtu;
}

std::string ImportFileName(const std::string& typed) {
  std::string name = typed;
  ReplaceExt(name, ".LOG");
  return name;
}

int ImportFile(const TImportRequest& request, TRecordSource source, TReadingIntake& intake,
               IStatusSink& status, TDataAvailableEvent& data_available) {
  std::ifstream file(NativePath(request.FileName), std::ios::binary);
  if (!file) {
    status.AddStatusLine("Error 101: Unable to read file " + request.FileName, mlError);
    return 0;
  }
  TReadingHeader header{source, rkData, 0, std::string(kDataTypeTimeTag)};
  header.SkipLastUpdate = request.SkipLastUpdate;
  int imported = 0;
  std::string line;
  for (bool first = true; std::getline(file, line); first = false) {
    if (first && request.IgnoreFirstLine) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      if (!ImportLine(line, header, intake, status)) continue;
      intake.QueueHeldRecords();  // readings that arrived while this line waited
      ++imported;
      data_available.SignalDataAvailable();
    } catch (const std::exception& e) {
      status.AddStatusLine(FormatText("Error 637: %p", e.what()), mlError);
    }
  }
  if (file.bad()) {
    status.AddStatusLine("Error 101: Unable to read file " + request.FileName, mlError);
  }
  return imported;
}

}  // namespace qv
