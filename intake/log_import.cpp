#include "intake/log_import.h"

#include <exception>
#include <memory>
#include <vector>

#include "env/line_reader.h"
#include "intake/source_ids.h"
#include "text/data_type_tags.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// The mark of an alarm sensor ("WL:2").
constexpr std::string_view kAlarmSensorMark = ":2";

// The source's name as the intake messages show it ("QV DECODE").
std::string_view SourceText(TRecordSource source) {
  for (const TSourceIdEntry& entry : kSourceIds) {
    if (entry.Source == source) return entry.Text;
  }
  return SourceName(source);
}

// Whether a sensor of the triples from `position` on carries the alarm mark
// ":2". Walks the triples as QueueDataTriples does; times, stations and
// values are not looked at, so "12:20:00" makes no alarm.
bool SensorCarriesAlarmMark(std::string_view line, int position) {
  const int length = static_cast<int>(line.size());
  std::string station, sensor, value;
  for (;;) {
    const int before = position;
    ScanAt(line, position, "%s.%P%P", station, sensor, value);
    if (sensor.find(kAlarmSensorMark) != std::string::npos) return true;
    if (position > length || position == before) return false;
  }
}

// Queues the records of one line; false when its date and time do not scan
// (reported when the date lies past the last time that can be stored).
bool ImportLine(const std::string& line, const TReadingHeader& base, TReadingIntake& intake,
                IStatusSink& status) {
  TReadingHeader header = base;
  std::string_view source_text = SourceText(header.Source);
  int position = 1;
  const bool scanned = ScanAt(line, position, "%J", header.TimeTag);
  if (scanned && SensorCarriesAlarmMark(line, position)) {
    header.DataType = std::string(kTagRealTime);
    source_text = SourceText(rsRtu);
  }
  if (ShowsDetail(status.DetailLevel(), kDetailMarkHigh)) {
    status.AddStatusLine(
        FormatText("Received data from  %p:  %p - %p ", source_text, header.DataType, line),
        mlInformation);
  }
  if (!scanned) {
    if (DateTimeBeyondRange(line, 1)) {
      status.AddStatusLine(FormatText("Error 637: %p", TimeBeyondRangeText(line)), mlError);
    }
    return false;
  }
  intake.QueueDataTriples(header, line, position);
  return true;
}

// The progress of an import that begins, with the file's size.
TImportProgress StartProgress(TEnv& env, const std::string& file_name) {
  TImportProgress progress;
  progress.FileName = file_name;
  const int64_t size = env.FileSize(NativePath(file_name));
  if (size >= 0) progress.TotalBytes = static_cast<uint64_t>(size);
  return progress;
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

// Only the file's own name loses its extension: a "." in a folder name
// ("C:\data.v2\site1") stays.
std::string ImportFileName(const std::string& typed) {
  size_t folder = typed.find_last_of("\\/");
  folder = folder == std::string::npos ? 0 : folder + 1;
  size_t dot = typed.rfind('.');
  if (dot == std::string::npos || dot < folder) dot = typed.size();
  return typed.substr(0, dot) + ".LOG";
}

std::string FindImportFile(TEnv& env, const std::string& typed) {
  const std::string name = ImportFileName(typed);
  if (env.Exists(NativePath(name))) return name;
  size_t folder_length = name.find_last_of("\\/");
  folder_length = folder_length == std::string::npos ? 0 : folder_length + 1;
  const std::string folder = name.substr(0, folder_length);
  const std::string file = name.substr(folder_length);
  std::string other;
  int others = 0;
  std::vector<TFolderEntry> entries;
  env.ListFolder(folder.empty() ? "." : NativePath(folder), entries);
  for (const TFolderEntry& entry : entries) {
    if (SameText(entry.Name, file) && entry.IsFile()) {
      other = entry.Name;
      ++others;
    }
  }
  return others == 1 ? folder + other : name;
}

int ImportFile(TEnv& env, const TImportRequest& request, TRecordSource source,
               TReadingIntake& intake, IStatusSink& status, TDataAvailableEvent& data_available,
               IImportObserver* observer) {
  const std::unique_ptr<TRandomFile> file = env.OpenForReading(NativePath(request.FileName));
  if (file == nullptr) {
    status.AddStatusLine("Error 101: Unable to read file " + request.FileName, mlError);
    return 0;
  }
  TReadingHeader header{source, rkData, 0, std::string(kTagTimeTag)};
  header.SkipLastUpdate = request.SkipLastUpdate;
  TImportProgress progress = StartProgress(env, request.FileName);
  const uint64_t queued_before = intake.QueuedCount();
  uint64_t next_report = kImportReportLines;
  int imported = 0;
  TLineReader lines(*file);
  std::string line;
  for (bool first = true; lines.Next(line); first = false) {
    ++progress.LinesRead;
    progress.BytesRead += line.size() + 1;
    if (first && request.IgnoreFirstLine) {
      ++progress.SkippedHeader;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      if (ImportLine(line, header, intake, status)) {
        intake.QueueHeldRecords();  // readings that arrived while this line waited
        ++imported;
        data_available.SignalDataAvailable();
      } else {
        ++progress.SkippedNoDateTime;
      }
    } catch (const std::exception& e) {
      ++progress.SkippedErrors;
      status.AddStatusLine(FormatText("Error 637: %p", e.what()), mlError);
    }
    if (observer == nullptr || progress.LinesRead < next_report) continue;
    next_report = progress.LinesRead + kImportReportLines;
    progress.RecordsQueued = intake.QueuedCount() - queued_before;
    if (!observer->ImportProgress(progress)) {
      progress.Cancelled = true;
      break;
    }
  }
  if (lines.Failed()) {
    status.AddStatusLine("Error 101: Unable to read file " + request.FileName, mlError);
  }
  if (observer != nullptr) {
    progress.RecordsQueued = intake.QueuedCount() - queued_before;
    progress.Finished = true;
    observer->ImportProgress(progress);
  }
  return imported;
}

}  // namespace qv
