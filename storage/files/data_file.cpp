/*
 * Manages a binary data file of fixed-size records: a little-endian header, one 50-byte entry per
 * sensor, then one record per time slot with a 4-byte float per sensor, so a record's offset
 * follows from its slot. TDataFile opens and locks the file, caches its header, size and start and
 * end times, and maps times to slots and slots to offsets. Writes fill any gap before a record
 * with FF bytes and move the cached end. SetStart rewrites the file through a renamed temporary
 * copy, and Archive first copies the days it cuts into a ".OLD" file.
 */
#include "storage/files/data_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/date_templates.h"
#include "text/fixed_text.h"
#include "text/formatter.h"
#include "text/scanner.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

// Little-endian, low byte first, like every field of the format.
void Put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

// Values are little-endian on disk; on a little-endian host one copy moves
// them (every value of every record passes here).
void Put32(std::string& out, size_t at, uint32_t v) {
  // Little-endian hosts copy the bytes as they are, and other hosts shift byte by byte, so the
  // file looks the same on any host.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data() + at, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
}

uint16_t Get16(std::string_view in, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) |
                               (static_cast<uint8_t>(in[at + 1]) << 8));
}

uint32_t Get32(std::string_view in, size_t at) {
  uint32_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, in.data() + at, 4);
  } else {
    // Bytes are taken from the highest address down, so the byte at at ends up lowest.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  }
  return v;
}

// The text of a zero-padded field: up to its first zero byte.
std::string FieldText(std::string_view field) {
  // A field with no zero byte is taken whole.
  const size_t end = field.find('\0');
  return std::string(field.substr(0, end));
}

void PutText(std::string& out, size_t at, std::string_view text, size_t keep) {
  // The rest of the field keeps the zeros it was made with; writing one byte fewer than the field,
  // as every caller does, leaves a terminator for FieldText.
  text = text.substr(0, keep);
  std::memcpy(out.data() + at, text.data(), text.size());
}

void PutFloat(std::string& out, size_t at, float v) { Put32(out, at, std::bit_cast<uint32_t>(v)); }

float GetFloat(std::string_view in, size_t at) { return std::bit_cast<float>(Get32(in, at)); }

// Room for any float with two decimals.
constexpr size_t kNumberText = 64;

// Midnight of the day of `t` (also for times before the epoch).
TimeValue Midnight(TimeValue t) { return t - ((t % 86400) + 86400) % 86400; }

TimeValue ClampTime(int64_t t) {
  // Out-of-range results saturate at the int32 limits instead of wrapping.
  return static_cast<TimeValue>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

// The folder part of a native path ("." when it has none).
std::string FolderOf(const std::string& path) {
  // "a/b" gives "a", "/b" gives "/", and "b" gives ".".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Fills `out` with `count` FF bytes in pieces, from `at` on.
bool WriteMissing(TRandomFile& out, int64_t at, int64_t count) {
  // One 64 KiB piece is made once and written as often as needed, so a large gap needs no large
  // buffer.
  static const std::string kPiece(65536, '\xFF');
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(count, kPiece.size()));
    if (!out.WriteAt(static_cast<uint64_t>(at), std::string_view(kPiece).substr(0, n)))
      return false;
    at += static_cast<int64_t>(n);
    count -= static_cast<int64_t>(n);
  }
  return true;
}

}  // namespace

std::string TDataHeader::Encode() const {
  std::string out(kDataHeaderSize, '\0');
  // Layout: version at 0, signature 2, station name 4 to 35, start day 36, time offset 38,
  // interval 42, header size 46, record size 50, day size 52, sensor count 56 and end-of-interval
  // flag 58; later bytes stay zero.
  Put16(out, 0, kDataVersion);
  Put16(out, 2, kDataSignature);
  PutText(out, 4, StationName, 31);
  Put16(out, 36, StartDay);
  Put32(out, 38, static_cast<uint32_t>(TimeOffset));
  Put32(out, 42, static_cast<uint32_t>(Interval));
  Put32(out, 46, static_cast<uint32_t>(HeaderSize));
  Put16(out, 50, RecordSize);
  Put32(out, 52, static_cast<uint32_t>(DaySize));
  Put16(out, 56, SensorCount);
  out[58] = EndOfInterval ? 1 : 0;
  return out;
}

// A start day past the last day a time value holds (January 2038) cannot
// be a file this system wrote, and its times would not be representable.
bool TDataHeader::Consistent() const {
  // The sizes must agree with the sensor count: 3 sensors at an interval of 900 need records of 12
  // bytes and days of 3 * 4 * 96 = 1152 bytes.
  if (SensorCount < 1 || SensorCount > kMaxDataSensors || Interval < 1) return false;
  if (StartDay > std::numeric_limits<TimeValue>::max() / 86400) return false;
  return HeaderSize == kDataHeaderSize + kSensorEntrySize * SensorCount &&
         RecordSize == 4 * SensorCount && DaySize == SensorCount * 4 * (86400 / Interval);
}

std::string EncodeSensorEntry(const TDataSensor& sensor) {
  std::string out(kSensorEntrySize, '\0');
  // The name splits at its first dot, so "A.B.C" stores A and B.C, and a name without a dot is
  // stored whole with an empty second field.
  const size_t dot = sensor.Name.find('.');
  const std::string_view name(sensor.Name);
  PutText(out, 0, name.substr(0, dot), 31);
  if (dot != std::string::npos) PutText(out, 32, name.substr(dot + 1), 15);
  Put16(out, 48, sensor.RightDigits);
  return out;
}

