// The range transfers of the day data file store: ReadFileData,
// WriteFileData, GetStationSummary and RecreateDataFile.
#include <algorithm>
#include <cstring>

#include "storage/files/file_server.h"
#include "storage/files/workbook.h"
#include "storage/message_text.h"
#include "text/formatter.h"
#include "text/query_date.h"
#include "text/scanner.h"
#include "text/text_helpers.h"
#include "text/trim_text.h"

namespace qv {

namespace {

constexpr size_t kPieceCapacity = 4096;
constexpr size_t kBlockCapacity = 60000;
constexpr char kLastPiece[] = "00/00/0000 00:00:00";
// Bytes read, and written, at a time by a rebuild: pieces that stay in the
// heap (larger ones were given back to the system and faulted in again on
// every rebuild).
constexpr size_t kCopyChunk = 64 * 1024;

// The step between the lines of a text read: seconds, or a calendar step
// ("NOW+" and an offset) taken from each slot in turn.
struct TStep {
  int32_t Seconds = 0;
  std::string Calendar;

  // The slot after `slot`; a step that does not move forward gives a value
  // not above `slot`, which ends the read.
  TimeValue Next(TimeValue slot) const {
    if (!Calendar.empty()) return QueryDate(Calendar, slot);
    const int64_t next = static_cast<int64_t>(slot) + Seconds;
    return next > INT32_MAX ? slot : static_cast<TimeValue>(next);
  }
};

TStep StepOf(const std::string& text, int32_t interval) {
  TStep step;
  if (text.find('/') != std::string::npos) {
    step.Calendar = "NOW+" + text;
    return step;
  }
  int32_t seconds = 0;
  if (!ScanText(text, "%t", seconds) || seconds == 0) seconds = interval;
  step.Seconds = seconds;
  return step;
}

std::string WithExtension(const std::string& name, const char* ext) {
  size_t folder = name.find_last_of("\\/");
  folder = folder == std::string::npos ? 0 : folder + 1;
  const size_t dot = name.rfind('.');
  const size_t cut = dot == std::string::npos || dot < folder ? name.size() : dot;
  return name.substr(0, cut) + ext;
}

bool HasFolder(const std::string& name) { return name.find_first_of("\\/") != std::string::npos; }

// Skips a carriage return and a line feed at `pos` (1-based), each when there.
void SkipLineEnd(std::string_view text, int& pos) {
  if (pos <= static_cast<int>(text.size()) && text[pos - 1] == '\r') ++pos;
  if (pos <= static_cast<int>(text.size()) && text[pos - 1] == '\n') ++pos;
}

// Message 611 for an import line (or a regular request) whose time does not
// read exactly.
std::string UndecodedLineText(const TDataFile& file, std::string_view line) {
  return FormatText("Error 611: Unable to decode date/time in %p data for data \"%p\"",
                    file.FileName(), line);
}

}  // namespace

std::vector<TRequestSensor> TFileServer::RequestSensors(TDataFile& file,
                                                        const std::string& Text) const {
  std::vector<TRequestSensor> sensors;
  if (Text.empty()) {
    for (const TDataSensor& s : file.Sensors())
      sensors.push_back({s.Name, s.RightDigits, s.Number});
    return sensors;
  }
  int pos = 1;
  while (pos <= static_cast<int>(Text.size())) {
    const int before = pos;
    std::string name;
    ScanAt(Text, pos, "%P", name);
    if (name.empty() || pos <= before) break;
    TRequestSensor sensor{name, 0, 0};
    for (const TDataSensor& s : file.Sensors()) {
      if (SameText(s.Name, name)) {
        sensor.RightDigits = s.RightDigits;
        sensor.Number = s.Number;
        break;
      }
    }
    sensors.push_back(sensor);
  }
  return sensors;
}

// An unknown file is registered first, but only a plain file name (which
// then lies in the general data folder): a request never opens a file
// elsewhere. A file that cannot be registered leaves no entry behind.
bool TFileServer::ReadFileData(const std::string& FileName, const std::string& Request,
                               TTransferRequest& Transfer, std::string& InfoText,
                               std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  std::string full;
  if (!DataName(FileName, full)) return false;
  TDataFile* file = FindFile(full);
  if (file == nullptr) {
    if (HasFolder(FileName) || TrimSpaces(FileName).empty()) return false;
    AddAuxFile(full);
    const bool connected = Connected;
    Disconnect();
    OpenAuxFiles();
    Connected = connected;
    file = FindFile(full);
    if (file == nullptr) {
      DeleteListItem(full, Setup.AuxText1);
      PostFileMessages(ErrorText);
      return false;
    }
  }
  const bool ok = Transfer.Binary ? ReadBinary(*file, Request, Transfer, InfoText, ErrorText)
                                  : ReadText(*file, Request, Transfer, InfoText, ErrorText);
  PostFileMessages(ErrorText);
  return ok;
}

bool TFileServer::ReadBinary(TDataFile& file, const std::string& Request,
                             TTransferRequest& Transfer, std::string& InfoText,
                             std::string& ErrorText) {
  TimeValue start = 0;
  TimeValue end = 0;
  ScanText(Request, "%J%J", start, end);
  const bool ok = file.ReadBlock(file.SlotOf(start), file.SlotOf(end), Transfer.Buffer);
  Transfer.ByteCount = static_cast<int32_t>(Transfer.Buffer.size());
  if (!ok) {
    ErrorText = "Error 606: Unable to read data from file " + file.FileName();
    return false;
  }
  InfoText = "Reading - " + file.FileName();
  return true;
}

bool TFileServer::ReadText(TDataFile& file, const std::string& Request, TTransferRequest& Transfer,
                           std::string& InfoText, std::string& ErrorText) {
  std::string request = Request;
  std::string target;
  const size_t gt = Request.find('>');
  if (gt != std::string::npos) {
    target = Request.substr(gt + 1);
    request = Request.substr(0, gt);
  }
  std::string start_text;
  std::string end_text;
  std::string rest;
  ScanText(request, "%P%P%S", start_text, end_text, rest);
  if (TrimSpaces(end_text).empty()) return false;
  // Without a start text the read begins at the file's first record.
  const TimeValue start =
      TrimSpaces(start_text).empty() ? file.StartTime() : file.SlotOf(DateOf(start_text));
  const TimeValue end = file.SlotOf(DateOf(end_text));
  std::string step_text;
  std::string sensor_text;
  if (rest.empty() || rest.find_first_of("/:") != std::string::npos) {
    ScanText(rest, "%P%S", step_text, sensor_text);
  } else {
    sensor_text = rest;  // no step given: the text is the sensor list
  }
  const TStep step = StepOf(step_text, file.Interval());
  const std::vector<TRequestSensor> sensors = RequestSensors(file, sensor_text);
  if (!target.empty()) {
    return ReadWorkbook(file, target, start, end, step_text, sensors, Transfer, ErrorText);
  }

  const size_t capacity = Transfer.Continued ? kPieceCapacity : kBlockCapacity;
  std::string& out = Transfer.Buffer;
  out.clear();
  if (Transfer.Continued) out.append(kLastPiece).append("\r\n");
  if (!Transfer.NoTimeColumn) {
    out.append("DATE/TIME");
    for (const TRequestSensor& sensor : sensors) AppendFormat(out, "%P", sensor.Name);
    out.append("\r\n");
  }
  std::string line;
  std::vector<float> record;
  TimeValue slot = start;
  TimeValue last_slot = 0;
  const TRequestSensor* last_sensor = nullptr;
  bool full = false;
  while (slot <= end && slot < file.EndTime()) {
    if (out.size() >= capacity) {
      full = true;
      break;
    }
    line.clear();
    if (!Transfer.NoTimeColumn) AppendFormat(line, "%j", file.RealTimeOf(slot));
    // One read of the whole record serves every sensor of the line.
    const bool read = file.ReadRecord(slot, record);
    bool any = false;
    for (size_t i = 0; i < sensors.size(); ++i) {
      if (!Transfer.NoTimeColumn || i > 0) line.push_back(',');
      const TRequestSensor& sensor = sensors[i];
      if (sensor.Number == 0) {
        line.append("#NAME?");
        continue;
      }
      last_sensor = &sensor;
      last_slot = slot;
      const float value =
          read && sensor.Number <= record.size() ? record[sensor.Number - 1] : MissingValue();
      if (IsMissing(value)) continue;
      AppendFormat(line, "%1.*r", static_cast<int>(sensor.RightDigits), static_cast<double>(value));
      any = true;
    }
    if (any || !Transfer.SkipEmpty) out.append(line).append("\r\n");
    const TimeValue next = step.Next(slot);
    if (next <= slot) break;
    slot = next;
  }
  // The texts are those of the last value read.
  if (last_sensor != nullptr) {
    float value = MissingValue();
    file.ReadValue(last_sensor->Name, last_slot, true, last_sensor->Number, value, InfoText,
                   ErrorText);
  }
  if (Transfer.Continued && full) {
    out.replace(0, 19, FormatText("%j", file.RealTimeOf(slot)).substr(0, 19));
  }
  return true;
}

bool TFileServer::WriteFileData(const std::string& FileName, const std::string& Request,
                                TTransferRequest& Transfer, std::string& InfoText,
                                std::string& ErrorText) {
  InfoText.clear();
  ErrorText.clear();
  std::string full;
  TDataFile* file = DataName(FileName, full) ? FindFile(full) : nullptr;
  if (file == nullptr || Directory.find(full) == Directory.end()) return false;
  bool ok = false;
  try {
    if (Transfer.Binary) {
      TimeValue time = 0;
      ScanText(Request, "%J", time);
      ok = file->WriteBlock(file->SlotOf(time), Transfer.Buffer);
      if (ok) {
        InfoText = "Inserted data into file " + full;
      } else {
        ErrorText = "Error 607: Unable to write data for file " + full;
      }
    } else {
      ok = WriteLines(*file, Request, Transfer, InfoText, ErrorText);
    }
  } catch (...) {
    ok = false;
  }
  CollectMessages(*file);
  PostFileMessages(ErrorText);
  return ok;
}

// The regular layout (values only, one line per step) and the heading
// layout (a heading of sensor names, then a time and values per line). A
// step that does not move forward, or a start that does not scan, writes
// nothing. Every value that cannot be written adds its message 609, and a
// line whose time is not written exactly (month 13, 24:00:00) is refused
// whole with message 611 rather than filed at another time; any such line
// makes the result false. InfoText is that of the last value written.
bool TFileServer::WriteLines(TDataFile& file, const std::string& Request,
                             TTransferRequest& Transfer, std::string& InfoText,
                             std::string& ErrorText) {
  const std::string_view buffer =
      std::string_view(Transfer.Buffer).substr(0, Transfer.Buffer.find('\0'));
  const int length = static_cast<int>(buffer.size());
  std::vector<TRequestSensor> sensors;
  TimeValue slot = 0;
  int32_t step = 0;
  int pos = 1;
  if (Transfer.NoTimeColumn) {
    TimeValue start = 0;
    int at = 1;
    ScanAt(Request, at, "%J%T", start, step);
    if (!DateTimeExact(Request, 1)) {
      ErrorText = UndecodedLineText(file, Request);
      return false;
    }
    if (start == 0 || step < 0) return false;
    if (step == 0) step = file.Interval();
    sensors = RequestSensors(
        file, at <= static_cast<int>(Request.size()) ? Request.substr(at - 1) : std::string());
    slot = file.SlotOf(start);
  } else {
    std::string heading;
    ScanAt(buffer, pos, "%P", heading);  // the time column's heading
    std::string names;
    while (pos <= length && buffer[pos - 1] != '\r' && buffer[pos - 1] != '\n') {
      const int before = pos;
      std::string name;
      ScanAt(buffer, pos, "%P", name);
      AppendFormat(names, "%P", name.empty() ? std::string("?") : name);
      if (pos <= before) break;
    }
    SkipLineEnd(buffer, pos);
    sensors = RequestSensors(file, names);
  }
  bool all_written = true;
  std::string error;
  while (pos <= length) {
    const int line_start = pos;
    if (!Transfer.NoTimeColumn) {
      if (buffer[pos - 1] == '\r' || buffer[pos - 1] == '\n') {  // a blank line
        SkipLineEnd(buffer, pos);
        continue;
      }
      if (!DateTimeExact(buffer, pos)) {
        const size_t end = buffer.find_first_of("\r\n", static_cast<size_t>(pos - 1));
        pos = end == std::string_view::npos ? length + 1 : static_cast<int>(end) + 1;
        AddLine(ErrorText,
                UndecodedLineText(file, buffer.substr(line_start - 1, pos - line_start)));
        all_written = false;
        SkipLineEnd(buffer, pos);
        continue;
      }
      TimeValue time = 0;
      ScanAt(buffer, pos, "%J", time);
      slot = file.SlotOf(time);
    }
    for (const TRequestSensor& sensor : sensors) {
      float value = MissingValue();
      ScanAt(buffer, pos, "%E", value);
      if (sensor.Number == 0) continue;
      if (!file.WriteValue(sensor.Name, slot, true, sensor.Number, value, InfoText, error)) {
        AddLine(ErrorText, error);
        all_written = false;
      }
    }
    SkipLineEnd(buffer, pos);
    if (pos <= line_start) break;
    if (Transfer.NoTimeColumn) {
      const int64_t next = static_cast<int64_t>(slot) + step;
      if (next > INT32_MAX) break;
      slot = static_cast<TimeValue>(next);
    }
  }
  return all_written;
}

bool TFileServer::GetStationSummary(const std::string& Station, bool Short, std::string& Line) {
  Line.clear();
  std::string full;
  TDataFile* file = DataName(Station, full) ? FindFile(full) : nullptr;
  if (file == nullptr || Directory.find(full) == Directory.end()) return false;
  if (Short) {
    Line = FormatText("\"%p\"%D%T%T%B", file->StationName(), static_cast<int>(file->StartDay()),
                      file->TimeOffset(), file->Interval(), file->EndOfInterval());
    for (const TDataSensor& sensor : file->Sensors())
      AppendFormat(Line, "%P%W", sensor.Name, sensor.RightDigits);
  } else {
    Line = FormatText("\"%p\"%D%J%T%T%B%W", file->StationName(), static_cast<int>(file->StartDay()),
                      file->EndTime(), file->TimeOffset(), file->Interval(), file->EndOfInterval(),
                      file->SensorCount());
  }
  return true;
}

// Each record of the rebuilt file takes, when refining, the old record whose
// interval holds its time, and when coarsening the first old record at or
// after it. A read error fails the copy: the old data must not be replaced
// by a shortened copy.
bool TFileServer::CopyData(TDataFile& from, TDataFile& to) {
  if (!from.Open() || !to.Open()) return false;
  std::vector<int> source;
  for (const TDataSensor& sensor : to.Sensors()) {
    int found = -1;
    for (const TDataSensor& old : from.Sensors()) {
      if (SameText(old.Name, sensor.Name)) {
        found = old.Number - 1;
        break;
      }
    }
    source.push_back(found);
  }
  const int64_t old_interval = from.Interval();
  const int64_t new_interval = to.Interval();
  int64_t read_slot = from.StartTime();
  int64_t write_slot = to.StartTime();
  if (to.StartDay() < from.StartDay()) {
    write_slot += (86400 / new_interval) * (from.StartDay() - to.StartDay()) * new_interval;
  } else {
    read_slot += static_cast<int64_t>(to.StartDay() - from.StartDay()) * 86400;
  }
  // Records are read and written in large pieces; each record is re-mapped
  // value by value as raw bytes (missing values stay all ones).
  int64_t old_time = 0;
  int64_t new_time = 0;
  const size_t old_size = static_cast<size_t>(from.RecordSize());
  const size_t new_size = static_cast<size_t>(to.RecordSize());
  std::string record(new_size, '\xFF');
  std::string pending;
  pending.reserve(kCopyChunk + new_size);
  int64_t pending_slot = write_slot;
  auto flush = [&]() {
    const bool ok = pending.empty() || to.WriteRaw(static_cast<TimeValue>(pending_slot), pending);
    pending_slot = write_slot;
    pending.clear();
    return ok;
  };
  auto put = [&]() {
    pending.append(record);
    write_slot += new_interval;
    new_time += new_interval;
    return pending.size() < kCopyChunk || flush();
  };
  const int64_t records_per_read = std::max<int64_t>(1, kCopyChunk / old_size);
  // The same sensors in the same order at the same interval: records move
  // as they are, a piece at a time.
  bool same_layout = new_interval == old_interval && new_size == old_size;
  for (size_t i = 0; i < source.size(); ++i)
    same_layout = same_layout && source[i] == static_cast<int>(i);
  std::string bytes;
  while (read_slot < from.EndTime()) {
    if (!from.ReadRaw(static_cast<TimeValue>(read_slot), records_per_read, bytes)) return false;
    if (bytes.size() < old_size) break;
    if (same_layout) {
      const size_t records = bytes.size() / old_size;
      if (!to.WriteRaw(static_cast<TimeValue>(write_slot),
                       std::string_view(bytes).substr(0, records * old_size)))
        return false;
      write_slot += static_cast<int64_t>(records) * new_interval;
      read_slot += static_cast<int64_t>(records) * old_interval;
      continue;
    }
    for (size_t at = 0; at + old_size <= bytes.size(); at += old_size) {
      const char* in = bytes.data() + at;
      for (size_t i = 0; i < source.size(); ++i) {
        const size_t from_at = 4 * static_cast<size_t>(source[i]);
        if (source[i] >= 0 && from_at + 4 <= old_size) std::memcpy(&record[4 * i], in + from_at, 4);
      }
      if (new_interval <= old_interval) {
        do {
          if (!put()) return false;
        } while (new_time < old_time + old_interval);
      } else if (old_time >= new_time) {
        if (!put()) return false;
      }
      old_time += old_interval;
      read_slot += old_interval;
    }
  }
  if (!flush()) return false;
  return to.Flush() && to.RefreshExtent();
}

// The old file stays on disk (as ".BAK" at the end) until the rebuilt file
// is registered under its name; any failure before that puts the old file
// back, registered as before. The old days before a later start are first
// copied into the archive, as Archive copies them: a rebuild never drops
// data. A new file joins `AuxText1`, as OpenDataFile adds it.
bool TFileServer::RecreateDataFile(const std::string& FileName, const std::string& Header) {
  try {
    std::string full;
    if (!DataName(FileName, full)) return false;
    TEnv* env = Context().Env();
    TDataFile* old = Directory.count(full) != 0 ? FindFile(full) : nullptr;
    const std::string new_name = old != nullptr ? WithExtension(full, ".NEW") : full;
    auto fresh = std::make_unique<TDataFile>(env, new_name, FileName);
    if (!fresh->Build(Header)) {
      CollectMessages(*fresh);
      return false;
    }
    if (old == nullptr) {
      if (!AddFile(std::move(fresh))) return false;
      AddAuxFile(FileName);
      return true;
    }
    const bool archived =
        fresh->StartTime() <= old->StartTime() || old->CopyToArchive(fresh->StartTime());
    if (!archived || !CopyData(*old, *fresh)) {
      CollectMessages(*old);
      CollectMessages(*fresh);
      fresh->EraseFile();
      return false;
    }
    fresh->Close();
    const std::string short_name = old->ShortName();
    std::unique_ptr<TDataFile> previous = Unregister(full);
    previous->Close();
    const std::string path = NativePath(full);
    const std::string backup = NativePath(WithExtension(full, ".BAK"));
    env->Remove(backup);
    const bool moved = env->Rename(path, backup);
    if (moved && env->Rename(NativePath(new_name), path) &&
        AddFile(std::make_unique<TDataFile>(env, full, short_name))) {
      env->Remove(backup);
      return true;
    }
    Unregister(full);
    if (moved) env->Rename(backup, path);
    env->Remove(NativePath(new_name));
    AddFile(std::move(previous));
    return false;
  } catch (...) {
    return false;
  }
}

namespace {

// A parsed spreadsheet target "APP|BOOK.XLS!R1C1".
struct TWorkbookTarget {
  std::string Name;
  int64_t Row = 1;
  int64_t Column = 1;
};

// Reads a positive decimal number at `pos`; false for none or one above
// `limit`.
bool TargetNumber(const std::string& text, size_t& pos, int64_t limit, int64_t& value) {
  const size_t first = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    if (value > limit) return false;
    ++pos;
  }
  return pos > first && value >= 1;
}

// Whether `name` has the extension of a file of this store: a data file, a
// rebuild's new file, an archive or a backup. An export never takes it.
bool IsStoreFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(name).substr(dot);
  for (const char* own : {".DAT", ".NEW", ".OLD", ".BAK"}) {
    if (SameText(ext, own)) return true;
  }
  return false;
}

