// TDbStore: the common base of the database stores (the SQL store and the
// HDB store, with InSQL on HDB). On the session and setup-table part of
// TSetupTableStore it keeps the connection and its checks, the sensor
// look-up, the value read over the value tables of its schema's data
// statements, the writes both kinds share (alarm flags, RTU quality, GOES
// battery voltage, last values) and the backup log of the readings it
// could not write, with its replay.
//
// Locking as in TSetupTableStore, Disconnect and the checks included: the
// main thread's Connect, Reconnect or Disconnect never pulls the connection
// from under the worker's statement; nested calls (StoreDataValue calling
// SensorExists, StoreLastValue or the backup log) take `Lock` again freely.
#ifndef QV_STORAGE_DB_DB_STORE_H_
#define QV_STORAGE_DB_DB_STORE_H_

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/db/backup_log.h"
#include "storage/db/backup_replay.h"
#include "storage/db/data_statements.h"
#include "storage/db/reading_params.h"
#include "storage/db/setup_table_store.h"

namespace qv {

class TDbStore : public TSetupTableStore {
 public:
  // The connection objects exist, closed, over the value tables of
  // `statements`' schema, with the setup-table part `tables` makes.
  // `provider` opens the alias; null means the context's database provider.
  TDbStore(const TRuraDodudGroupSetup& setup, TStorageContextPtr context, IDbProvider* provider,
           const TDataStatements& statements, TSetupTablesMaker tables);
  // Closes the database and the session, then releases the backup log.
  ~TDbStore() override;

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
  // Whether a sensor names `Name` (upper-cased) as its data table; false on
  // any error.
  bool ObjectExists(const std::string& Name) override;
  // QV_VER has a row. A database that cannot be asked throws a
  // std::runtime_error with the engine's message: the option list catches
  // it, and its failure starts the reconnection of every option.
  bool CheckConnection(std::string& ErrorText) override;

  // ---- Readings (db_store_writes.cpp) ----

  // The stored value of the numeric (ED_VALUE, or ORIG_VALUE in the
  // procedure schema; printed with the sensor's right digits) or text
  // (TEXT_VALUE) table; message 625 when there is none; "-1" in Value
  // unless found.
  bool ReadDataValue(const std::string& Station, const std::string& Sensor,
                     const std::string& DataType, const std::string& TimeTag, bool IsText,
                     std::string& Value, std::string& InfoText, std::string& ErrorText) override;
  // Sets the alarm flag that the second character of the code `Value`
  // selects to -1 (code starting with "-") or +1; other codes write nothing.
  bool StoreAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText) override;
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
  // Keeps the value with the latest time per station and sensor; errors
  // are swallowed (true), only a paused store gives false.
  bool StoreLastValue(const std::string& Station, const std::string& Sensor,
                      const std::string& TimeTag, const std::string& Value, bool IsText) override;
  // The sensor is listed in QV_SITESENSORS and enabled.
  bool SensorExists(const std::string& Station, const std::string& Sensor,
                    std::string& ErrorText) override;
  // Empties both texts; true: no day data files here.
  bool WriteFileData(const std::string& FileName, const std::string& Data,
                     TTransferRequest& Transfer, std::string& InfoText,
                     std::string& ErrorText) override;
  // The numeric or text value table of the schema.
  void GetDataTableName(const std::string& Station, const std::string& Sensor, bool IsText,
                        std::string& TableName) override;

  // ---- The backup log (db_store_replay.cpp) ----

  // Replays the backup log files of this option once the connection is
  // back, `Budget` readings at a time, with the data type "$TIMETAG".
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

 private:
  // TIME_TAG of the sensor's QV_LASTVALUES row (0 when none); false when it
  // cannot be read.
  bool ReadLastValueTime(const TDbParams& keys, double& last, TDbError& error);
  // The shared writes themselves; the public ones run them in the batch.
  bool WriteAlarmValue(const std::string& Station, const std::string& Sensor,
                       const std::string& DataType, const std::string& TimeTag,
                       const std::string& Value, bool IsText, std::string& InfoText,
                       std::string& ErrorText);
  bool WriteRtuQuality(const std::string& Station, const std::string& DataType,
                       const std::string& TimeTag, const std::string& QualityText,
                       std::string& InfoText, std::string& ErrorText);
  bool WriteGoesBattery(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& BatteryText,
                        std::string& InfoText, std::string& ErrorText);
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

  // The backup log (rebuilt by every Connect).
  TBackupLog BackupLog;
  // The replay of the backup log files; made at the first replay.
  std::unique_ptr<TBackupReplay> Replay;
  // Whether a sensor ("STN.SEN") holds texts, as the setup application
  // answered during the replay of the file in hand: asked once per sensor
  // and file, not per reading (each question is a round trip to it).
  std::unordered_map<std::string, bool> ReplayTextSensors;
  const TDataStatements& DataSql;
};

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_STORE_H_