TDataSensor DecodeSensorEntry(std::string_view entry, uint16_t number) {
  TDataSensor sensor;
  // The dot is always put back, so a name stored without one reads back as "WL.".
  sensor.Name = FieldText(entry.substr(0, 32)) + "." + FieldText(entry.substr(32, 16));
  sensor.RightDigits = Get16(entry, 48);
  sensor.Number = number;
  return sensor;
}

// The stored name keeps what the table can hold, so that a name read back
// from the file equals the name registered for it.
static std::string StoredName(const std::string& name) {
  TDataSensor sensor{name, 0, 0};
  // Example: "WL" is registered as "WL.", and an over-long first part is cut to 31 bytes, exactly
  // as a later read of the file returns it.
  return DecodeSensorEntry(EncodeSensorEntry(sensor), 0).Name;
}

// An absolute start date (one that begins with a digit) must be a date of
// the calendar as written: the scanner would carry 31/12/2003 into July
// 2005. Words such as TODAY are taken as they are.
static bool StartDateExact(std::string_view definition, int at) {
  // at is the 1-based scan position; leading spaces are skipped, and then the first character
  // decides between a date and a word.
  size_t i = static_cast<size_t>(at - 1);
  while (i < definition.size() && definition[i] == ' ') ++i;
  if (i >= definition.size() || definition[i] < '0' || definition[i] > '9') return true;
  return DateExact(definition, static_cast<int>(i) + 1);
}

bool ParseDefinition(std::string_view definition, TimeValue now, TDataHeader& header,
                     std::vector<TDataSensor>& sensors) {
  // Anything after a zero byte is ignored.
  definition = definition.substr(0, definition.find('\0'));
  std::string station;
  TimeValue start = now;
  int32_t offset = 0;
  int32_t interval = 0;
  bool end_of_interval = false;
  int pos = 1;
  ScanAt(definition, pos, "\"%S\"", station);
  if (!StartDateExact(definition, pos)) return false;
  ScanAt(definition, pos, "%Q%T%T%B", start, offset, interval, end_of_interval);
  sensors.clear();
  while (pos <= static_cast<int>(definition.size())) {
    const int before = pos;
    std::string name;
    uint16_t digits = 0;
    ScanAt(definition, pos, "%P%W", name, digits);
    if (pos <= before) break;  // a line end: the definition is one line
    // An empty name takes no sensor number.
    if (name.empty()) continue;
    // More sensors than the format allows refuse the whole definition rather than dropping some.
    if (sensors.size() >= static_cast<size_t>(kMaxDataSensors)) return false;
    // Sensors are numbered from 1 in the order given.
    sensors.push_back({StoredName(name), digits, static_cast<uint16_t>(sensors.size() + 1)});
  }
  // The start must not be before the epoch, and its day must fit the 16-bit field, so start /
  // 86400 can be at most 65535.
  if (interval < 1 || sensors.empty() || start < 0 || start / 86400 > 65535) return false;
  header = TDataHeader{};
  header.StationName = station.substr(0, 31);
  header.StartDay = static_cast<uint16_t>(start / 86400);
  header.TimeOffset = offset;
  header.Interval = interval;
  header.SensorCount = static_cast<uint16_t>(sensors.size());
  header.HeaderSize = kDataHeaderSize + kSensorEntrySize * header.SensorCount;
  header.RecordSize = static_cast<uint16_t>(4 * header.SensorCount);
  // An interval that does not divide a day loses the remainder: 7 seconds give 12342 records a
  // day.
  header.DaySize = header.RecordSize * (86400 / interval);
  header.EndOfInterval = end_of_interval;
  return true;
}

TDataFile::TDataFile(TEnv* env, std::string FileName, std::string ShortName)
    : Env_(env), FileName_(std::move(FileName)), ShortName_(std::move(ShortName)) {}

TDataFile::~TDataFile() { Close(); }

void TDataFile::AddMessage(const std::string& message) {
  // Messages are joined with CRLF.
  if (!Messages_.empty()) Messages_.append("\r\n");
  Messages_.append(message);
}

std::string TDataFile::TakeMessages() {
  std::string out;
  // Swapping hands over the text and leaves the collection empty for the next call.
  out.swap(Messages_);
  return out;
}

// The file is locked before its header is read: a file that another open
// holds (a running server, or qvdat) is neither read nor changed here.
bool TDataFile::Open() {
  if (IsOpen()) return true;
  std::unique_ptr<TRandomFile> file = Env_->OpenRandom(NativePath(FileName_), false);
  // A file that cannot be opened at all falls through to Adopt, which reports it as Error 604.
  if (file != nullptr && !file->TryLock()) {
    file->Close();
    AddMessage(HeldText());
    return false;
  }
  return Adopt(std::move(file));
}

bool TDataFile::Adopt(std::unique_ptr<TRandomFile> file) {
  // Any file held before is closed first, and on failure File_ is left empty.
  Close();
  File_ = std::move(file);
  if (File_ != nullptr && ReadHeader()) return true;
  if (File_ != nullptr) File_->Close();
  File_.reset();
  AddMessage("Error 604: Unable to read header from file " + FileName_);
  return false;
}