// The workbook name must be a plain file name: the export never writes
// outside the general data folder.
bool ParseTarget(const std::string& text, TWorkbookTarget& target, std::string& why) {
  const size_t bar = text.find('|');
  const size_t bang = text.rfind('!');
  if (bar == std::string::npos || bang == std::string::npos || bang < bar) {
    why = "the target is not of the form APP|BOOK!R1C1";
    return false;
  }
  target.Name = std::string(TrimSpaces(text.substr(bar + 1, bang - bar - 1)));
  if (target.Name.empty() || HasFolder(target.Name) || target.Name.find(':') != std::string::npos ||
      target.Name.find("..") != std::string::npos ||
      std::any_of(target.Name.begin(), target.Name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < ' '; })) {
    why = "the workbook name is not a plain file name";
    return false;
  }
  if (IsStoreFileName(target.Name)) {
    why = "the name is that of a data file, an archive or a backup";
    return false;
  }
  size_t pos = bang + 1;
  if (pos >= text.size() || (text[pos] != 'R' && text[pos] != 'r') ||
      !TargetNumber(text, ++pos, kExportSheetRows, target.Row) || pos >= text.size() ||
      (text[pos] != 'C' && text[pos] != 'c') ||
      !TargetNumber(text, ++pos, static_cast<int64_t>(kWorkbookMaxColumns), target.Column) ||
      TrimSpaces(text.substr(pos)).size() != 0) {
    why = "the target cell is not R1C1 to R" + std::to_string(kExportSheetRows) + "C" +
          std::to_string(kWorkbookMaxColumns);
    return false;
  }
  return true;
}

