// TDataFile: one day data file (".DAT"). A little-endian header of 180
// bytes, a 50-byte entry per sensor, then one record of 32-bit floats per
// interval from midnight of the start day on; a value is found by offset
// arithmetic, never by searching. All I/O goes through a `TEnv`.
//
// Limits kept here (a damaged or hostile file is refused, never trusted):
// 1 to 1023 sensors, an interval of at least 1 s, files below 2^31 bytes,
// and one write may grow a file by at most `kMaxGrowthDays` days of records
// and at most `kMaxGrowthBytes` bytes.
//
// Messages 102, 604 and 605, and the refusals of a file another open holds
// and of a start moved by part of a record, are not shown in a box: they
// collect in `TakeMessages()` for the store to post as error lines.
#ifndef QV_STORAGE_FILES_DATA_FILE_H_
#define QV_STORAGE_FILES_DATA_FILE_H_

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "env/env.h"
#include "text/time_value.h"

namespace qv {

inline constexpr uint32_t kMissingBits = 0xFFFFFFFFu;
inline constexpr uint32_t kKeepBits = 0xFFFFFFF9u;
inline constexpr int32_t kDataHeaderSize = 180;
inline constexpr int32_t kSensorEntrySize = 50;
inline constexpr int32_t kMaxDataSensors = 1023;
inline constexpr int64_t kMaxDataFileSize = 2147483647;
inline constexpr int32_t kMaxGrowthDays = 400;
inline constexpr int64_t kMaxGrowthBytes = 64 * 1024 * 1024;
inline constexpr uint16_t kDataSignature = 8193;
inline constexpr uint16_t kDataVersion = 257;
inline constexpr size_t kCopyPiece = 16384;
inline constexpr size_t kBlockBytes = 4096;

// The value of a missing reading (all bits set).
inline float MissingValue() { return std::bit_cast<float>(kMissingBits); }
// In memory only: "leave the stored value as it is".
inline float KeepValue() { return std::bit_cast<float>(kKeepBits); }
inline bool IsMissing(float v) { return std::bit_cast<uint32_t>(v) == kMissingBits; }
inline bool IsKeep(float v) { return std::bit_cast<uint32_t>(v) == kKeepBits; }

// One entry of the sensor table; `Number` counts from 1 in table order.
struct TDataSensor {
  std::string Name;
  uint16_t RightDigits = 0;
  uint16_t Number = 0;
};

// The parsed header fields; `Parse`/`Encode` work on the 180 fixed bytes.
struct TDataHeader {
  std::string StationName;
  uint16_t StartDay = 0;
  int32_t TimeOffset = 0;
  int32_t Interval = 0;
  int32_t HeaderSize = 0;
  uint16_t RecordSize = 0;
  int32_t DaySize = 0;
  uint16_t SensorCount = 0;
  bool EndOfInterval = false;

  // The 180 header bytes of these fields (version word and signature set).
  std::string Encode() const;
  // Whether the counts, sizes and interval agree with each other and lie
  // inside the limits of this format.
  bool Consistent() const;
};

// The bytes of one 50-byte sensor entry, and the sensor it describes.
std::string EncodeSensorEntry(const TDataSensor& sensor);
TDataSensor DecodeSensorEntry(std::string_view entry, uint16_t number);

// A definition text taken apart: header fields and sensors. False (nothing
// usable) when the interval, the sensor count or a name breaks the limits,
// or when an absolute start date is not a month/day/year of the calendar.
bool ParseDefinition(std::string_view definition, TimeValue now, TDataHeader& header,
                     std::vector<TDataSensor>& sensors);

class TDataFile {
 public:
  // An object for `FileName` (a setup-style name), not yet open.
  TDataFile(TEnv* env, std::string FileName, std::string ShortName);
  ~TDataFile();
  TDataFile(const TDataFile&) = delete;
  TDataFile& operator=(const TDataFile&) = delete;

  // Opens the existing file, locks it (TRandomFile::TryLock) and checks its
  // header (ReadHeader); message 604 and closed again on a bad header, and
  // refused with a message naming the holder when another open holds the
  // lock. The lock lasts while the file is open.
  bool Open();
  // Closes the file; true also when it was not open.
  bool Close();
  // Creates the file anew from a definition text, with no records; closes
  // it. Message 102 (605 for the header write) on failure; refused with a
  // message when an existing file of the name is held by another open.
  bool Build(std::string_view Definition);
  // Closes and deletes the file.
  bool EraseFile();

  // File slot of a time tag, and the time tag reported for a slot.
  TimeValue SlotOf(TimeValue T) const;
  TimeValue RealTimeOf(TimeValue Slot) const;

  // Writes one value of sensor `Sensor` (1-based) at a slot (`IsSlot`) or a
  // time tag; message 609 on failure.
  bool WriteValue(const std::string& SensorName, TimeValue T, bool IsSlot, int Sensor, float Value,
                  std::string& InfoText, std::string& ErrorText);
  // Reads one value; missing outside the file. Message 608 on a read error.
  bool ReadValue(const std::string& SensorName, TimeValue T, bool IsSlot, int Sensor, float& Value,
                 std::string& InfoText, std::string& ErrorText);
  // Writes the comma-separated numbers of `Text` as consecutive values from
  // the record of `StartSlot` on (at most 1024 numbers), then flushes.
  bool WriteBlock(TimeValue StartSlot, std::string_view Text);
  // Raw records from StartSlot to EndSlot (inclusive) after a 4-byte prefix:
  // 0 when all fitted in 4096 bytes, else the real time to continue from.
  bool ReadBlock(TimeValue StartSlot, TimeValue EndSlot, std::string& Buffer);
  // Moves the start day to midnight of `NewStart`: the records before it
  // are dropped, or missing records are put before the old start. The file
  // is rewritten beside itself and renamed into place. A move that is not a
  // whole number of records (a 36-hour interval moved by a day) is refused
  // with a message while the file holds records, and changes nothing.
  bool SetStart(TimeValue NewStart);
  // Copies the records before midnight of `NewStart` into the ".OLD"
  // archive (extending it when it continues there), then SetStart.
  bool Archive(TimeValue NewStart);
  // The copying half of Archive: the records before midnight of `NewStart`
  // (all of them when it lies past the end) into the ".OLD" archive; this
  // file is not changed. True when there is nothing to copy.
  bool CopyToArchive(TimeValue NewStart);
  // Forces written data to disk.
  bool Flush();