std::string TDataFile::HeldText() const {
  return "Unable to open " + FileName_ + ": the file is held by a running server";
}

bool TDataFile::HeldElsewhere() {
  if (IsOpen()) return false;
  std::unique_ptr<TRandomFile> file = Env_->OpenRandom(NativePath(FileName_), false);
  // The probe handle closes on return. A file that does not exist counts as not held, so Build may
  // create it, and a file this object has open is never reported as held elsewhere.
  return file != nullptr && !file->TryLock();
}

bool TDataFile::EnsureOpen() { return IsOpen() || Open(); }

bool TDataFile::Close() {
  if (!IsOpen()) return true;
  // File_ is dropped even when closing fails; the result only reports the failure.
  const bool ok = File_->Close();
  File_.reset();
  return ok;
}

void TDataFile::ClearHeader() {
  Header_ = TDataHeader{};
  Sensors_.clear();
  FileSize_ = 0;
  StartTime_ = EndTime_ = 0;
  EmptyRecord_.clear();
}

// Every field is checked before it is used, and the file must hold the
// whole header and sensor table it declares.
bool TDataFile::ReadHeader() {
  ClearHeader();
  std::string bytes;
  // Only the signature is checked here, not the version; Consistent checks the remaining fields.
  if (!File_->ReadAt(0, kDataHeaderSize, bytes) || bytes.size() < kDataHeaderSize ||
      Get16(bytes, 2) != kDataSignature)
    return false;
  TDataHeader h;
  h.StationName = FieldText(std::string_view(bytes).substr(4, 32));
  h.StartDay = Get16(bytes, 36);
  h.TimeOffset = static_cast<int32_t>(Get32(bytes, 38));
  h.Interval = static_cast<int32_t>(Get32(bytes, 42));
  h.HeaderSize = static_cast<int32_t>(Get32(bytes, 46));
  h.RecordSize = Get16(bytes, 50);
  h.DaySize = static_cast<int32_t>(Get32(bytes, 52));
  h.SensorCount = Get16(bytes, 56);
  h.EndOfInterval = bytes[58] != 0;
  if (!h.Consistent()) return false;
  const int64_t size = File_->Size();
  // A file shorter than its declared header, or past the format's size limit, is refused.
  if (size < h.HeaderSize || size > kMaxDataFileSize) return false;
  std::string table;
  // Consistent has tied HeaderSize to the sensor count, so the table holds exactly the declared
  // entries.
  const size_t table_size = static_cast<size_t>(h.HeaderSize - kDataHeaderSize);
  if (!File_->ReadAt(kDataHeaderSize, table_size, table) || table.size() != table_size)
    return false;
  // Header_ is set only after every check passes, so a failed read leaves the cleared header.
  Header_ = h;
  for (uint16_t i = 0; i < h.SensorCount; ++i) {
    Sensors_.push_back(DecodeSensorEntry(std::string_view(table).substr(i * 50u, 50), i + 1));
  }
  FileSize_ = size;
  ComputeExtent();
  return true;
}

void TDataFile::ComputeExtent() {
  // Example: start day 20000, 12-byte records and 25 whole records after the header give EndTime_
  // = StartTime_ + 25 * interval, one interval past the last record's slot; a partial trailing
  // record does not count.
  StartTime_ = static_cast<TimeValue>(Header_.StartDay) * 86400;
  EndTime_ = StartTime_;
  if (Header_.RecordSize > 0 && FileSize_ > Header_.HeaderSize) {
    const int64_t records = (FileSize_ - Header_.HeaderSize) / Header_.RecordSize;
    EndTime_ = ClampTime(StartTime_ + records * Header_.Interval);
  }
  // EmptyRecord_ sets ReadRecord's read size, and LastOffset_ 0 switches off the OffsetOf
  // shortcut, since the layout may have changed.
  EmptyRecord_.assign(Header_.RecordSize, '\xFF');
  LastSlot_ = 0;
  LastOffset_ = 0;
}

bool TDataFile::RefreshExtent() {
  if (!EnsureOpen()) return false;
  const int64_t size = File_->Size();
  // A negative size means the size could not be read, and the old extent is kept.
  if (size < 0) return false;
  FileSize_ = size;
  ComputeExtent();
  return true;
}

bool TDataFile::Build(std::string_view Definition) {
  TDataHeader header;
  std::vector<TDataSensor> sensors;
  if (!ParseDefinition(Definition, Env_->Now(), header, sensors)) {
    AddMessage("Error 102: Unable to create " + FileName_);
    return false;
  }
  // Rebuilding a file that another process holds is refused before anything is written.
  if (HeldElsewhere()) {
    AddMessage(HeldText());
    return false;
  }
  Close();
  std::string bytes = header.Encode();
  for (const TDataSensor& sensor : sensors) bytes.append(EncodeSensorEntry(sensor));
  const std::string path = NativePath(FileName_);
  Env_->CreateFolders(FolderOf(path));
  // The file is written in one atomic write and File_ stays closed, so the next EnsureOpen opens
  // and locks the new file and reads its header back.
  if (!Env_->WriteFileAtomic(path, bytes)) {
    AddMessage("Error 102: Unable to create " + FileName_);
    return false;
  }
  Header_ = header;
  Sensors_ = sensors;
  FileSize_ = header.HeaderSize;
  ComputeExtent();
  return true;
}