// The name of worksheet `number` (1-based): the workbook name, followed by
// the number from the second sheet on, cut to a worksheet name's length and
// with the characters a worksheet name cannot hold replaced.
std::string SheetName(const std::string& book, int number) {
  const std::string suffix = number > 1 ? std::to_string(number) : "";
  std::string name = book.substr(0, 31 - suffix.size());
  for (char& c : name) {
    if (std::string_view("[]:*?/\\'").find(c) != std::string_view::npos) c = '_';
  }
  return name + suffix;
}

// One sheet's writer: rows go to the sheet's current row onwards, from the
// target's column on.
class TExportSheet {
 public:
  TExportSheet(IWorkbook& book, const TWorkbookTarget& target) : Book(book), Target(target) {}

  // Starts worksheet `number` (1-based) at the target's row.
  bool Begin(int number, std::string& why) {
    Sheet = number - 1;
    const std::string name = SheetName(Target.Name, number);
    const bool named = Sheet == 0 ? Book.RenameSheet(0, name, why) : Book.AddSheet(name, why);
    if (!named) return false;
    while (Book.LastRow(Sheet) + 1 < Target.Row) {
      if (!Book.AppendRow(Sheet, {}, why)) return false;
    }
    return true;
  }
  // The next row number of the sheet.
  int64_t Row() const { return Book.LastRow(Sheet) + 1; }
  bool Append(const std::vector<std::string>& cells, std::string& why) {
    std::vector<std::string> row(static_cast<size_t>(Target.Column - 1));
    row.insert(row.end(), cells.begin(), cells.end());
    return Book.AppendRow(Sheet, row, why);
  }

