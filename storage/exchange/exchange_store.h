// TExchangeStore: the store of an exchange format. Each reading becomes one
// record of its format (exchange_format.h) in a dated file, named as the
// log store names its data logs: `LogFolder`, `FileNamePicture` (the
// format's extension when the picture has none), a station in the name
// under `FileNameMode` 1 to 3, and `KeepDays` for the purge of these files
// alone. The files are declared in WrittenFiles, so no two options write
// one. Every record goes to the file system before the call returns.
//
// The station's and sensor's setup (SHEF_ID, SITE_LONG_NAME, LATITUDE,
// LONGITUDE, TZONE_CODE, GMT_OFFSET; SHEF_PE_CODE, UNITS) is asked through
// the setup look-up ("STATION:STN1,SHEF_ID", "Sensor:STN1:WL,UNITS") once
// per connection and kept. A reading the format cannot express is refused
// with a message that says why; nothing is dropped without a word. A
// station or sensor the format has no place for (TExchangeFormat::Holds:
// no SHEF code) is reported once; its readings are then passed over as
// those of a sensor the store does not hold.
//
// A format's store is this with its format object, usually
//   using TCsvStore = TExchangeStoreOf<TCsvFormat>;
// registered with RegisterStoreClassOf<TCsvStore>(kStoreCsv).
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_STORE_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/exchange/exchange_files.h"
#include "storage/exchange/exchange_format.h"
#include "storage/exchange/exchange_record.h"
#include "storage/files/day_file.h"
#include "storage/reading_text_store.h"

namespace qv {

class TExchangeStore : public TReadingTextStore {
 public:
  TExchangeStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
                 std::unique_ptr<TExchangeFormat> format);
  ~TExchangeStore() override;

  // How many files (one per station under FileNameMode 1 to 3) may be open.
  static constexpr size_t kMaxOpenFiles = 32;

  bool IsConnected() override { return Connected; }
  // Works out the dated name, closes the files and forgets the setup kept.
  void Prepare() override;
  // Copies the selections; true.
  bool Connect(const std::string& AppName, std::string& ErrorText) override;
  // The data files (blank station style) in the format's kind.
  std::vector<TWrittenFiles> WrittenFiles() const override;
  // Closes the files; false when a close failed.
  bool Disconnect() override;
  // Deletes the named file (completed with `LogFolder`) when it exists.
  bool RemoveFile(const std::string& FileName, bool DeleteIt) override;
  bool ObjectExists(const std::string& Name) override;

  // Writes the reading's record; true without a word when paused or
  // declined; false with the reason when the time does not read, the
  // format cannot express it or the file cannot be written.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // As StoreDataValue, the record marked as an alarm.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
  // Deletes the option's own expired files (not before `KeepDays` >= 1).
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;

  const TExchangeFormat& Format() const { return *Format_; }
  // The name of the file last written (or tried).
  const std::string& LastFileName() const { return FileName; }

 protected:
  // The record of a reading that passed the gate, with its offset worked
  // out; the setup comes from the look-up (kept per station and sensor).
  // One record object serves every reading: valid until the next call.
  TExchangeRecord& MakeRecord(const std::string& Station, const std::string& Sensor, TimeValue Time,
                              const std::string& Value, bool IsText, const std::string& DataType);
  // Writes `record`; false with ErrorText when it fails.
  bool WriteRecord(const TExchangeRecord& record, const std::string& TimeTag, std::string& InfoText,
                   std::string& ErrorText);

  const TExchangeStation& StationSetup(const std::string& Station);
  const TExchangeSensor& SensorSetup(const std::string& Station, const std::string& Sensor);

 private:
  bool StoreValue(bool Alarm, const std::string& Station, const std::string& Sensor,
                  const std::string& DataType, const std::string& TimeTag, const std::string& Value,
                  bool IsText, std::string& InfoText, std::string& ErrorText);
  std::string SetupText(const std::string& key);
  // The file of `time` and `station`.
  const std::string& FileFor(TimeValue time, const std::string& station);

  std::unique_ptr<TExchangeFormat> Format_;
  std::string Extension;
  TDayFile DayName;
  std::string FileName;
  std::string FileStation;                // the station FileName was worked out for
  std::unique_ptr<TExchangeFiles> Files;  // made by the format
  bool Connected = false;
  // What is kept of a series: its setup, and the UTC instant of its last
  // record (to tell the repeated autumn hour's two occurrences apart).
  struct TSeriesState {
    TExchangeSensor Setup;
    std::optional<int64_t> LastUtc;
  };
  // What is kept of a station: its setup, its fixed offset (none: the
  // system's zone) and its series by sensor.
  struct TStationState {
    TExchangeStation Setup;
    std::optional<int32_t> FixedOffset;
    std::map<std::string, TSeriesState, std::less<>> Series;
  };
  TStationState& StationState(const std::string& Station);
  TSeriesState& SeriesState(TStationState& station, const std::string& Station,
                            const std::string& Sensor);

  std::map<std::string, TStationState, std::less<>> Stations;
  TExchangeRecord Record;          // the record in hand (MakeRecord)
  std::set<std::string> Reported;  // what the format does not hold, said once
};

// The store of `FormatClass`, a default-constructible TExchangeFormat.
template <typename FormatClass>
class TExchangeStoreOf : public TExchangeStore {
 public:
  TExchangeStoreOf(const TRuraDodudGroupSetup& setup, TStorageContextPtr context)
      : TExchangeStore(setup, std::move(context), std::make_unique<FormatClass>()) {}
};

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_STORE_H_