bool TDataFile::EraseFile() {
  Close();
  return Env_->Remove(NativePath(FileName_));
}

TimeValue TDataFile::SlotOf(TimeValue T) const {
  const int64_t interval = std::max<int32_t>(Header_.Interval, 1);
  // Start of interval, interval 900 and offset 0: T = 1000 gives slot 900. End of interval: T =
  // 1000 gives v = 1899 and slot 1800 - 900 = 900, while T = 900 gives slot 0, so a reading
  // stamped at an interval's end lands in that interval's slot.
  const int64_t u = static_cast<int64_t>(T) - Header_.TimeOffset;
  if (!Header_.EndOfInterval) return ClampTime(u - u % interval);
  const int64_t v = u + interval - 1;
  return ClampTime(v - v % interval - interval);
}

TimeValue TDataFile::RealTimeOf(TimeValue Slot) const {
  int64_t t = static_cast<int64_t>(Slot) + Header_.TimeOffset;
  // This is the inverse of SlotOf: an end-of-interval file reports the slot's end, so slot 900
  // becomes 1800.
  if (Header_.EndOfInterval) t += Header_.Interval;
  return ClampTime(t);
}

int64_t TDataFile::OffsetOf(TimeValue Slot) const {
  // When the slot follows the last one written, the offset is the last offset plus one record,
  // with no division; LastOffset_ 0 means there is no last write, since no record lies at offset
  // 0.
  if (LastOffset_ != 0 && static_cast<int64_t>(Slot) == LastSlot_ + int64_t{Header_.Interval})
    return LastOffset_ + Header_.RecordSize;
  const int64_t interval = std::max<int32_t>(Header_.Interval, 1);
  // Example: 12-byte records and a slot three intervals after the start give HeaderSize + 36,
  // while a slot before the start gives an offset inside the header, which callers check.
  return Header_.HeaderSize + ((static_cast<int64_t>(Slot) - StartTime_) / interval) *
                                  static_cast<int64_t>(Header_.RecordSize);
}

bool TDataFile::GrowthAllowed(int64_t offset) const {
  if (offset <= FileSize_) return true;
  const int64_t gap = offset - FileSize_;
  // Example: an interval of 900 gives 96 records a day, so the gap may span at most 96 *
  // kMaxGrowthDays records and kMaxGrowthBytes bytes.
  const int64_t per_day = std::max<int64_t>(1, 86400 / Header_.Interval);
  return gap <= kMaxGrowthBytes && gap / Header_.RecordSize <= per_day * kMaxGrowthDays;
}

bool TDataFile::ExtendTo(int64_t offset) {
  if (offset <= FileSize_) return true;
  // The gap up to the new record is filled with FF bytes, the same bytes every empty record holds.
  if (!WriteMissing(*File_, FileSize_, offset - FileSize_)) return false;
  FileSize_ = offset;
  return true;
}

// A record before the start has no place in the file and is refused; a
// record far past the end, or one that would pass the 32-bit offsets of the
// format, is refused too rather than filling the disk or wrapping.
bool TDataFile::RecordPlace(TimeValue slot, int64_t& offset) {
  if (!EnsureOpen() || slot < StartTime_) return false;
  offset = OffsetOf(slot);
  // An offset below HeaderSize means a slot before the start, and the end check keeps offsets
  // within the format's limit.
  if (offset < Header_.HeaderSize || offset + Header_.RecordSize > kMaxDataFileSize) return false;
  return GrowthAllowed(offset);
}

bool TDataFile::WriteRecordBytes(TimeValue slot, int64_t offset) {
  const int64_t size = Header_.RecordSize;
  if (!ExtendTo(offset)) return false;
  if (!File_->WriteAt(static_cast<uint64_t>(offset), Bytes_)) return false;
  // Only a write past the end moves FileSize_ and EndTime_; a rewrite inside the file leaves them
  // unchanged.
  if (offset + size > FileSize_) {
    FileSize_ = offset + size;
    const TimeValue start = StartTime_;
    const int64_t records = (FileSize_ - Header_.HeaderSize) / size;
    EndTime_ = ClampTime(start + records * Header_.Interval);
  }
  // These are remembered so that OffsetOf for the next slot can skip the division.
  LastSlot_ = slot;
  LastOffset_ = offset;
  return true;
}

bool TDataFile::PutRecord(TimeValue slot, std::vector<float>& record, bool complete) {
  int64_t offset = 0;
  if (!RecordPlace(slot, offset)) return false;
  const int64_t size = Header_.RecordSize;
  std::string& bytes = Bytes_;
  bytes.assign(static_cast<size_t>(size), '\xFF');
  // For a partial record inside the file, each value marked keep takes the stored value, and
  // record is changed in place so the caller sees the merged record; past the end nothing is
  // stored, so keep becomes missing.
  if (!complete && offset < FileSize_) {
    if (!File_->ReadAt(static_cast<uint64_t>(offset), bytes.size(), Scratch_)) return false;
    for (size_t i = 0; i < record.size(); ++i) {
      if (IsKeep(record[i]))
        record[i] = 4 * i + 4 <= Scratch_.size() ? GetFloat(Scratch_, 4 * i) : MissingValue();
    }
  }
  for (size_t i = 0; i < record.size(); ++i) {
    // Keep markers that remain are never written; they go to disk as missing.
    PutFloat(bytes, 4 * i, IsKeep(record[i]) ? MissingValue() : record[i]);
  }
  return WriteRecordBytes(slot, offset);
}

