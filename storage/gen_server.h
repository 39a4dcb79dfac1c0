// TGenServer: the storage option interface. Every configured destination of
// readings (database, log files, day data files, workbooks, XML documents)
// is an object of a class derived from it; the option list and the worker
// only ever talk to this interface.
//
// The 82 operations are numbered 0 to 81 in the comments below (the
// constructor is 3) and fall into six groups:
// connection (0-11 and 81), reading storage (12-22), directory and
// file queries (23-31), auxiliary operations and reading texts (32-39),
// station and sensor parameters (40-48) and setup table maintenance (49-80).
// Each has a default behaviour here that a derived class keeps or replaces;
// the defaults never fail and never report: queries and maintenance empty
// the texts and lists they are given and answer true, the storing
// operations leave their texts as they are. The defaults are in
// gen_server.cpp, the storage filter, the gate of the data operations and
// the reading entry (StoreReading) in gen_server_filter.cpp; stores that
// store reading texts value by value derive from TReadingTextStore.
//
// Message texts: an operation that stores or changes something takes the
// information text and then the error text as its last two arguments; most
// read-only operations take one error text last. Failures are reported
// through the result and these texts, never thrown; an exception that does
// escape is caught by the option list.
//
// Time tags travel as texts in the "%j" form (12/31/2003 23:59:05); times
// taken as numbers are time values.
#ifndef QV_STORAGE_GEN_SERVER_H_
#define QV_STORAGE_GEN_SERVER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/filter_verdict.h"
#include "storage/rura_dodud_group_setup.h"
#include "storage/storage_context.h"
#include "storage/store_outcome.h"
#include "storage/text_cipher.h"
#include "storage/transfer_request.h"
#include "storage/written_files.h"
#include "text/time_value.h"

namespace qv {

// Setup table records of the database stores; only they define and use them.
struct TStationSetup;
struct TSensorSetup;
struct TPollGroupSetup;
struct TSensorDecodeSetup;

// A string list that an operation empties and fills.
using TStringList = std::vector<std::string>;

class TGenServer {
 public:
  // 3 (Create): copies `setup` into `Setup`; `Lock` and `Cipher` exist
  // from here on. `context` may be null: then every setup query fails.
  TGenServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context);
  // Releases everything the option owns; allowed without `Disconnect`.
  virtual ~TGenServer();

  TGenServer(const TGenServer&) = delete;
  TGenServer& operator=(const TGenServer&) = delete;

  // ---- Connection (operations 0-11 and 81) ----

  // 0: whether the option can store; base true.
  virtual bool IsConnected();
  // 1: default extension of the files a store writes; base does nothing.
  virtual void SetFileExtension(const std::string& Extension);
  // 2: while paused the data operations of the stores do nothing.
  virtual void SetPaused(bool paused);
  // 4: reads what the store needs from `Setup` before each connection.
  virtual void Prepare();
  // 5: connects; `AppName` is the program's file name. Base: true, ErrorText
  // untouched (the selections are copied).
  virtual bool Connect(const std::string& AppName, std::string& ErrorText);
  // 6: whether FilterReading says kStore.
  virtual bool ShouldStore(const std::string& DataType, const std::string& Station,
                           const std::string& Sensor, std::string& TimeTag);
  // The storage filter: whether a reading is stored at all; may round
  // `TimeTag` to the sensor's RoundOffTime. A failed query declines, except
  // the sensor's "Enable" that the setup application cannot answer now:
  // kUndecided. Kept as the verdict StoreReading returns.
  TFilterVerdict FilterReading(const std::string& DataType, const std::string& Station,
                               const std::string& Sensor, std::string& TimeTag);
  // 7: 1 opened, 2 failed, 3 already open; base 1.
  virtual int OpenDataFile(const std::string& FileName, const std::string& Header, bool Initialize);
  // 8: reconnects; base true.
  virtual bool Reconnect(std::string& ErrorText);
  // 9: disconnects; base true.
  virtual bool Disconnect();
  // 10: removes (and deletes when `DeleteIt`) a file of the store; base true.
  virtual bool RemoveFile(const std::string& FileName, bool DeleteIt);
  // 11: whether the named file or object exists; base true.
  virtual bool ObjectExists(const std::string& Name);
  // 81: health check after each batch of readings; base true.
  virtual bool CheckConnection(std::string& ErrorText);
  // The dated files the option writes (data files, quality logs, backup
  // log) as its setup and context name them; the option list checks them
  // before it connects the options, so that no two options write one file
  // (written_file_check.h). Base: none.
  virtual std::vector<TWrittenFiles> WrittenFiles() const;
  // Opens a batch of data operations: until EndBatch the option may hold
  // its writes back and make them durable together. Base: nothing.
  virtual void BeginBatch() {}
  // Ends the batch. True when its writes are durable; false when the option
  // rolled the batch back and needs each data operation of it again, one by
  // one, outside a batch. Base: true.
  virtual bool EndBatch() { return true; }
  // After an EndBatch that returned false: how many of the batch's first
  // data operations stayed durable all the same and need no second run.
  virtual size_t BatchOperationsKept() const { return 0; }
  // Any thread, also while another thread is inside an operation of the
  // option: from now on the option waits for nothing (a busy or locked
  // database, the pause between retries); operations that would wait fail
  // at once instead, with the reading going where a failure sends it. For a
  // shutdown whose time is up; for good. Base: nothing (it never waits).
  virtual void AbandonWaits() {}

