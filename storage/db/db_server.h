// TDbServer: the SQL store (store types 2, 4 and 7, "ODBC"). It writes
// readings into the family's tables of a database opened by alias: data
// values keyed by time, sensor, station and source, alarm flags on stored
// values, each sensor's last value, GOES and RTU transmission quality and
// battery voltage, and the stations' last-update and last-poll times, which
// only ever move forward. A data value it cannot write goes to its backup
// log.
//
// Locking: every operation that touches the database holds `Lock` while it
// does, Disconnect and the checks included, so the main thread's Connect,
// Reconnect or Disconnect never pulls the connection from under the
// worker's statement. `Lock` is re-entrant, so the nested calls of
// StoreDataValue (ShouldStore, SensorExists, StoreLastValue, the backup
// log) take it again freely.
#ifndef QV_STORAGE_DB_DB_SERVER_H_
#define QV_STORAGE_DB_DB_SERVER_H_

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/db/backup_log.h"
#include "storage/db/backup_replay.h"
#include "storage/db/data_statements.h"
#include "storage/db/reading_params.h"
#include "storage/db/setup_rows.h"
#include "storage/db/store_session.h"
#include "storage/reading_text_store.h"

namespace qv {

class TDbServer : public TReadingTextStore {
 public:
  // The connection objects exist, closed. `provider` opens the alias; null
  // means the context's database provider.
  TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
            IDbProvider* provider = nullptr);
  // As above, over the value tables of `statements`' schema.
  TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context, IDbProvider* provider,
            const TDataStatements& statements);
  // Closes the database and the session, then releases the backup log.
  ~TDbServer() override;

  // The pause between failed attempts of StoreDataValue (one second unless
  // replaced); tests replace it so that they do not sleep.
  void SetRetryPause(std::function<void()> pause) { Db.SetRetryPause(std::move(pause)); }
  // Ends the lock waits of the connection and the retry pauses, and makes
  // StoreDataValue try once only.
  void AbandonWaits() override { Db.AbandonWaits(); }

  // ---- Batches ----

  // From here to EndBatch the data operations of this thread share one
  // transaction ("BEGIN IMMEDIATE" on SQLite), and sensor look-ups are
  // answered once; the stores that call procedures call them inside it.
  void BeginBatch() override { Db.BeginBatch(); }
  // Commits the batch's transaction: true when it is durable. False when
  // the batch was rolled back (a failure ended the transaction, or the
  // commit failed): its operations after BatchOperationsKept() must run
  // again one by one; until EndBatch they did nothing and answered true.
  bool EndBatch() override { return Db.EndBatch(); }
  size_t BatchOperationsKept() const override { return Db.BatchOperationsKept(); }

  // ---- Connection ----

  // The database is open and the session active.
  bool IsConnected() override;
  // Copies the alias and user name and deciphers the stored password.
  void Prepare() override;
  // Opens session and database ("Error 504: ..." on failure), then rebuilds
  // the backup log whatever the outcome.
  bool Connect(const std::string& AppName, std::string& ErrorText) override;
  // 2: the store has no data files.
  int OpenDataFile(const std::string& FileName, const std::string& Header,
                   bool Initialize) override;
  // Reopens session and database without touching the backup log.
  bool Reconnect(std::string& ErrorText) override;
  // Closes database and session; true.
  bool Disconnect() override;
  // True.
  bool RemoveFile(const std::string& FileName, bool DeleteIt) override;
  // Whether a sensor names `Name` (upper-cased) as its data table; false on
  // any error.
  bool ObjectExists(const std::string& Name) override;
  // QV_VER has a row. A database that cannot be asked throws a
  // std::runtime_error with the engine's message: the option list catches
  // it, and its failure starts the reconnection of every option.
  bool CheckConnection(std::string& ErrorText) override;

  // ---- Reading storage ----

  // The stored value of the numeric (ED_VALUE, printed with the sensor's
  // right digits) or text (TEXT_VALUE) table; message 625 when there is
  // none; "-1" in Value unless found.
  bool ReadDataValue(const std::string& Station, const std::string& Sensor,
                     const std::string& DataType, const std::string& TimeTag, bool IsText,
                     std::string& Value, std::string& InfoText, std::string& ErrorText) override;
  // Inserts the value, or updates ED_VALUE / TEXT_VALUE of an existing row,
  // in up to three attempts; then keeps the sensor's last value. A reading
  // that cannot be written goes to the backup log; the result is then false.
  // So does one the filter cannot decide for want of the setup application
  // (message 661).
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Sets the alarm flag that the second character of the code `Value`
  // selects to -1 (code starting with "-") or +1; other codes write nothing.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
  // Inserts (or, on a key violation, updates) the QV_GOESQC row of the
  // quality text. Missing or non-integer numbers are stored as NULL; a text
  // whose time does not scan is refused with message 613.
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  // Inserts (or updates) the QV_RTUQC row of the quality text; an empty port
  // and the battery voltage, which the text does not carry, are NULL.
  bool StoreRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText) override;
  // Sets BATTERY_VOLTAGE of the station's QV_GOESQC rows of that time and
  // source; message 658 when that fails or the text is not a number.
  bool StoreGoesBattery(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& BatteryText,
                        std::string& InfoText, std::string& ErrorText) override;
  // Does nothing; true.
  bool StoreRtuBattery(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& BatteryText,
                       std::string& InfoText, std::string& ErrorText) override;
  // Moves LAST_UPDATE of the station forward to `Time` (never back).
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;
  // Keeps the value with the latest time per station and sensor; errors
  // are swallowed (true), only a paused store gives false.
  bool StoreLastValue(const std::string& Station, const std::string& Sensor,
                      const std::string& TimeTag, const std::string& Value, bool IsText) override;
  // Moves LAST_POLL of the station forward to `Time` (never back).
  bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                      std::string& ErrorText) override;

  // ---- Day data file operations: none here ----

  // Empties both texts; true.
  bool WriteFileData(const std::string& FileName, const std::string& Data,
                     TTransferRequest& Transfer, std::string& InfoText,
                     std::string& ErrorText) override;

  // ---- Auxiliary ----

  // "QV_TXTDATA1" for text values, else "QV_DATA1".
  void GetDataTableName(const std::string& Station, const std::string& Sensor, bool IsText,
                        std::string& TableName) override;
  // Deletes value (store type 4 only), quality and log rows older than
  // today less `KeepDays`; every delete runs, and the messages of all that
  // failed are joined.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;
  // Replays the backup log files of this option (its LogFolder and
  // FileNamePicture) once the connection is back, `Budget` readings at a
  // time (db_server_replay.cpp). Readings come back with the data type
  // "$TIMETAG", as an import of the file would store them.
  size_t ReplayBackupLog(size_t Budget, std::string& InfoText, std::string& ErrorText,
                         const TStopAsked& StopAsked) override;
  // The files of the backup log (TBackupLog::Files).
  std::vector<TWrittenFiles> WrittenFiles() const override { return {TBackupLog::Files(Setup)}; }
  // Writes readings of a backup log back, in order, in batches (one
  // transaction each); one outcome per reading tried. Stops after a reading
  // that found the database out of reach, and between two readings once
  // `StopAsked` (may be empty) says so.
  void ReplayBackupReadings(std::span<const TBackupReading> readings,
                            std::vector<TReplayOutcome>& outcomes, std::string& ErrorText,
                            const TStopAsked& StopAsked = {});
  // Writes one reading of a backup log back, outside any batch:
  // StoreDataValue, and when that fails, whether the database can still be
  // reached.
  TReplayOutcome ReplayBackupReading(const TBackupReading& reading, std::string& ErrorText);
  // Closes the backup log's open files (they reopen under their names at
  // the next write), before a replay moves one of them aside.
  void CloseBackupFiles();

  // The sensor is listed in QV_SITESENSORS and enabled.
  bool SensorExists(const std::string& Station, const std::string& Sensor,
                    std::string& ErrorText) override;

  // ---- Setup tables and log messages (db_server_setup.cpp) ----
  // Every one of these takes `Lock`. Station, sensor, topic, group and
  // record names are stored and looked up upper-cased; names never become
  // SQL text.

  // Inserts (or on the key violation updates) the QV_LOG row of `Source`
  // and `Time`; false with message 619 when nothing was stored. A paused
  // store or an empty source does nothing (true).
  bool StoreLogMessage(const std::string& Source, TimeValue Time, const std::string& Message,
                       std::string& InfoText, std::string& ErrorText) override;
  // The station names, ordered by template name.
  bool GetStationList(bool EnabledOnly, TStringList& List, std::string& ErrorText) override;
  // The sensor names of a station; false when it has none.
  bool GetSensorList(const std::string& Station, bool EnabledOnly, TStringList& List,
                     std::string& ErrorText) override;
  // The enabled sensors as "STN.WL,2" entries (station, sensor, digits) and
  // joined into `Text`; `Text` is untouched when there are none.
  void GetSensorListText(const std::string& Station, TStringList& List, std::string& Text) override;
  // "\"name\",first,last,,,flag,count" (or the short form with the sensor
  // list text): the station's long name and its earliest and latest stored
  // time tags over the data tables of its enabled sensors.
  bool GetStationSummary(const std::string& Station, bool Short, std::string& Line) override;

  // One column of the station's or sensor's row; 0 (empty) when there is
  // none, it is null, `Index` is out of range or an error occurs.
  void GetRatingTable(const std::string& Station, const std::string& Sensor,
                      std::string& RatingTable) override;
  float GetShift(const std::string& Station, const std::string& Sensor) override;
  float GetOffset(const std::string& Station, const std::string& Sensor) override;
  float GetElevation(const std::string& Station) override;
  float GetStationCoefficient(const std::string& Station, int Index) override;
  float GetSensorCoefficient(const std::string& Station, const std::string& Sensor,
                             int Index) override;
  float GetStationGpNumber(const std::string& Station, int Index) override;
  float GetSensorGpNumber(const std::string& Station, const std::string& Sensor,
                          int Index) override;

  // Reads fill the record's defaults first; writes insert, or update on the
  // key violation; a field that cannot be bound fails the write with its
  // failure message and writes nothing.
  bool ReadStationSetup(const std::string& Station, TStationSetup& Setup,
                        std::string& ErrorText) override;
  bool WriteStationSetup(const TStationSetup& Setup, std::string& InfoText,
                         std::string& ErrorText) override;
  // Deletes the station's decoding steps, sensors and row, in that order,
  // in one transaction: a failure (message 641) deletes nothing.
  bool DeleteStationSetup(const std::string& Station, std::string& InfoText,
                          std::string& ErrorText) override;
  bool ReadSensorSetup(const std::string& Station, const std::string& Sensor, TSensorSetup& Setup,
                       std::string& ErrorText) override;
  bool WriteSensorSetup(const TSensorSetup& Setup, std::string& InfoText,
                        std::string& ErrorText) override;
  // Deletes the sensor's decoding steps, then its row, in one transaction:
  // a failure (message 642) deletes nothing.
  bool DeleteSensorSetup(const std::string& Station, const std::string& Sensor,
                         std::string& InfoText, std::string& ErrorText) override;
  bool GetPollGroupList(bool EnabledOnly, TStringList& List, std::string& ErrorText) override;
  bool ReadPollGroupSetup(const std::string& Group, TPollGroupSetup& Setup,
                          std::string& ErrorText) override;
  bool WritePollGroupSetup(const TPollGroupSetup& Setup, std::string& InfoText,
                           std::string& ErrorText) override;
  bool DeletePollGroupSetup(const std::string& Group, std::string& InfoText,
                            std::string& ErrorText) override;
  bool ReadSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                             const std::string& Sensor, const std::string& SeqNum,
                             TSensorDecodeSetup& Setup, std::string& ErrorText) override;
  // The step is stored under `Sensor`, not the record's sensor.
  bool WriteSensorDecodeSetup(const TSensorDecodeSetup& Setup, const std::string& Sensor,
                              std::string& InfoText, std::string& ErrorText) override;
  // Deletes step `SeqNum` (1 to the highest) and moves the later steps down
  // by one, all in one transaction; false without a text when there are no
  // steps or no such step.
  bool DeleteSensorDecodeSetup(const std::string& Topic, const std::string& Station,
                               const std::string& Sensor, int SeqNum, std::string& InfoText,
                               std::string& ErrorText) override;
  // The highest step number; 0 without steps, -1 on an error.
  int GetMaxDecodeSeqNum(const std::string& Topic, const std::string& Station,
                         const std::string& Sensor) override;
  bool GetDecodeTopics(const std::string& Station, const std::string& Sensor, TStringList& List,
                       std::string& ErrorText) override;
  bool GetLogInfoList(const std::string& Station, TStringList& List,
                      std::string& ErrorText) override;
  bool ReadLogInfo(const std::string& Station, const std::string& RecordId, std::string& Sensors,
                   std::string& ErrorText) override;
  bool WriteLogInfo(const std::string& Station, const std::string& RecordId,
                    const std::string& Sensors, std::string& InfoText,
                    std::string& ErrorText) override;
  bool DeleteLogInfo(const std::string& Station, const std::string& RecordId, std::string& InfoText,
                     std::string& ErrorText) override;
  bool GetDecodeSeqNums(const std::string& Topic, const std::string& Station,
                        const std::string& Sensor, TStringList& List,
                        std::string& ErrorText) override;
  // Deletes every step of the topic for the sensor.
  bool ClearSensorDecodes(const std::string& Topic, const std::string& Station,
                          const std::string& Sensor, std::string& InfoText,
                          std::string& ErrorText) override;

  // ---- Templates (db_server_templates.cpp) ----

  // The stations whose TEMPLATE_FLAG is `Flag`.
  bool GetFlaggedStations(int Flag, TStringList& List, std::string& ErrorText) override;
  bool SetTemplateFlag(const std::string& Station, int Flag, std::string& InfoText,
                       std::string& ErrorText) override;
  // Sets the flag to 1.
  bool MarkTemplate(const std::string& Station, std::string& InfoText,
                    std::string& ErrorText) override;
  // Takes the station off the template and deletes the rows copied from it,
  // in one transaction: false, and nothing changed, when a statement fails.
  bool RemoveTemplate(const std::string& Station, const std::string& Template,
                      std::string& InfoText, std::string& ErrorText) override;
  // Empties the template name of the stations and sensors that follow it.
  bool DetachTemplate(const std::string& Template, std::string& InfoText,
                      std::string& ErrorText) override;
  // Copies the template station's values to the stations that follow it.
  bool UpdateTemplateStation(const std::string& Unused, const TStationSetup& Setup) override;
  // Copies the template sensor's values to the sensor rows whose template
  // name is "STATION.SENSOR" of the setup.
  bool UpdateTemplateSensor(const std::string& Unused1, const std::string& Unused2,
                            const TSensorSetup& Setup) override;
  // Assigns the station to the template and copies the template's sensor
  // (`Sensor`), all its sensors ("*") or none (empty) with their decoding
  // steps. The unit of work is one sensor: its replacement (delete of an
  // earlier copy, copy of the row and of its steps) runs in one
  // transaction. With "*" every sensor is tried and false tells that one
  // failed (that sensor left as it was); the assignment stays either way.
  bool ApplyTemplate(const std::string& Station, const std::string& Sensor,
                     const std::string& Template, std::string& InfoText,
                     std::string& ErrorText) override;
  // Lists the template's followers; mode 0 applies the template's `Sensor`
  // to each, mode 1 removes it from each, others change nothing. False when
  // any follower failed (every one is still tried).
  bool ReapplyTemplate(const std::string& Sensor, const std::string& Template, TStringList& List,
                       int Mode, std::string& InfoText, std::string& ErrorText) override;

 protected:
  // The statements of the value tables of this store's schema.
  const TDataStatements& Statements() const { return DataSql; }

  // An undecided reading goes to the backup log.
  void KeepUndecided(const std::string& Station, const std::string& Sensor,
                     const std::string& DataType, const std::string& TimeTag,
                     const std::string& Value, bool IsText, std::string& InfoText,
                     std::string& ErrorText) override;
  // Writes a backup log line; in a batch the work so far is committed
  // first, since no rollback takes a file line back.
  bool WriteBackup(const std::string& TableName, const std::string& Station,
                   const std::string& Sensor, const std::string& DataType,
                   const std::string& TimeTag, const std::string& Value, bool IsText,
                   std::string& InfoText, std::string& ErrorText);

  // "Error 647: Unable to retrieve Sensor Decode parameters - ..." with
  // the topic, station, sensor and `detail` (may be empty).
  static std::string Message647(const std::string& Topic, const std::string& Station,
                                const std::string& Sensor, const std::string& detail);

  // Whether a sensor has an enabled row in QV_SITESENSORS.
  enum class TSensorRow {
    kPresent,
    kAbsent,  // ErrorText: "STN.SEN does not exist or not enabled in ..."
    kUnknown  // the look-up failed: message 656
  };
  // SensorExists with the reason of a false answer.
  TSensorRow FindSensorRow(const std::string& Station, const std::string& Sensor,
                           std::string& ErrorText);
  // SensorExists for the InSQL store's readings: a sensor without an
  // enabled row is declined (DeclineUnheldSensor), since no reconnect would
  // give it one. True when the row is present.
  bool SensorRowPresent(const std::string& Station, const std::string& Sensor,
                        std::string& ErrorText);

  // The database, its queries and the worker's batches.
  TStoreSession Db;
  // Right digits of the sensor last read by ReadDataValue.
  int LastDigits = 2;
  // The backup log (rebuilt by every Connect).
  TBackupLog BackupLog;
  // The replay of the backup log files; made at the first replay.
  std::unique_ptr<TBackupReplay> Replay;
  // Whether a sensor ("STN.SEN") holds texts, as the setup application
  // answered during the replay of the file in hand: asked once per sensor
  // and file, not per reading (each question is a round trip to it).
  std::unordered_map<std::string, bool> ReplayTextSensors;

 private:
  // One attempt of StoreDataValue: existence check, then update or insert.
  bool TryStoreValue(const std::string& TableName, const TDbParams& keys, const TDbValue& value,
                     bool IsText, bool& existed, TDbError& error);
  bool ValueRowExists(const std::string& TableName, const TDbParams& keys, bool IsText,
                      bool& existed, TDbError& error);
  // The update of an existing value row, else its insert, and its parameters.
  const std::string& ValueWriteSql(bool IsText, bool existed) const;
  // TIME_TAG of the sensor's QV_LASTVALUES row (0 when none); false when it
  // cannot be read.
  bool ReadLastValueTime(const TDbParams& keys, double& last, TDbError& error);
  bool UpdateStationTime(const char* column, const std::string& Station, TimeValue Time,
                         std::string& InfoText, std::string& ErrorText,
                         const TStationTimeTexts& texts);
  bool WriteStationTime(const char* column, const std::string& Station, TimeValue Time,
                        std::string& InfoText, std::string& ErrorText,
                        const TStationTimeTexts& texts);
  // One batch of ReplayBackupReadings, ended by the first reading not
  // stored; the number of readings tried.
  size_t ReplayBatch(std::span<const TBackupReading> readings,
                     std::vector<TReplayOutcome>& outcomes, std::string& ErrorText,
                     const TStopAsked& StopAsked);
  // After a replay batch was rolled back: its readings from the last
  // durable point on, one by one; the number of readings tried.
  size_t RetryRolledBack(std::span<const TBackupReading> readings, size_t tried, size_t base,
                         std::vector<TReplayOutcome>& outcomes, std::string& ErrorText);
  // StoreDataValue of a backup reading: stored, declined by the filter, or
  // failed (kept in the backup log again).
  TReplayOutcome WriteBackupReading(const TBackupReading& reading, std::string& ErrorText);
  // Whether the reading's sensor holds texts ("Sensor:STN:SEN,IsText"),
  // asked once per sensor for the file in hand (ReplayTextSensors).
  bool ReplayedSensorHoldsTexts(const TBackupReading& reading);
  // Whether the reading's data table holds it already under any source:
  // the same station, sensor, time and value (a number to a millionth).
  // False when it cannot tell.
  bool HoldsReading(const TBackupReading& reading, bool IsText);
  // The connection check, a failure of which reads as false.
  bool DatabaseReachable();
  // The data operations themselves; the public ones run them in the batch.
  bool WriteDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText);
  bool WriteAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText);
  bool WriteGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText);
  bool WriteRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText);
  bool WriteGoesBattery(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& BatteryText,
                        std::string& InfoText, std::string& ErrorText);

  bool PurgeTable(const char* sql, double cutoff, const char* failure, std::string& ErrorText);

  // Shared steps of the setup operations.
  bool RenumberDecodeSteps(const TDbParams& keys, int SeqNum, int Max, TDbError& error);
  bool CopyTemplateSensor(const std::string& Station, const std::string& Sensor,
                          const std::string& Template, bool replace, TDbError& error);
  bool RemoveTemplateSensor(const std::string& Station, const std::string& Sensor,
                            const std::string& Template);
  void SummaryTimes(const std::string& Station, double& first, double& last);

  const TDataStatements& DataSql;
};

// Registers TDbServer as the class of store types 2, 4 and 7.
void RegisterDbServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_SERVER_H_