// The stored record is copied as bytes and one value put in: a stored value
// with the bits of KeepValue is written as missing, as PutRecord does.
bool TDataFile::PutValue(TimeValue slot, size_t index, float value) {
  int64_t offset = 0;
  if (!RecordPlace(slot, offset)) return false;
  const size_t size = static_cast<size_t>(Header_.RecordSize);
  Bytes_.assign(size, '\xFF');
  if (offset < FileSize_) {
    if (!File_->ReadAt(static_cast<uint64_t>(offset), size, Scratch_)) return false;
    const size_t values = static_cast<size_t>(SensorCount());
    // Only whole 4-byte values that the read returned are copied, at most one per sensor, so a
    // short read of 10 bytes keeps 8.
    const size_t kept = std::min({Scratch_.size(), size, 4 * values}) / 4 * 4;
    Bytes_.replace(0, kept, Scratch_, 0, kept);
    for (size_t at = 0; at < kept; at += 4) {
      if (Get32(Bytes_, at) == kKeepBits) Put32(Bytes_, at, kMissingBits);
    }
  }
  // index must be below the sensor count, which WriteValue checks.
  PutFloat(Bytes_, 4 * index, value);
  return WriteRecordBytes(slot, offset);
}

bool TDataFile::WriteValue(const std::string& SensorName, TimeValue T, bool IsSlot, int Sensor,
                           float Value, std::string& InfoText, std::string& ErrorText) {
  // IsSlot means T is already a slot time; otherwise SlotOf places it.
  const TimeValue slot = IsSlot ? T : SlotOf(T);
  bool ok = EnsureOpen() && Sensor >= 1 && Sensor <= SensorCount();
  if (ok)
    ok = PutValue(slot, static_cast<size_t>(Sensor - 1), IsKeep(Value) ? MissingValue() : Value);
  if (ok) {
    // "Inserted value: "%p" for %j is "%1.*r"", joined piece by piece: this
    // runs for every stored value. "%1.*r" prints no NaN and never pads.
    InfoText.assign("Inserted value: \"").append(SensorName).append("\" for ");
    InfoText.append(SlotText(slot)).append(" is \"");
    char number[kNumberText];
    const auto printed = FixedText(number, number + sizeof number, Value, 2);
    // A NaN, or a value FixedText cannot print, leaves the quotes empty.
    if (!std::isnan(Value) && printed.ec == std::errc()) InfoText.append(number, printed.ptr);
    InfoText.push_back('"');
  } else {
    ErrorText = FormatText("Error 609: Unable to insert data into \"%p\" for \"%p\" for %j",
                           FileName_, SensorName, slot);
  }
  return ok;
}

const std::string& TDataFile::SlotText(TimeValue slot) {
  const TDateTemplates& dates = CurrentDateTemplates();
  const char separators[2] = {dates.DateSeparator, dates.TimeSeparator};
  // The text is remade only when the slot or a date or time separator changes, so a run of values
  // for one slot formats the time once; the returned reference holds until the next call.
  if (SlotText_.empty() || slot != SlotTextSlot_ ||
      std::memcmp(separators, SlotTextSeparators_, 2) != 0) {
    SlotText_ = FormatText("%j", slot);
    SlotTextSlot_ = slot;
    std::memcpy(SlotTextSeparators_, separators, 2);
  }
  return SlotText_;
}

bool TDataFile::ReadValue(const std::string& SensorName, TimeValue T, bool IsSlot, int Sensor,
                          float& Value, std::string& InfoText, std::string& ErrorText) {
  const TimeValue slot = IsSlot ? T : SlotOf(T);
  // A closed file, a bad sensor number, or a slot before the start or past the end all give
  // missing and success; only a failed read is an error.
  Value = MissingValue();
  bool ok = true;
  if (IsOpen() && Sensor >= 1 && Sensor <= SensorCount() && slot >= StartTime_) {
    const int64_t at = OffsetOf(slot) + 4 * (Sensor - 1);
    if (at + 4 <= FileSize_) {
      ok = File_->ReadAt(static_cast<uint64_t>(at), 4, Scratch_);
      if (ok && Scratch_.size() == 4) Value = GetFloat(Scratch_, 0);
    }
  }
  if (ok) {
    InfoText = FormatText("Read data value: \"%p\" for %j is \"%1.*r\"", SensorName, slot, 2,
                          static_cast<double>(Value));
  } else {
    ErrorText = FormatText("Error 608: Unable to read data from \"%p\" for \"%p\" for %j",
                           FileName_, SensorName, slot);
  }
  return ok;
}

bool TDataFile::ReadRecord(TimeValue Slot, std::vector<float>& Values) {
  Values.assign(static_cast<size_t>(SensorCount()), MissingValue());
  // As in ReadValue, a missing record is not an error: every value stays missing.
  if (!IsOpen() || Slot < StartTime_) return true;
  const int64_t at = OffsetOf(Slot);
  if (at + Header_.RecordSize > FileSize_) return true;
  if (!File_->ReadAt(static_cast<uint64_t>(at), EmptyRecord_.size(), Scratch_)) return false;
  // A short read fills only the values it covers.
  for (size_t i = 0; 4 * i + 4 <= Scratch_.size() && i < Values.size(); ++i)
    Values[i] = GetFloat(Scratch_, 4 * i);
  return true;
}