  // ---- Reading storage (operations 12-22) ----

  // 12: reads one stored value; base empties both texts (Value untouched),
  // true.
  virtual bool ReadDataValue(const std::string& Station, const std::string& Sensor,
                             const std::string& DataType, const std::string& TimeTag, bool IsText,
                             std::string& Value, std::string& InfoText, std::string& ErrorText);
  // Stores one sensor value through StoreDataValue and returns its answer
  // with the filter's verdict on the reading, as asked in this call: the
  // one way the option list and the backup replay hand a store a reading.
  TReadingOutcome StoreReading(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText);
  // 13: stores one sensor value; base true, texts untouched. A store asks
  // GateReading first.
  virtual bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                              const std::string& DataType, const std::string& TimeTag,
                              const std::string& Value, bool IsText, std::string& InfoText,
                              std::string& ErrorText);
  // 14: stores one alarm value; base true.
  virtual bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                               const std::string& DataType, const std::string& TimeTag,
                               const std::string& Value, bool IsText, std::string& InfoText,
                               std::string& ErrorText);
  // 15: stores the quality text of a GOES message; base true.
  virtual bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& QualityText,
                                std::string& InfoText, std::string& ErrorText);
  // 16: stores the quality text of an RTU poll; base true.
  virtual bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                               const std::string& TimeTag, const std::string& QualityText,
                               std::string& InfoText, std::string& ErrorText);
  // 17: stores the battery voltage of a GOES message; base true.
  virtual bool StoreGoesBattery(const std::string& Station, const std::string& DataType,
                                const std::string& TimeTag, const std::string& BatteryText,
                                std::string& InfoText, std::string& ErrorText);
  // 18: stores the battery voltage of an RTU poll; base true.
  virtual bool StoreRtuBattery(const std::string& Station, const std::string& DataType,
                               const std::string& TimeTag, const std::string& BatteryText,
                               std::string& InfoText, std::string& ErrorText);
  // 19: records a station's last update time; base true.
  virtual bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                                std::string& ErrorText);
  // 20: keeps a sensor's last value; base true.
  virtual bool StoreLastValue(const std::string& Station, const std::string& Sensor,
                              const std::string& TimeTag, const std::string& Value, bool IsText);
  // 21: records a station's last poll time; base true.
  virtual bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                              std::string& ErrorText);
  // 22: stores a log message; base true.
  virtual bool StoreLogMessage(const std::string& Source, TimeValue Time,
                               const std::string& Message, std::string& InfoText,
                               std::string& ErrorText);

  // ---- Directory and file queries (operations 23-31) ----

  // 23: the stations; base empties List and ErrorText, true.
  virtual bool GetStationList(bool EnabledOnly, TStringList& List, std::string& ErrorText);
  // 24: the sensors of a station; base empties List and ErrorText, true.
  virtual bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                             std::string& ErrorText);
  // 25: reads a period of a data file; base empties both texts, true.
  virtual bool ReadFileData(const std::string& FileName, const std::string& Request,
                            TTransferRequest& Transfer, std::string& InfoText,
                            std::string& ErrorText);
  // 26: imports values into a data file; base true.
  virtual bool WriteFileData(const std::string& FileName, const std::string& Data,
                             TTransferRequest& Transfer, std::string& InfoText,
                             std::string& ErrorText);
  // 27: archives the days of a data file before a date; base true.
  virtual bool TruncateDataFile(const std::string& FileName, const std::string& DateExpression);
  // 28: moves the start day of a data file; base true.
  virtual bool SetDataFileStart(const std::string& FileName, const std::string& DateExpression);
  // 29: the sensors of a station with their digits; base empties Text.
  virtual void GetSensorListText(const std::string& Station, TStringList& List, std::string& Text);
  // 30: a station's summary line (or definition when `Short`); base
  // empties Line, true.
  virtual bool GetStationSummary(const std::string& Station, bool Short, std::string& Line);
  // 31: rebuilds a data file from a definition text; base true.
  virtual bool RecreateDataFile(const std::string& FileName, const std::string& Header);

  // ---- Auxiliary operations and reading texts (operations 32-39) ----

  // 32: decimals of a sensor from the setup ("RightDigits"); 2 on failure.
  virtual int GetRightDigits(const std::string& Station, const std::string& Sensor);
  // 33: the station's "Enabled" setup value equals "YES"; false on failure.
  virtual bool IsStationEnabled(const std::string& Station);
  // 34: the sensor's "Enabled" setup value equals "YES"; false on failure.
  virtual bool IsSensorEnabled(const std::string& Station, const std::string& Sensor);
  // 35: the table that holds a sensor's values; base empties TableName.
  virtual void GetDataTableName(const std::string& Station, const std::string& Sensor, bool IsText,
                                std::string& TableName);
  // 36: stores "station.sensor" = Value at the current time; base true
  // (TReadingTextStore stores it through StoreDataValue).
  virtual bool StoreItemValue(const std::string& Item, const std::string& DataType,
                              const std::string& Value, bool IsText, std::string& InfoText,
                              std::string& ErrorText);
  // 37: stores a reading text "time,sensor,value,..."; base true.
  virtual bool StoreItemValueAt(const std::string& Station, const std::string& DataType,
                                const std::string& ReadingText, bool IsText, std::string& InfoText,
                                std::string& ErrorText);
  // 38: stores a reading text "time,any.sensor,value,..." under `Station`;
  // base true.
  virtual bool StoreWildcardValue(const std::string& Station, const std::string& DataType,
                                  const std::string& ReadingText, bool Realtime, bool IsText,
                                  std::string& InfoText, std::string& ErrorText);
  // 39: deletes data and files older than `KeepDays`; base true.
  virtual bool PurgeOldData(std::string& InfoText, std::string& ErrorText);
  // Writes back, through the option's own data operation, up to `Budget`
  // readings that its backup log kept while they could not be stored; one
  // line per backup file finished in InfoText, a reading that failed again
  // (it stays in a backup log) in ErrorText. Returns how many readings it
  // tried: 0 when there is nothing to do now (options without a backup log).
  // Once `StopAsked` (may be empty) says so, the replay ends between two
  // readings, leaving its backup log holding exactly the readings not tried.
  virtual size_t ReplayBackupLog(size_t Budget, std::string& InfoText, std::string& ErrorText,
                                 const std::function<bool()>& StopAsked) {
    (void)Budget, (void)InfoText, (void)ErrorText, (void)StopAsked;
    return 0;
  }

  // ---- Station and sensor parameters (operations 40-48); base: empty or 0 ----

  // 40: a sensor's rating table text.
  virtual void GetRatingTable(const std::string& Station, const std::string& Sensor,
                              std::string& RatingTable);
  // 41: a sensor's shift.
  virtual float GetShift(const std::string& Station, const std::string& Sensor);
  // 42: a sensor's offset.
  virtual float GetOffset(const std::string& Station, const std::string& Sensor);
  // 43: a station's elevation.
  virtual float GetElevation(const std::string& Station);
  // 44: station coefficient `Index` (1 to 3).
  virtual float GetStationCoefficient(const std::string& Station, int Index);
  // 45: sensor coefficient `Index` (1 to 5).
  virtual float GetSensorCoefficient(const std::string& Station, const std::string& Sensor,
                                     int Index);
  // 46: station general-purpose number `Index` (1 or 2).
  virtual float GetStationGpNumber(const std::string& Station, int Index);
  // 47: sensor general-purpose number `Index` (1 or 2).
  virtual float GetSensorGpNumber(const std::string& Station, const std::string& Sensor, int Index);
  // 48: whether the store knows the sensor (and it is enabled); base true.
  virtual bool SensorExists(const std::string& Station, const std::string& Sensor,
                            std::string& ErrorText);

  // ---- Setup table maintenance (operations 49-80) ----
  // Base: the output texts are emptied, lists emptied, results true (0 for
  // GetMaxDecodeSeqNum); records are left as they are.

  // 49-51: station rows.
  virtual bool ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                                std::string& ErrorText);
  virtual bool WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                                 std::string& ErrorText);
  virtual bool DeleteStationSetup(const std::string& Station, std::string& InfoText,
                                  std::string& ErrorText);
  // 52-54: sensor rows.
  virtual bool ReadSensorSetup(const std::string& Station, const std::string& Sensor,
                               TSensorSetup& Setup, std::string& ErrorText);
  virtual bool WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                                std::string& ErrorText);
  virtual bool DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                                 std::string& InfoText, std::string& ErrorText);
  // 55-58: poll groups.
  virtual bool GetPollGroupList(bool EnabledOnly, TStringList& List, std::string& ErrorText);
  virtual bool ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup,
                                  std::string& ErrorText);
  virtual bool WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                                   std::string& ErrorText);
  virtual bool DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                                    std::string& ErrorText);
  // 59-63: sensor decoding steps; `SeqNum` of 59 is a text.
  virtual bool ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                     const std::string& Sensor, const std::string& SeqNum,
                                     TSensorDecodeSetup& Setup, std::string& ErrorText);
  virtual bool WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup, const std::string& Sensor,
                                      std::string& InfoText, std::string& ErrorText);
  virtual bool DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                                       const std::string& Sensor, int SeqNum, std::string& InfoText,
                                       std::string& ErrorText);
  virtual int GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                                 const std::string& Sensor);
  virtual bool GetDecodeTopics(const std::string& Station, const std::string& Sensor,
                               TStringList& List, std::string& ErrorText);
  // 64-67: log records of a station.
  virtual bool GetLogInfoList(const std::string& Station, TStringList& List,
                              std::string& ErrorText);
  virtual bool ReadLogInfo(const std::string& Station, const std::string& RecordId,
                           std::string& Sensors, std::string& ErrorText);
  virtual bool WriteLogInfo(const std::string& Station, const std::string& RecordId,
                            const std::string& Sensors, std::string& InfoText,
                            std::string& ErrorText);
  virtual bool DeleteLogInfo(const std::string& Station, const std::string& RecordId,
                             std::string& InfoText, std::string& ErrorText);
  // 68-80: templates.
  virtual bool GetFlaggedStations(int Flag, TStringList& List, std::string& ErrorText);
  virtual bool SetTemplateFlag(const std::string& Station, int Flag, std::string& InfoText,
                               std::string& ErrorText);
  virtual bool MarkTemplate(const std::string& Station, std::string& InfoText,
                            std::string& ErrorText);
  virtual bool RemoveTemplate(const std::string& Station, const std::string& Template,
                              std::string& InfoText, std::string& ErrorText);
  virtual bool DetachTemplate(const std::string& Template, std::string& InfoText,
                              std::string& ErrorText);
  // 73, 74: the leading arguments are not used by any store.
  virtual bool UpdateTemplateStation(const std::string& Unused, const TStationSetup& Setup);
  virtual bool UpdateTemplateSensor(const std::string& Unused1, const std::string& Unused2,
                                    const TSensorSetup& Setup);
  virtual bool ApplyTemplate(const std::string& Station, const std::string& Sensor,
                             const std::string& Template, std::string& InfoText,
                             std::string& ErrorText);
  virtual bool GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                                const std::string& Sensor, TStringList& List,
                                std::string& ErrorText);
  virtual bool SetDecodeTemplateName(const std::string& Station, const std::string& Sensor,
                                     const std::string& Template, std::string& ErrorText);
  virtual bool ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                                  const std::string& Sensor, std::string& InfoText,
                                  std::string& ErrorText);
  virtual bool ReapplyTemplate(const std::string& Sensor, const std::string& Template,
                               TStringList& List, int Mode, std::string& InfoText,
                               std::string& ErrorText);
  virtual bool RemoveDecodeTopic(const std::string& Topic, const std::string& Template,
                                 const std::string& Sensor, int32_t SeqNum, TStringList& List,
                                 std::string& ErrorText);

  // ---- Helpers of every option ----

  // Rounds the time tag to the nearest multiple of |Seconds| (halves up);
  // on any failure (zero seconds, a tag that does not scan) it is unchanged.
  static void RoundTimeTag(int32_t Seconds, std::string& TimeTag);

  // The option's own copy of its setup record.
  const TRuraDodudGroupSetup& GetSetup() const { return Setup; }
  // Whether storage is paused.
  bool IsPaused() const { return Paused; }
  // The env the store reaches files and the clock through (its context's).
  TEnv* Env() const { return context_->Env(); }

 protected:
  // What a store's data operation does with a reading its filter left
  // undecided.
  enum class TUndecidedRule {
    kRefuse,   // answers false with message 661
    kKeep,     // answers false with message 661 and hands the reading to
               // KeepUndecided (the backup log of the database stores)
    kStoreOn,  // stores it as if the filter had selected it
  };
  // Which texts a data operation empties once it is not paused.
  enum class TTextsCleared { kNone, kError, kBoth };
  // What a data operation does with a reading whose value, sensor or station
  // is empty.
  enum class TEmptyFieldRule {
    kFilter,  // nothing special: the filter declines a missing sensor or station
    kValue,   // an empty value answers EmptyFieldAnswer at once; a missing
              // sensor or station goes to the filter
    kNote,    // an empty value, sensor or station answers EmptyFieldAnswer
              // with a line "Null value." (or sensor, station) in ErrorText
  };
  // A store's rule for the readings its data operation does not store; the
  // gate applies its steps in this order.
  struct TGateRule {
    bool PausedAnswer = true;  // the answer while paused (texts untouched)
    TTextsCleared Cleared = TTextsCleared::kNone;
    TEmptyFieldRule EmptyFields = TEmptyFieldRule::kFilter;
    bool EmptyFieldAnswer = true;
    bool DeclinedAnswer = true;  // the answer for a reading the filter declined
    // If set, a decline adds a line break, this and "DataType|Station.Sensor."
    // to ErrorText.
    const char* DeclinedNote = nullptr;
    TUndecidedRule Undecided = TUndecidedRule::kRefuse;
  };

  // The gate of a data operation: empty when the store goes on to store the
  // reading (`TimeTag` may have been rounded), else the operation's answer
  // now, by `rule`: paused, an empty field, declined by the filter, or left
  // undecided.
  std::optional<bool> GateReading(const TGateRule& rule, const std::string& Station,
                                  const std::string& Sensor, const std::string& DataType,
                                  std::string& TimeTag, const std::string& Value, bool IsText,
                                  std::string& InfoText, std::string& ErrorText);
  // Keeps a reading the filter left undecided, under TUndecidedRule::kKeep;
  // ErrorText already holds message 661. Base: nothing.
  virtual void KeepUndecided(const std::string& Station, const std::string& Sensor,
                             const std::string& DataType, const std::string& TimeTag,
                             const std::string& Value, bool IsText, std::string& InfoText,
                             std::string& ErrorText);

  // Copies the selections of `Setup` into RealtimeSelection and TimedSelection.
  void CopySelections();

  // Marks the reading in hand, which passed the filter, as one of a sensor
  // this store holds no place for (kUnheld): the store still reports it as
  // not stored, but it is no store failure.
  void DeclineUnheldSensor() { last_verdict_ = TFilterVerdict::kUnheld; }

  // Asks one value of the setup application (through the thread's own way,
  // or the main connection when `main_connection`); false when the query
  // failed or there is no look-up.
  bool QuerySetup(const std::string& key, std::string& value, bool main_connection = false);

  // The context shared with the other options of the list (never null).
  const TStorageContext& Context() const { return *context_; }
  TStorageContextPtr ContextPtr() const { return context_; }

  // Set by SetPaused; while set the data operations of the stores do nothing.
  std::atomic<bool> Paused{false};
  // The option's own copy of its setup record, taken at creation.
  TRuraDodudGroupSetup Setup;
  // Deciphers the stored password of the SQL-type stores.
  TTextCipher Cipher;
  // Serializes the database stores' work; re-entrant so that an operation may
  // call other operations of the same option. The file stores never take it.
  std::recursive_mutex Lock;
  // Copies of the sensor selections, taken in Connect.
  std::string RealtimeSelection;
  std::string TimedSelection;

 private:
  bool IsSelected(const std::string& DataType, const std::string& Station,
                  const std::string& Sensor) const;
  TFilterVerdict Judge(const std::string& DataType, const std::string& Station,
                       const std::string& Sensor, std::string& TimeTag);
  class SensorKeys;
  bool PassesInterval(SensorKeys& keys, const std::string& TimeTag);
  void ApplyRoundOff(SensorKeys& keys, std::string& TimeTag);

  TStorageContextPtr context_;
  // The verdict on the reading in hand: set by FilterReading and
  // DeclineUnheldSensor, reset and read by StoreReading alone.
  TFilterVerdict last_verdict_ = TFilterVerdict::kStore;
};

}  // namespace qv

#endif  // QV_STORAGE_GEN_SERVER_H_