  // Reads one whole record at `Slot` (missing values outside the file).
  bool ReadRecord(TimeValue Slot, std::vector<float>& Values);
  // Writes a complete record at `Slot` (extending the file as needed).
  bool WriteRecord(TimeValue Slot, const std::vector<float>& Values);
  // Up to `Count` whole records from the record of `Slot` on, as raw bytes
  // (fewer at the end of the file). False on a read error.
  bool ReadRaw(TimeValue Slot, int64_t Count, std::string& Bytes);
  // Writes whole records as raw bytes from the record of `Slot` on,
  // extending the file with missing records up to it (growth limits apply).
  bool WriteRaw(TimeValue Slot, std::string_view Bytes);
  // Recomputes FileSize and EndTime from the file on disk.
  bool RefreshExtent();

  // The name of the archive file (".OLD" in place of the extension).
  std::string ArchiveName() const;
  // The messages collected since the last call (see the top); emptied.
  std::string TakeMessages();

  const std::string& FileName() const { return FileName_; }
  const std::string& ShortName() const { return ShortName_; }
  const std::vector<TDataSensor>& Sensors() const { return Sensors_; }
  const TDataHeader& Header() const { return Header_; }
  const std::string& StationName() const { return Header_.StationName; }
  uint16_t StartDay() const { return Header_.StartDay; }
  int32_t TimeOffset() const { return Header_.TimeOffset; }
  int32_t Interval() const { return Header_.Interval; }
  int32_t HeaderSize() const { return Header_.HeaderSize; }
  int32_t RecordSize() const { return Header_.RecordSize; }
  int32_t DaySize() const { return Header_.DaySize; }
  int SensorCount() const { return Header_.SensorCount; }
  bool EndOfInterval() const { return Header_.EndOfInterval; }
  int64_t FileSize() const { return FileSize_; }
  TimeValue StartTime() const { return StartTime_; }
  TimeValue EndTime() const { return EndTime_; }
  bool IsOpen() const { return File_ != nullptr; }

 private:
  bool ReadHeader();
  // Takes `file` (null: none) as this file's open file and reads its header;
  // message 604 and closed when that fails.
  bool Adopt(std::unique_ptr<TRandomFile> file);
  // Whether the file exists and another open holds its lock.
  bool HeldElsewhere();
  // The message for a file whose lock another open holds.
  std::string HeldText() const;
  // The offset after the last whole record.
  int64_t RecordsEnd() const;
  // Whether a start at `n` moves the records by whole records; a message
  // when it does not.
  bool WholeRecordMove(TimeValue n);
  void ClearHeader();
  void ComputeExtent();
  // Byte offset of a slot's record (64-bit: never wraps).
  int64_t OffsetOf(TimeValue Slot) const;
  // Writes `record` (values, KeepValue for "unchanged") at `slot`.
  bool PutRecord(TimeValue slot, std::vector<float>& record, bool complete);
  // Writes one value (never KeepValue) into the record at `slot`; the
  // record's other values stay as stored. PutRecord for a single value.
  bool PutValue(TimeValue slot, size_t index, float value);
  // The offset of the record of `slot`; false when it has no place.
  bool RecordPlace(TimeValue slot, int64_t& offset);
  // Writes Bytes_ as the record of `slot` at `offset`; keeps the extent.
  bool WriteRecordBytes(TimeValue slot, int64_t offset);
  // Whether a write at `offset` grows the file within the limits.
  bool GrowthAllowed(int64_t offset) const;
  // Appends FF records from FileSize up to `offset`.
  bool ExtendTo(int64_t offset);
  bool EnsureOpen();
  // The printed time of `slot` ("%j"), kept for the next value of the same
  // record: the values of one time of a station come one after another.
  const std::string& SlotText(TimeValue slot);
  void AddMessage(const std::string& message);
  // Writes the header fields, the sensor table and the records of
  // `[from, to)` of this file (the byte range, after `gap` FF bytes) into
  // a new file beside this one and renames it over the file.
  bool ReplaceWith(const TDataHeader& header, int64_t gap, int64_t from, int64_t to);
  bool CopyRange(TRandomFile& target, int64_t target_at, int64_t from, int64_t to);

  TEnv* Env_;
  std::string FileName_;
  std::string ShortName_;
  std::unique_ptr<TRandomFile> File_;
  TDataHeader Header_;
  std::vector<TDataSensor> Sensors_;
  int64_t FileSize_ = 0;
  TimeValue StartTime_ = 0;
  TimeValue EndTime_ = 0;
  TimeValue LastSlot_ = 0;
  int64_t LastOffset_ = 0;
  std::string EmptyRecord_;
  std::string Scratch_;
  std::string Bytes_;  // the record PutRecord writes
  std::string SlotText_;
  TimeValue SlotTextSlot_ = 0;
  char SlotTextSeparators_[2] = {0, 0};  // the date and time separators it was printed with
  std::string Messages_;
};

}  // namespace qv

#endif  // QV_STORAGE_FILES_DATA_FILE_H_