bool TDataFile::ReadRaw(TimeValue Slot, int64_t Count, std::string& Bytes) {
  Bytes.clear();
  // A closed file is a failure, while an empty range or a slot before the start is a success with
  // no bytes.
  if (!IsOpen() || Slot < StartTime_ || Count <= 0) return IsOpen();
  const int64_t at = OffsetOf(Slot);
  // Only whole records the file holds are read, so a slot past the end gives no bytes.
  const int64_t records = std::min(Count, (FileSize_ - at) / Header_.RecordSize);
  if (records <= 0) return true;
  return File_->ReadAt(static_cast<uint64_t>(at), static_cast<size_t>(records * Header_.RecordSize),
                       Bytes);
}

bool TDataFile::WriteRaw(TimeValue Slot, std::string_view Bytes) {
  if (!EnsureOpen() || Slot < StartTime_ || Bytes.size() % Header_.RecordSize != 0) return false;
  const int64_t offset = OffsetOf(Slot);
  const int64_t end = offset + static_cast<int64_t>(Bytes.size());
  // Only the gap before offset is limited; the block itself may run past the end by any amount up
  // to the size limit.
  if (end > kMaxDataFileSize || !GrowthAllowed(offset)) return false;
  if (!ExtendTo(offset) || !File_->WriteAt(static_cast<uint64_t>(offset), Bytes)) return false;
  if (end > FileSize_) {
    FileSize_ = end;
    const int64_t records = (FileSize_ - Header_.HeaderSize) / Header_.RecordSize;
    EndTime_ = ClampTime(StartTime_ + records * Header_.Interval);
  }
  // Raw writes do not set LastSlot_, so the OffsetOf shortcut is switched off.
  LastOffset_ = 0;
  return true;
}

bool TDataFile::WriteRecord(TimeValue Slot, const std::vector<float>& Values) {
  std::vector<float> record = Values;
  // A shorter vector is padded with missing and a longer one is cut; complete makes keep markers
  // missing without reading the stored record.
  record.resize(static_cast<size_t>(SensorCount()), MissingValue());
  return PutRecord(Slot, record, true);
}

// Four bytes per number; when the block runs past the end of the file its
// last record is completed with missing values, so the file always ends on
// a whole record and no stored value is overwritten by padding.
bool TDataFile::WriteBlock(TimeValue StartSlot, std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));
  std::string block;
  int pos = 1;
  // At most 65535 characters are scanned, and scanning stops once kBlockBytes bytes of values are
  // made.
  const int length = static_cast<int>(std::min<size_t>(Text.size(), 65535));
  const std::string_view text = Text.substr(0, static_cast<size_t>(length));
  while (pos <= length && block.size() < kBlockBytes) {
    const char c = text[static_cast<size_t>(pos - 1)];
    if (c == '\r' || c == '\n') {  // line ends between numbers
      ++pos;
      continue;
    }
    const int before = pos;
    float value = MissingValue();
    ScanAt(text, pos, "%E", value);
    // A character the scan cannot take is stepped over and still yields one value, which is the
    // missing value unless the scan set one.
    if (pos <= before) ++pos;
    block.append(4, '\0');
    PutFloat(block, block.size() - 4, IsKeep(value) ? MissingValue() : value);
  }
  // The file is checked only after the text is parsed, and an empty block writes nothing.
  if (!EnsureOpen() || StartSlot < StartTime_) return false;
  if (block.empty()) return true;
  const int64_t offset = OffsetOf(StartSlot);
  int64_t end = offset + static_cast<int64_t>(block.size());
  if (end > FileSize_) {
    const int64_t size = Header_.RecordSize;
    // Example: 12-byte records and a block ending 30 bytes past the header round up to 36, so 6 FF
    // bytes complete the last record.
    const int64_t whole = ((end - Header_.HeaderSize + size - 1) / size) * size;
    block.append(static_cast<size_t>(Header_.HeaderSize + whole - end), '\xFF');
    end = Header_.HeaderSize + whole;
  }
  if (end > kMaxDataFileSize || !GrowthAllowed(offset)) return false;
  if (!ExtendTo(offset) || !File_->WriteAt(static_cast<uint64_t>(offset), block)) return false;
  if (end > FileSize_) FileSize_ = end;
  const int64_t records = (FileSize_ - Header_.HeaderSize) / Header_.RecordSize;
  EndTime_ = ClampTime(StartTime_ + records * Header_.Interval);
  LastOffset_ = 0;
  // Unlike the other writes, a block is synced to disk before success is reported.
  return File_->Sync();
}

