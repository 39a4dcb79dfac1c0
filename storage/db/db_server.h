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
#include <string>

#include "storage/backup_log.h"
#include "storage/db/db_session.h"
#include "storage/gen_server.h"

namespace qv {

class TDbServer : public TGenServer {
 public:
  // The connection objects exist, closed. `provider` opens the alias; null
  // means the process's DefaultDbProvider() at Connect.
  TDbServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
            DbProvider* provider = nullptr);
  // Closes the database and the session, then releases the backup log.
  ~TDbServer() override;

  // The pause between failed attempts of StoreDataValue (one second unless
  // replaced); tests replace it so that they do not sleep.
  void SetRetryPause(std::function<void()> pause) { RetryPause = std::move(pause); }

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
                      const std::string& TimeTag, const std::string& Value,
                      bool IsText) override;
  // Moves LAST_POLL of the station forward to `Time` (never back).
  bool UpdateLastPoll(const std::string& Station, TimeValue Time, std::string& InfoText,
                      std::string& ErrorText) override;

  // ---- Day data file operations: none here ----

  bool ReadFileData(const std::string& FileName, const std::string& Request,
                    TTransferRequest& Transfer, std::string& InfoText,
                    std::string& ErrorText) override;
  bool WriteFileData(const std::string& FileName, const std::string& Data,
                     TTransferRequest& Transfer, std::string& InfoText,
                     std::string& ErrorText) override;
  bool TruncateDataFile(const std::string& FileName, const std::string& DateExpression) override;
  bool SetDataFileStart(const std::string& FileName, const std::string& DateExpression) override;
  bool RecreateDataFile(const std::string& FileName, const std::string& Header) override;

  // ---- Auxiliary ----

  // "QV_TXTDATA1" for text values, else "QV_DATA1".
  void GetDataTableName(const std::string& Station, const std::string& Sensor, bool IsText,
                        std::string& TableName) override;
  // The reading-text operations of every database store.
  bool StoreItemValue(const std::string& Item, const std::string& DataType,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  bool StoreItemValueAt(const std::string& Station, const std::string& DataType,
                        const std::string& ReadingText, bool IsText, std::string& InfoText,
                        std::string& ErrorText) override;
  bool StoreWildcardValue(const std::string& Station, const std::string& DataType,
                          const std::string& ReadingText, bool Realtime, bool IsText,
                          std::string& InfoText, std::string& ErrorText) override;
  // Deletes value (store type 4 only), quality and log rows older than
  // today less `KeepDays`; every delete runs, and the messages of all that
  // failed are joined.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;
  // The sensor is listed in QV_SITESENSORS and enabled.
  bool SensorExists(const std::string& Station, const std::string& Sensor,
                    std::string& ErrorText) override;

 protected:
  // Runs `sql` with `params` on `query` (closed, text replaced, parameters
  // set); keeps the rows when `open`.
  bool RunQuery(DbQuery& query, const std::string& sql, const DbParams& params, bool open,
                DbError& error);

  // Runs the statements that change data and the existence checks.
  DbQuery CommandQuery;
  // Runs the reading statements and the connection check.
  DbQuery ReadQuery;
  // The connection, opened by alias, and the session that owns it.
  DbDatabase Database;
  DbSession Session;
  // Right digits of the sensor last read by ReadDataValue.
  int LastDigits = 2;
  // The backup log (rebuilt by every Connect).
  TBackupLog BackupLog;
  // Login data taken in Prepare.
  std::string AliasName;
  std::string LoginName;
  std::string LoginPassword;

 private:
  // One attempt of StoreDataValue: existence check, then update or insert.
  bool TryStoreValue(const std::string& TableName, const DbParams& keys, const DbValue& value,
                     bool IsText, bool& existed, DbError& error);
  bool UpdateStationTime(const char* column, const std::string& Station, TimeValue Time,
                         std::string& InfoText, std::string& ErrorText, const char* info,
                         const char* failure);
  bool PurgeTable(const char* table, double cutoff, const char* failure, std::string& ErrorText);

  std::function<void()> RetryPause;
};

// Registers TDbServer as the class of store types 2, 4 and 7.
void RegisterDbServer();

}  // namespace qv

#endif  // QV_STORAGE_DB_DB_SERVER_H_