 private:
  IWorkbook& Book;
  const TWorkbookTarget& Target;
  int Sheet = 0;
};

// The number of slots from `start` to `end` by `step`, counted up to
// `limit` + 1 (a step that does not move forward ends the count).
int64_t CountSlots(TimeValue start, TimeValue end, const TStep& step, int64_t limit) {
  int64_t count = 0;
  for (TimeValue slot = start; slot <= end && count <= limit; ++count) {
    const TimeValue next = step.Next(slot);
    if (next <= slot) return count + 1;
    slot = next;
  }
  return count;
}

}  // namespace

// The export writes a new workbook into the general data folder, replacing
// a workbook of that name; any other file of that name is refused. A
// worksheet takes rows up to kExportSheetRows, then the export goes on in a
// new worksheet; a period of more than kExportMaxRows rows of values is
// refused before anything is written. The export ends when the step does
// not move forward. A workbook row 1 cannot be written (the workbook layer
// appends below row 1), so a first row of 1 starts at row 2. The workbook
// is saved every kExportSaveRows rows and at the end, also when a row
// cannot be written.
bool TFileServer::ReadWorkbook(TDataFile& file, const std::string& Target, TimeValue Start,
                               TimeValue End, const std::string& Step,
                               const std::vector<TRequestSensor>& Sensors,
                               const TTransferRequest& Transfer, std::string& ErrorText) {
  TWorkbookTarget target;
  std::string why;
  const std::string prefix = "Unable to export " + file.FileName() + " to a workbook: ";
  if (!ParseTarget(Target, target, why)) {
    ErrorText = prefix + why;
    return false;
  }
  target.Row = std::max<int64_t>(target.Row, 2);
  IWorkbookProvider* provider = Context().Services.Workbooks;
  if (provider == nullptr) {
    ErrorText = prefix + "no workbook support";
    return false;
  }
  const TStep step = StepOf(Step, file.Interval());
  if (CountSlots(Start, End, step, kExportMaxRows) > kExportMaxRows) {
    ErrorText = prefix + "more than " + std::to_string(kExportMaxRows) + " rows";
    return false;
  }
  std::string folder = Context().DataFolder;
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  const std::string path = NativePath(folder + target.Name);
  TEnv* env = Context().Env();
  if (env->Exists(path) && provider->Open(env, path, why) == nullptr) {
    ErrorText = prefix + target.Name + " exists and is not a workbook";
    return false;
  }
  std::unique_ptr<IWorkbook> book = provider->Create();
  if (!book || !book->Save(env, path, why)) {
    ErrorText = prefix + (book ? why : "no workbook");
    return false;
  }
  std::vector<std::string> heading;
  if (Transfer.NoTimeColumn) {
    heading.push_back("Date/Time");
    for (const TRequestSensor& sensor : Sensors) heading.push_back(sensor.Name);
  }
  TExportSheet sheet(*book, target);
  int number = 1;
  bool ok = sheet.Begin(number, why) && (heading.empty() || sheet.Append(heading, why));
  std::vector<std::string> cells;
  std::vector<float> record;
  TimeValue slot = Start;
  for (int64_t rows = 0; ok && slot <= End; ++rows) {
    if (sheet.Row() > kExportSheetRows) {
      ++number;
      ok = sheet.Begin(number, why) && (heading.empty() || sheet.Append(heading, why));
      if (!ok) break;
    }
    cells.assign(1, FormatText("%j", slot));
    const bool read = file.ReadRecord(slot, record);
    for (const TRequestSensor& sensor : Sensors) {
      const float value = read && sensor.Number != 0 && sensor.Number <= record.size()
                              ? record[sensor.Number - 1]
                              : MissingValue();
      if (sensor.Number == 0) {
        cells.push_back("#NAME?");
      } else if (IsMissing(value)) {
        cells.push_back("-");
      } else {
        cells.push_back(
            FormatText("%1.*r", static_cast<int>(sensor.RightDigits), static_cast<double>(value)));
      }
    }
    ok = sheet.Append(cells, why);
    if (ok && (rows + 1) % kExportSaveRows == 0) ok = book->Save(env, path, why);
    const TimeValue next = step.Next(slot);
    if (next <= slot) break;
    slot = next;
  }
  std::string save_why;
  const bool saved = book->Save(env, path, save_why);
  if (!ok || !saved) {
    ErrorText = prefix + (ok ? save_why : why);
    return false;
  }
  return true;
}

}  // namespace qv