bool TDataFile::ReadBlock(TimeValue StartSlot, TimeValue EndSlot, std::string& Buffer) {
  // The first 4 bytes hold the real time of the first record not returned, or 0 when every
  // requested record fits.
  Buffer.assign(4, '\0');
  if (!IsOpen() || StartSlot < StartTime_) return false;
  const int64_t offset = OffsetOf(StartSlot);
  if (offset >= FileSize_) return false;
  // EndSlot is included, so the range ends one interval after it and never goes past the file's
  // last record.
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(EndSlot) + Header_.Interval, EndTime_);
  const int64_t records = std::max<int64_t>(0, (end - StartSlot) / Header_.Interval);
  const int64_t fits = static_cast<int64_t>(kBlockBytes) / Header_.RecordSize;
  const int64_t count = std::min(records, fits);
  if (count == 0) return false;
  // Example: when 500 records are wanted and 300 fit, 300 are returned and the real time of
  // StartSlot plus 300 intervals goes first.
  if (count < records) {
    Put32(Buffer, 0,
          static_cast<uint32_t>(RealTimeOf(ClampTime(StartSlot + count * Header_.Interval))));
  }
  std::string bytes;
  if (!File_->ReadAt(static_cast<uint64_t>(offset), static_cast<size_t>(count * Header_.RecordSize),
                     bytes))
    return false;
  Buffer.append(bytes);
  return !bytes.empty();
}

// With no file open there is nothing to flush, which counts as success.
bool TDataFile::Flush() { return !IsOpen() || File_->Sync(); }

bool TDataFile::CopyRange(TRandomFile& target, int64_t target_at, int64_t from, int64_t to) {
  std::string piece;
  while (from < to) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(to - from, kCopyPiece));
    // A short read fails the copy rather than writing fewer bytes.
    if (!File_->ReadAt(static_cast<uint64_t>(from), n, piece) || piece.size() != n) return false;
    if (!target.WriteAt(static_cast<uint64_t>(target_at), piece)) return false;
    from += static_cast<int64_t>(n);
    target_at += static_cast<int64_t>(n);
  }
  return true;
}

// The new content goes into a file beside this one, is flushed to disk and
// renamed over the file: a crash or a full disk at any moment leaves either
// the old file or the new one, never a mixture.
//
// The new file is locked before it takes the name and stays open as this
// file afterwards, so the lock on the name never lapses.
bool TDataFile::ReplaceWith(const TDataHeader& header, int64_t gap, int64_t from, int64_t to) {
  const std::string path = NativePath(FileName_);
  const std::string temp = path + ".tmp";
  if (!File_->Sync()) return false;
  // Any temp file left from before is removed first.
  Env_->Remove(temp);
  std::unique_ptr<TRandomFile> out = Env_->OpenRandom(temp, true);
  bool ok = out != nullptr && out->TryLock();
  if (ok) {
    std::string head = header.Encode();
    for (const TDataSensor& sensor : Sensors_) head.append(EncodeSensorEntry(sensor));
    ok = out->Truncate(0) && out->WriteAt(0, head);
    if (!ok) AddMessage("Error 605: Unable to write header for file " + FileName_);
  }
  // The new file holds the header, then gap FF bytes for the slots added before the old start,
  // then bytes from..to of the old file; each step runs only if the ones before succeeded.
  ok = ok && WriteMissing(*out, header.HeaderSize, gap) &&
       CopyRange(*out, header.HeaderSize + gap, from, to) && out->Sync();
  // On any failure the temp file is removed, and File_ stays on the old file, which was not
  // changed.
  if (!ok || !Env_->Rename(temp, path)) {
    if (out != nullptr) out->Close();
    Env_->Remove(temp);
    return false;
  }
  // Syncing the folder makes the rename itself durable.
  Env_->SyncFolder(FolderOf(path));
  // Adopt closes the old handle and reads the header back from the new file, so all cached state
  // follows the new layout.
  return Adopt(std::move(out));
}

int64_t TDataFile::RecordsEnd() const {
  // This is the end of the last whole record; a partial trailing record is left out.
  return Header_.HeaderSize +
         ((FileSize_ - Header_.HeaderSize) / Header_.RecordSize) * Header_.RecordSize;
}

// A record's place is its time: a start moved by part of an interval would
// put every record at another time, so such a move is refused.
bool TDataFile::WholeRecordMove(TimeValue n) {
  // Both starts are midnights, so an interval that divides a day always passes, while an interval
  // of 7 seconds fails, since a day is 12342.86 records.
  if ((static_cast<int64_t>(n) - StartTime_) % Header_.Interval == 0) return true;
  if (RecordsEnd() <= Header_.HeaderSize) return true;  // no record to move
  AddMessage(FormatText(
      "Unable to move the start of %p to %j: the move is not a whole number of records of %t",
      FileName_, n, Header_.Interval));
  return false;
}

bool TDataFile::SetStart(TimeValue NewStart) {
  const TimeValue n = Midnight(NewStart);
  if (!EnsureOpen()) return false;
  if (n == StartTime_) return true;
  // The new start must fit the 16-bit start day.
  if (n < 0 || n / 86400 > 65535 || !WholeRecordMove(n)) return false;
  TDataHeader header = Header_;
  header.StartDay = static_cast<uint16_t>(n / 86400);
  const int64_t records_end = RecordsEnd();
  if (n > StartTime_) {
    // The shortcut is switched off so that OffsetOf computes from the start.
    LastOffset_ = 0;
    // Moving forward drops the records before the new start: one day of 12-byte records at 900
    // seconds drops the bytes from HeaderSize up to HeaderSize + 1152, and a start past the last
    // record leaves no records.
    const int64_t from = std::min<int64_t>(OffsetOf(n), records_end);
    return ReplaceWith(header, 0, from, records_end);
  }
  int64_t gap = 0;
  if (records_end > Header_.HeaderSize) {
    // Moving back puts one FF record before the old first record for each slot between the starts:
    // one day at 900 seconds with 12-byte records is 1152 bytes, and a file without records needs
    // none.
    gap = ((static_cast<int64_t>(StartTime_) - n) / Header_.Interval) * Header_.RecordSize;
  }
  if (records_end + gap > kMaxDataFileSize) return false;
  return ReplaceWith(header, gap, Header_.HeaderSize, records_end);
}

std::string TDataFile::ArchiveName() const {
  size_t folder = FileName_.find_last_of("\\/");
  folder = folder == std::string::npos ? 0 : folder + 1;
  const size_t dot = FileName_.rfind('.');
  // A dot in the folder part is not an extension: "d.x/FILE" gives "d.x/FILE.OLD", and
  // "d/STN1.DAT" gives "d/STN1.OLD".
  const size_t cut = dot == std::string::npos || dot < folder ? FileName_.size() : dot;
  return FileName_.substr(0, cut) + ".OLD";
}

namespace {

// Whether two headers describe the same layout (all but the start day).
bool SameLayout(const TDataFile& a, const TDataFile& b) {
  TDataHeader x = a.Header();
  TDataHeader y = b.Header();
  // The start days are zeroed, so the encodings compare everything else, station name included.
  x.StartDay = y.StartDay = 0;
  if (x.Encode() != y.Encode() || a.Sensors().size() != b.Sensors().size()) return false;
  for (size_t i = 0; i < a.Sensors().size(); ++i) {
    const TDataSensor& s = a.Sensors()[i];
    const TDataSensor& t = b.Sensors()[i];
    // Sensor numbers are not compared; only the names and digits, in order.
    if (s.Name != t.Name || s.RightDigits != t.RightDigits) return false;
  }
  return true;
}

// A free name for an archive that cannot be extended: "NAME-1.OLD", ...
std::string FreeArchiveName(TEnv& env, const std::string& archive) {
  // The ".OLD" suffix is cut off: "STN1.OLD" leads to "STN1-1.OLD", then "STN1-2.OLD", and the
  // first name that does not exist is used.
  const std::string base = archive.substr(0, archive.size() - 4);
  for (int i = 1;; ++i) {
    std::string name = base + "-" + std::to_string(i) + ".OLD";
    if (!env.Exists(name)) return name;
  }
}

}  // namespace

// The data file is cut only once the archive holds the days on disk.
bool TDataFile::Archive(TimeValue NewStart) {
  TimeValue n = Midnight(NewStart);
  // A new start at or past the end would archive every record and leave none, so it is refused.
  if (!EnsureOpen() || n >= EndTime_) return false;
  // A new start before the file's start is raised to it, and then there is nothing to do.
  n = std::max(n, StartTime_);
  if (n == StartTime_) return true;
  // The copy to the archive must succeed before SetStart cuts the days from this file.
  return WholeRecordMove(n) && CopyToArchive(n) && SetStart(n);
}

// The archive grows by the days of the data file when it continues where
// they begin; an archive of another layout or with a hole is kept under a
// name of its own.
bool TDataFile::CopyToArchive(TimeValue NewStart) {
  const TimeValue n = Midnight(NewStart);
  if (!EnsureOpen()) return false;
  if (n <= StartTime_) return true;
  // cut ends the bytes to archive: the header, the table and every record before the new start.
  const int64_t cut = std::min(OffsetOf(n), RecordsEnd());
  if (cut <= Header_.HeaderSize) return true;
  if (!File_->Sync()) return false;
  const std::string archive = NativePath(ArchiveName());
  if (Env_->Exists(archive)) {
    // The archive is opened as a data file, so its header is checked and it is locked like this
    // one.
    TDataFile old(Env_, ArchiveName(), "");
    // The archive continues this file when it has the same layout, starts no later and reaches at
    // least this file's start; an archive that ends exactly at StartTime_ gets the records
    // appended at its end.
    if (old.Open() && SameLayout(*this, old) && old.StartTime() <= StartTime_ &&
        old.EndTime() >= StartTime_) {
      const int64_t at = old.OffsetOf(StartTime_);
      return CopyRange(*old.File_, at, Header_.HeaderSize, cut) &&
             old.File_->Truncate(static_cast<uint64_t>(at + cut - Header_.HeaderSize)) &&
             old.File_->Sync() && old.Close();
    }
    old.Close();
    // An archive that cannot be continued keeps its contents under a free name.
    if (!Env_->Rename(archive, FreeArchiveName(*Env_, archive))) return false;
  }
  const std::string temp = archive + ".tmp";
  std::unique_ptr<TRandomFile> out = Env_->OpenRandom(temp, true);
  // A new archive holds this file's header, table and records before the cut, so it begins on this
  // file's start day; it is written to a temp file and then renamed over the archive name.
  bool ok = out != nullptr && out->Truncate(0) && CopyRange(*out, 0, 0, cut) && out->Sync();
  // A failed close also fails the copy.
  if (out != nullptr) ok = out->Close() && ok;
  if (!ok || !Env_->Rename(temp, archive)) {
    Env_->Remove(temp);
    return false;
  }
  Env_->SyncFolder(FolderOf(archive));
  return true;
}

}  // namespace qv
